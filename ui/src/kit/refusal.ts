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
