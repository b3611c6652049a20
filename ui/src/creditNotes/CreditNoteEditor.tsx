// Edits one credit note of an invoice: prefilled with a full credit, what remains to be
// credited, lines, notes, marking sent, PDF. Calls get_invoices, get_businesses, get_company,
// get_printed_relation and the credit-note commands. Lines: domain/lineMath.ts; the credit limit is the core's
// (the invoice's `creditable`, ./creditLimit.ts).
import { useCallback, useEffect, useRef, useState } from 'react';
import { getBusinesses, getPrintedRelation } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import {
  checkCreditNote,
  createCreditNoteWithLines,
  deleteCreditNote,
  exportCreditNotePdf,
  getCreditNoteLines,
  getInvoiceCreditNotes,
  updateCreditNote,
  updateCreditNoteLines,
  updateCreditNoteStatus,
} from '../api/creditNotes';
import type { CreditNote, CreditNoteLine } from '../api/creditNotes';
import { getInvoice, getInvoiceLines } from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { dutchLongDate, localToday } from '../domain/documentDates';
import {
  AMOUNT_TOO_LARGE,
  editorLineOf,
  editorTotals,
  isSavableLine,
  linesProblem,
  newEditorLine,
  newLineRate,
} from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import type { ActionBarAction } from '../kit/ActionBar';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { dateReason } from '../kit/DateField';
import { deleteAction, markSentAction, pdfAction, saveAction } from '../kit/documents/actions';
import { DocumentBody } from '../kit/documents/DocumentBody';
import type { DocumentBodyTexts } from '../kit/documents/DocumentBody';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { linesToSave } from '../kit/documents/linesToSave';
import { confirmedStep, useMarkSent } from '../kit/documents/steps';
import { useDocumentEditor } from '../kit/documents/useDocumentEditor';
import { usePdfExport } from '../kit/documents/usePdfExport';
import { refusalOr } from '../kit/refusal';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { OVER_LIMIT_TITLE, creditRoom, overLimitText } from './creditLimit';
import { CreditNoteDetailsCard, CreditedInvoiceStrip } from './CreditNoteDetails';

export interface CreditNoteEditorProps extends DocumentEditorProps {
  creditNote: CreditNote | null;
  originalInvoice: Invoice | null;
  originalInvoiceLines: InvoiceLine[] | null;
  onOpenInvoice: (invoiceId: string) => void;
}

interface CreditNoteForm {
  credit_note_date: string;
  notes: string;
}

const FORM_FIELDS: (keyof CreditNoteForm)[] = ['credit_note_date', 'notes'];
const NO_LINE = 'Voeg ten minste één regel toe met omschrijving, aantal en prijs.';
const CREDIT_NOTE_TEXTS: DocumentBodyTexts = {
  lines: 'Creditnotaregels',
  description: 'Bijv. Korting op werkzaamheden',
  total: 'Totaal te crediteren',
};

function startingLines(invoiceLines: InvoiceLine[] | null, kor: boolean): EditorLine[] {
  if (!invoiceLines || invoiceLines.length === 0) return [newEditorLine(newLineRate(kor))];
  return invoiceLines.map((l) => ({
    description: l.description,
    quantity: l.quantity,
    unit_price_euros: l.unit_price / 100,
    vat_rate: l.vat_rate,
  }));
}

