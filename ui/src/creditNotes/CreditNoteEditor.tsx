// Edits one credit note of an invoice: prefilled with a full credit, what remains to be
// credited, lines, notes, marking sent, PDF. Reads through ./creditNoteLoad.ts; writes with
// the credit-note commands, the core's check of the content first. The road every document
// editor shares (load, changes, read-back, PDF): kit/documents/useEditedDocument.ts. Lines:
// domain/lineMath.ts; the credit limit is the core's (./useCreditLimit.ts).
import { useRef, useState } from 'react';
import type { Business } from '../api/businesses';
import type { Company } from '../api/company';
import {
  checkCreditNote,
  createCreditNoteWithLines,
  deleteCreditNote,
  exportCreditNotePdf,
  getCreditNoteLines,
  updateCreditNote,
  updateCreditNoteLines,
  updateCreditNoteStatus,
} from '../api/creditNotes';
import type { CreditNote, CreditNoteLine } from '../api/creditNotes';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { dutchLongDate } from '../domain/documentDates';
import { AMOUNT_TOO_LARGE, editorLineOf, editorTotals, isSavableLine, linesProblem } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { dateReason } from '../kit/DateField';
import { DocumentBody } from '../kit/documents/DocumentBody';
import type { DocumentBodyTexts } from '../kit/documents/DocumentBody';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { linesToSave } from '../kit/documents/linesToSave';
import { confirmedStep, useMarkSent } from '../kit/documents/steps';
import { useEditedDocument } from '../kit/documents/useEditedDocument';
import { refusalOr } from '../kit/refusal';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { creditNoteActions } from './creditNoteActions';
import { CreditNoteDetailsCard, CreditedInvoiceStrip } from './CreditNoteDetails';
import { CREDIT_NOTE_FIELDS, newCreditNoteForm, readCreditNote, readStoredCreditNote } from './creditNoteLoad';
import type { CreditNoteForm } from './creditNoteLoad';
import { useCreditLimit } from './useCreditLimit';

export interface CreditNoteEditorProps extends DocumentEditorProps {
  creditNote: CreditNote | null;
  originalInvoice: Invoice | null;
  originalInvoiceLines: InvoiceLine[] | null;
  onOpenInvoice: (invoiceId: string) => void;
}

const NO_LINE = 'Voeg ten minste één regel toe met omschrijving, aantal en prijs.';
const CREDIT_NOTE_TEXTS: DocumentBodyTexts = {
  lines: 'Creditnotaregels',
  description: 'Bijv. Korting op werkzaamheden',
  total: 'Totaal te crediteren',
};

