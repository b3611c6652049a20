// What a document editor's save stores: the lines worth keeping, their totals and stored form.
// Calls no command: the editor saves what this answers.
// The line rules are ../../domain/lineMath.ts's.
import { editorTotals, isSavableLine, lineToStore } from '../../domain/lineMath';
import type { DocumentTotals, EditorLine } from '../../domain/lineMath';

export interface LinesToSave {
  /** The lines a save keeps: those worth saving, in their order. */
  lines: EditorLine[];
  totals: DocumentTotals;
  /** Each of `lines` as it is stored. */
  stored: NonNullable<ReturnType<typeof lineToStore>>[];
}

/** What a save of these lines stores; null when an amount is too large to store. */
export function linesToSave(all: readonly EditorLine[]): LinesToSave | null {
  const lines = all.filter(isSavableLine);
  const totals = editorTotals(lines);
  const stored = lines.map(lineToStore);
  if (totals === null || stored.some((l) => l === null)) return null;
  return { lines, totals, stored: stored as LinesToSave['stored'] };
}
