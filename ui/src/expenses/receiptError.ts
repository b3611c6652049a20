// What went wrong with a receipt, in words a user can act on. The core's
// failure texts are English and technical; the editor shows them after its
// own Dutch lead and adds one of these when the cause is known.

const CAUSES: [RegExp, string][] = [
  [/No such file or directory/i, 'Het bestand bestaat niet (meer) op deze plek.'],
  [/Permission denied|Operation not permitted/i, 'Je hebt geen toegang tot dit bestand.'],
  [/Is a directory/i, 'Dit is een map, geen bestand.'],
  [/No space left on device/i, 'De schijf is vol.'],
  [/Not allowed to open path/i, 'Brevaan opent alleen bestanden in je thuismap of in de administratiemap.'],
  [/Failed to create attachments directory/i, 'De map voor bijlagen in de administratiemap kan niet worden gemaakt.'],
  [/Failed to (read|parse) config/i, 'De instellingen van Brevaan kunnen niet worden gelezen.'],
  [/Invalid (source )?path|Invalid filename/, 'Dit is geen geldig bestand voor een bijlage.'],
];

/** A Dutch sentence for a known cause of a receipt failure, or null. */
export function receiptCause(failure: string): string | null {
  return CAUSES.find(([pattern]) => pattern.test(failure))?.[1] ?? null;
}