/** The full-window editor of one credit note against one invoice. */
export function CreditNoteEditor({
  creditNote: given,
  originalInvoice,
  originalInvoiceLines,
  onClose,
  onSave,
  onOpenInvoice,
}: CreditNoteEditorProps) {
  const [company, setCompany] = useState<Company | null>(null);
  const [relation, setRelation] = useState<Business | null>(null);
  const [invoiceRates, setInvoiceRates] = useState<number[]>([]);
  const settings = company ?? undefined;
  const limit = useCreditLimit(originalInvoice, settings);
  const { invoice } = limit;
  // The frame's invoice and lines, as they were when this editor opened.
  const handedOver = useRef({ invoice: originalInvoice, lines: originalInvoiceLines });
  const doc = useEditedDocument<CreditNote, CreditNoteForm>({
    given,
    initialForm: newCreditNoteForm,
    fields: CREDIT_NOTE_FIELDS,
    what: 'credit note editor',
    load: async (target, current) => {
      const read = await readCreditNote(target, handedOver.current);
      if (!current()) return;
      setInvoiceRates(read.invoiceRates);
      setCompany(read.company);
      limit.take({ invoice: read.invoice, credited: read.credited, ownStored: read.ownStored });
      setRelation(read.relation);
      doc.putForm(read.form);
      doc.replaceLines(read.lines);
    },
    // Found among the credit notes of its invoice: a stored one's own, a new one's the invoice it credits.
    read: (id) => readStoredCreditNote({ id, original_invoice_id: given?.original_invoice_id ?? invoice?.id ?? '' }),
    noun: 'credit note',
    worthSaving: (_, lines) => lines.some(isSavableLine),
  });
  const { record: creditNote, setRecord: setCreditNote, form, setForm, lines, loading, saving, error, setError } = doc;
  const { busy, replaceLines, unsaved } = doc;
  const { marking, markSent: markAsSent } = useMarkSent();

  // Once sent, a credit note keeps its content whatever its status word says.
  const readOnly = creditNote != null && (creditNote.status === 'sent' || creditNote.sent_at != null);

  const totals = editorTotals(lines);
  const overLimitText = limit.overText(totals?.total ?? null);
  const overLimit = overLimitText !== null;

  // Leaving loses work as soon as anything differs from what was loaded.
  const { leave } = useLeaveGuard(!readOnly && (unsaved || doc.changed));

  /** What keeps this credit note from being saved as it stands, naming it; null when nothing does. */
  const blocker = (): string | null =>
    dateReason('creditnotadatum', form.credit_note_date) ?? linesProblem(lines, company, NO_LINE);

  /** Stores the credit note; true when it is stored. */
  const save = async (): Promise<boolean> => {
    if (readOnly || busy.current) return false;
    const toSave = linesToSave(lines);
    const refused =
      blocker() ??
      (toSave === null ? AMOUNT_TOO_LARGE : limit.overText(toSave.totals.total)) ??
      (!creditNote && !invoice ? 'Oorspronkelijke factuur niet gevonden.' : null);
    if (doc.refuse(refused) || toSave === null) return false;
    const { lines: complete, totals: completeTotals, stored } = toSave;
    const payload: CreditNoteLine[] = stored.map((l) => ({ id: null, credit_note_id: null, ...l, created_at: null }));
    const notes = form.notes === '' ? null : form.notes;
    const savedForm = { ...form };
    const done = await doc.saveWith('credit note', async () => {
      // What may be credited, read afresh: another credit note may have taken it meanwhile.
      if (doc.refuse(await limit.overFresh(completeTotals.total, creditNote?.id))) return false;
      // Whatever else the core refuses about these lines and this date, asked
      // before the first write: a refusal halfway would leave the date and
      // notes stored without the lines. Its refusal is the save's.
      const which = creditNote ? { creditNoteId: creditNote.id } : { invoiceId: invoice!.id };
      await checkCreditNote(which, form.credit_note_date, payload);
      let target: CreditNote;
      if (creditNote) {
        await updateCreditNote(creditNote.id, form.credit_note_date, notes);
        await updateCreditNoteLines(creditNote.id, payload);
        target = creditNote;
      } else {
        target = await createCreditNoteWithLines(
          { original_invoice_id: invoice!.id, credit_note_date: form.credit_note_date, notes },
          payload,
        );
        // From here on the credit note exists: whatever fails below, the next save updates it.
        setCreditNote(target);
      }
      doc.markSaved(savedForm, lines);
      await refreshAfterSave(target, creditNote !== null, complete);
      return true;
    });
    if (done) onSave();
    return done;
  };

  const refreshAfterSave = async (target: CreditNote, existing: boolean, complete: EditorLine[]) => {
    if (existing) await doc.readBack(target);
    try {
      const stored = await getCreditNoteLines(target.id);
      replaceLines(stored.length > 0 ? stored.map(editorLineOf) : complete);
    } catch (e) {
      console.error('Failed to read the saved credit note back:', e);
      replaceLines(complete);
    }
  };

  const markSent = async () => {
    if (!creditNote || creditNote.status !== 'draft' || busy.current) return;
    const question =
      'Weet je zeker dat je deze creditnota als verzonden wilt markeren? Daarna kan hij niet meer worden gewijzigd.';
    await markAsSent({
      confirm: () => askYesNo(question, 'Creditnota markeren als verzonden', 'info'),
      saveFirst: async () => !unsaved || (await save()),
      send: () => updateCreditNoteStatus(creditNote.id, 'sent'),
      what: 'credit note',
      onError: setError,
      afterSent: async () => {
        onSave();
        await doc.readBack({ ...creditNote, status: 'sent' });
      },
    });
  };

  const remove = async () => {
    if (!creditNote || readOnly) return;
    const deleted = await confirmedStep({
      confirm: () =>
        askYesNo(`Weet je zeker dat je creditnota ${creditNote.credit_note_number} wilt verwijderen?`, 'Creditnota verwijderen', 'warning'),
      run: () => deleteCreditNote(creditNote.id),
      what: 'delete credit note',
      failed: refusalOr('Fout bij verwijderen.'),
      onError: setError,
    });
    if (!deleted) return;
    onSave();
    onClose();
  };

  const exportPdf = () =>
    doc.exportPdf(
      async () => readOnly || !unsaved || save(),
      (c) => c.credit_note_number,
      (c, path) => exportCreditNotePdf(c.id, path),
    );

  const close = () => leave(onClose);

  const openInvoice = () => {
    if (!invoice) return;
    void leave(() => {
      try {
        onOpenInvoice(invoice.id);
      } catch (e) {
        console.error('Failed to open invoice:', e);
        setError('Kon factuur niet openen. Probeer het opnieuw.');
      }
    });
  };

  useEditorKeys({
    save: !loading && !readOnly && unsaved && !overLimit && !saving && !marking ? () => void save() : null,
    leave: () => void close(),
  });

  if (loading) return <EditorLoading />;

  const blocked = readOnly ? null : blocker();
  const actions = creditNoteActions({
    saved: creditNote !== null,
    draft: creditNote?.status === 'draft',
    readOnly,
    canSave: !readOnly && unsaved && !overLimit && blocked === null,
    overLimit,
    blocked,
    exporting: doc.exporting,
    marking,
    saving,
    onPdf: () => void exportPdf(),
    onMarkSent: () => void markSent(),
    onDelete: () => void remove(),
    onSave: () => void save(),
  });
  const sentOn = dutchLongDate(creditNote?.sent_at);

  return (
    <EditorPage
      actions={actions}
      busy={saving || marking}
      onBack={() => void close()}
      title={creditNote ? `Creditnota ${creditNote.credit_note_number}` : 'Nieuwe creditnota'}
      error={error}
      onDismissError={() => setError(null)}
    >
      {invoice && <CreditedInvoiceStrip number={invoice.invoice_number} onOpen={openInvoice} />}

      <CreditNoteDetailsCard
        relationName={relation?.name ?? null}
        readOnly={readOnly}
        date={form.credit_note_date}
        onDate={(credit_note_date) => setForm({ ...form, credit_note_date })}
        invoice={invoice}
        credited={limit.credited}
        remaining={limit.shownRemaining}
        overLimit={overLimit}
        settings={settings}
      />

      {overLimitText !== null && (
        <AlertBanner variant="warning">
          {overLimitText} Verlaag het aantal of de prijs op de regels hieronder.
        </AlertBanner>
      )}

      <DocumentBody
        editor={doc}
        locked={readOnly}
        texts={CREDIT_NOTE_TEXTS}
        settings={settings}
        kor={company?.is_kor ?? false}
        korRates={invoiceRates}
        note={
          readOnly
            ? sentOn && `Deze creditnota is definitief verzonden op ${sentOn} en kan niet meer worden gewijzigd.`
            : 'Controleer de gegevens voordat je de creditnota definitief verzendt naar de klant.'
        }
      />
    </EditorPage>
  );
}
