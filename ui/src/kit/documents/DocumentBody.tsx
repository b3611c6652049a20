// The body of the invoice and credit-note editors: the lines, the notes and the totals.
// Calls no command: the editor's hook holds the form and saves it.
// Line arithmetic and totals: ../../domain/lineMath.ts.
import { useMemo } from 'react';
import type { ReactNode } from 'react';
import type { FormattingSettings } from '../../api/company';
import { editorTotals } from '../../domain/lineMath';
import { Card } from '../Card';
import { LineItemsEditor } from '../lines/LineItemsEditor';
import { NotesCard } from './NotesCard';
import { TotalsCard } from './TotalsCard';
import type { DocumentEditorState } from './useDocumentEditor';

/** The texts that name the document in its lines and totals cards. */
export interface DocumentBodyTexts {
  /** The lines card's title. */
  lines: string;
  /** What an empty line's description suggests. */
  description: string;
  /** The name of the last figure of the totals. */
  total: string;
}

export interface DocumentBodyProps<F extends { notes: string }> {
  editor: Pick<DocumentEditorState<F>, 'form' | 'setForm' | 'lines' | 'setLines' | 'linesRun'>;
  /** A sent document: its lines and notes are shown as text. */
  locked: boolean;
  texts: DocumentBodyTexts;
  settings: FormattingSettings | undefined;
  /** The note under the totals. */
  note: ReactNode;
  /** The company is under the small-business scheme (see LineItemsEditor). */
  kor?: boolean;
  /** Under the KOR, the rates a line may still carry beside 0 % (see LineItemsEditor). */
  korRates?: readonly number[];
}

/** The lines of an invoice or a credit note, and below them its notes beside its totals. */
export function DocumentBody<F extends { notes: string }>({ editor, locked, texts, settings, note, kor = false, korRates }: DocumentBodyProps<F>) {
  const { form, setForm, lines, setLines, linesRun } = editor;
  // Once per change of the lines, not on every drawing of the editor.
  const totals = useMemo(() => editorTotals(lines), [lines]);
  return (
    <>
      <Card>
        <LineItemsEditor
          key={linesRun}
          title={texts.lines}
          lines={lines}
          onChange={setLines}
          readOnly={locked}
          readOnlyAsText
          multilineDescription
          descriptionPlaceholder={texts.description}
          lineTotal="net"
          settings={settings}
          hideTotals
          kor={kor}
          korRates={korRates}
        />
      </Card>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <NotesCard notes={form.notes} locked={locked} onChange={(notes) => setForm({ ...form, notes })} />
        <TotalsCard totals={totals} lines={lines} totalLabel={texts.total} settings={settings} note={note} />
      </div>
    </>
  );
}