/** The full-window editor of one credit note against one invoice. */
export function CreditNoteEditor({
  creditNote: given,
  originalInvoice,
  originalInvoiceLines,
  onClose,
  onSave,
  onOpenInvoice,
}: CreditNoteEditorProps) {
  const [creditNote, setCreditNote] = useState<CreditNote | null>(given);
  const [company, setCompany] = useState<Company | null>(null);
  const [relation, setRelation] = useState<Business | null>(null);
  const [invoice, setInvoice] = useState<Invoice | null>(originalInvoice);
  // What the invoice's stored credit notes credit, this one included, and this one's own stored amount.
  const [credited, setCredited] = useState(0);
  const [ownStored, setOwnStored] = useState(0);
  // The rates the credited invoice charged: under the KOR a credit note may mirror them.
  const [invoiceRates, setInvoiceRates] = useState<number[]>([]);
  const editor = useDocumentEditor<CreditNoteForm>(() => ({ credit_note_date: localToday(), notes: '' }), FORM_FIELDS);
  const { form, setForm, lines, loading, saving, error, setError, busy } = editor;
  const { runLoad, putForm, replaceLines } = editor;
  const { marking, markSent: markAsSent } = useMarkSent();
  const { exporting, writePdf } = usePdfExport(editor.setError);
  // The frame's invoice and lines, as they were when this editor opened.
  const handedOver = useRef({ invoice: originalInvoice, lines: originalInvoiceLines });

  // Once sent, a credit note keeps its content whatever its status word says.
  const readOnly = creditNote != null && (creditNote.status === 'sent' || creditNote.sent_at != null);
  const settings = company ?? undefined;

  const load = useCallback(
    (target: CreditNote | null) => {
      const { invoice: givenInvoice, lines: givenLines } = handedOver.current;
      return runLoad('credit note editor', async (current) => {
        const invoiceId = target?.original_invoice_id ?? givenInvoice?.id;
        const [businesses, c, storedInvoice, notes] = await Promise.all([
          getBusinesses(),
          getCompany(),
          invoiceId ? getInvoice(invoiceId) : Promise.resolve(undefined),
          invoiceId ? getInvoiceCreditNotes(invoiceId) : Promise.resolve<CreditNote[]>([]),
        ]);
        const [stored, printed] = target
          ? await Promise.all([getCreditNoteLines(target.id), getPrintedRelation(target.id).catch(() => null)])
          : [[], null];
        const invoiceLines =
          givenLines ?? (c.is_kor && invoiceId ? await getInvoiceLines(invoiceId).catch(() => []) : []);
        if (!current()) return;
        setInvoiceRates([...new Set(invoiceLines.map((l) => l.vat_rate))]);
        const inv = storedInvoice ?? givenInvoice ?? null;
        const businessId = target?.business_id ?? inv?.business_id;
        setCompany(c);
        setInvoice(inv);
        setCredited(notes.reduce((sum, n) => sum + n.total, 0));
        setOwnStored(notes.find((n) => n.id === target?.id)?.total ?? 0);
        // A sent credit note shows the relation it printed, whatever the record says now.
        setRelation(printed ?? businesses.find((b) => b.id === businessId) ?? null);
        putForm(
          target
            ? { credit_note_date: target.credit_note_date, notes: target.notes ?? '' }
            : { credit_note_date: localToday(), notes: '' },
        );
        const blank = newEditorLine(newLineRate(c.is_kor));
        replaceLines(target ? (stored.length > 0 ? stored.map(editorLineOf) : [blank]) : startingLines(givenLines, c.is_kor));
      });
    },
    [runLoad, putForm, replaceLines],
  );

  // A credit note given by the frame replaces ours and is loaded afresh.
  useEffect(() => {
    setCreditNote(given);
    void load(given);
  }, [given, load]);

  const totals = editorTotals(lines);
  // The limit of this credit note leaves its own stored amount out; what is
  // shown as remaining is the core's, every stored credit note counted.
  const remaining = creditRoom(invoice, ownStored);
  const shownRemaining = invoice?.creditable ?? null;
  const overLimit = remaining !== null && totals !== null && totals.total > remaining;
  const unsaved = creditNote ? editor.changed : lines.some(isSavableLine);

  // Leaving loses work as soon as anything differs from what was loaded.
  const { leave } = useLeaveGuard(!readOnly && (unsaved || editor.changed));

  /** What keeps this credit note from being saved as it stands, naming it; null when nothing does. */
  const blocker = (): string | null =>
    dateReason('creditnotadatum', form.credit_note_date) ??
    linesProblem(lines, company, NO_LINE);

  /** The editor's refusal of `total` when what may be credited, read afresh, is less; shown as it is then. */
  const overFreshLimit = async (total: number): Promise<string | null> => {
    if (!invoice) return null;
    // The limit the core says now, drafts included, this credit note's own stored amount added back.
    const [storedInvoice, notes] = await Promise.all([getInvoice(invoice.id), getInvoiceCreditNotes(invoice.id)]);
    const fresh = storedInvoice ?? invoice;
    const own = notes.find((n) => n.id === creditNote?.id)?.total ?? 0;
    setInvoice(fresh);
    setCredited(notes.reduce((sum, n) => sum + n.total, 0));
    setOwnStored(own);
    const rest = creditRoom(fresh, own);
    return rest !== null && total > rest ? overLimitText(total, rest, fresh.invoice_number, settings) : null;
  };

  /** Stores the credit note; true when it is stored. */
  const save = async (): Promise<boolean> => {
    if (readOnly || busy.current) return false;
    const refused = blocker();
    if (refused !== null) {
      setError(refused);
      return false;
    }
    const toSave = linesToSave(lines);
    if (toSave === null) {
      setError(AMOUNT_TOO_LARGE);
      return false;
    }
    const { lines: complete, totals: completeTotals, stored } = toSave;
    if (invoice && remaining !== null && completeTotals.total > remaining) {
      setError(overLimitText(completeTotals.total, remaining, invoice.invoice_number, settings));
      return false;
    }
    if (!creditNote && !invoice) {
      setError('Oorspronkelijke factuur niet gevonden.');
      return false;
    }
    const payload: CreditNoteLine[] = stored.map((l) => ({ id: null, credit_note_id: null, ...l, created_at: null }));
    const notes = form.notes === '' ? null : form.notes;
    const savedForm = { ...form };
    const done = await editor.saveWith('credit note', async () => {
      const over = await overFreshLimit(completeTotals.total);
      if (over !== null) {
        setError(over);
        return false;
      }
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
      editor.markSaved(savedForm, lines);
      await refreshAfterSave(target, creditNote !== null, complete);
      return true;
    });
    if (done) onSave();
    return done;
  };

  const refreshAfterSave = async (target: CreditNote, existing: boolean, complete: EditorLine[]) => {
    try {
      if (existing) {
        const fresh = (await getInvoiceCreditNotes(target.original_invoice_id)).find((c) => c.id === target.id);
        if (fresh) setCreditNote(fresh);
      }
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
        let fresh: CreditNote | undefined;
        try {
          fresh = (await getInvoiceCreditNotes(creditNote.original_invoice_id)).find((c) => c.id === creditNote.id);
        } catch (e) {
          console.error('Failed to read the credit note back:', e);
        }
        setCreditNote(fresh ?? { ...creditNote, status: 'sent' });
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

  const exportPdf = async () => {
    if (!creditNote) return;
    setError(null);
    if (!readOnly && unsaved && !(await save())) return;
    await writePdf(creditNote.credit_note_number, (path) => exportCreditNotePdf(creditNote.id, path));
  };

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

  const saved = creditNote !== null;
  const isDraft = saved && creditNote.status === 'draft';
  const saveBlocked = readOnly ? null : blocker();
  const canSave = !readOnly && unsaved && !overLimit && saveBlocked === null;
  const notSaved = 'Sla de creditnota eerst op.';
  const sentReason = saved ? 'Deze creditnota is al gemarkeerd als verzonden.' : notSaved;
  const actions: ActionBarAction[] = [
    pdfAction(saved, 'Sla de creditnota eerst op om een PDF te maken.', exporting, () => void exportPdf()),
    markSentAction(isDraft, canSave, sentReason, marking, () => void markSent()),
    deleteAction(
      !saved || readOnly,
      saved ? "Verzonden creditnota's kunnen niet worden verwijderd." : notSaved,
      () => void remove(),
    ),
    saveAction(
      canSave,
      readOnly
        ? "Verzonden creditnota's kunnen niet meer worden bewerkt."
        : overLimit
          ? OVER_LIMIT_TITLE
          : (saveBlocked ?? 'Geen wijzigingen om op te slaan.'),
      saving,
      () => void save(),
    ),
  ];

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
        credited={credited}
        remaining={shownRemaining}
        overLimit={overLimit}
        settings={settings}
      />

      {overLimit && invoice && remaining !== null && totals !== null && (
        <AlertBanner variant="warning">
          {overLimitText(totals.total, remaining, invoice.invoice_number, settings)} Verlaag het aantal of de prijs op de regels
          hieronder.
        </AlertBanner>
      )}

      <DocumentBody
        editor={editor}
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
