// What a screen shows when a call of the core fails.

/**
 * The core's own refusal text, or `fallback` when it gave none. The core
 * refuses with a text; anything else a call throws (a runtime's own error,
 * in English) is never shown, nor is a text of spaces only.
 */
export const refusalOr =
  (fallback: string) =>
  (error: unknown): string =>
    typeof error === 'string' && error.trim() !== '' ? error : fallback;

/**
 * The core's answer while another program holds the administration: the
 * administration is there and will open once it is free, so the screen
 * offers to try again instead of going on without it. The command channel
 * carries a refusal as its bare sentence, so the sentence itself is what the
 * core and the screens share; both are held to tests/fixtures/busy_refusal.json.
 */
export const BUSY_TEXT = 'De administratie is bezet; probeer het opnieuw.';

/** Whether a failed call was refused because another program holds the administration. */
export const isBusyRefusal = (error: unknown): boolean => error === BUSY_TEXT;
