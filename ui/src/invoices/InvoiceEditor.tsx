// Edits one invoice: customer, dates and payment term, lines, notes, status steps, PDF; a
// sent one is read-only. Calls get_invoices (by id), get_invoice_lines, the invoice writes, get_credit_notes (its own),
// get_businesses, get_company and get_offerte_for_invoice. Dates: domain/documentDates.ts; lines: domain/lineMath.ts.
import { CalendarCheck, CircleCheck, FileMinus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { getBusinesses, getPrintedRelation } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getInvoiceCreditNotes } from '../api/creditNotes';
import type { CreditNote } from '../api/creditNotes';
import {
  createInvoiceWithLines,
  deleteInvoice,
  exportInvoicePdf,
  getInvoice,
  getInvoiceLines,
  getIssueRefusal,
  updateInvoice,
  updateInvoiceStatus,
} from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { getOfferteForInvoice } from '../api/offertes';
import type { OfferteForInvoice } from '../api/offertes';
import { recordFeature } from '../api/telemetry';
import { parseDateTime } from '../domain/dates';
import { addDays, dutchLongDate, localToday, termDaysOf } from '../domain/documentDates';
import { formatDate, formatMoney } from '../domain/format';
import {
  AMOUNT_TOO_LARGE,
  editorLineOf,
  isSavableLine,
  linesProblem,
  lineToStore,
  newEditorLine,
  newLineRate,
} from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import type { ActionBarAction } from '../kit/ActionBar';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { Badge } from '../kit/Badge';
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
import { invoiceIssued, invoiceStanding } from '../kit/invoiceStanding';
import { usePaymentDate } from '../kit/PaymentDateDialog';
import { refusalOr } from '../kit/refusal';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { InvoiceCreditNotesCard, InvoiceDetailsCard, useInvoiceTerm, useLogo } from './InvoiceDetails';
import type { InvoiceForm } from './InvoiceDetails';
import { missingSellerText } from './seller';

/** The action and question that move a paid invoice's payment date. */
export const PAYMENT_DATE_CORRECTION_TITLE = 'Betaaldatum wijzigen';

export interface InvoiceEditorProps extends DocumentEditorProps {
  invoice: Invoice | null;
  /** Opens the quote the invoice was made from; a failure comes back here. */
  onOpenOfferte: (offerteId: string) => Promise<void>;
  onCreateCreditNote: (invoice: Invoice, lines: InvoiceLine[]) => void;
  onOpenCreditNote: (creditNote: CreditNote) => void;
}

const FORM_FIELDS: (keyof InvoiceForm)[] = ['business_id', 'invoice_date', 'due_date', 'notes'];
const INVOICE_TEXTS: DocumentBodyTexts = { lines: 'Factuurregels', description: 'Bijv. Werkzaamheden April', total: 'Totaal' };


// A new invoice is due its term in days after its date.
function newForm(days = 30): InvoiceForm {
  const today = localToday();
  return { business_id: '', invoice_date: today, due_date: addDays(today, days), notes: '' };
}

export const NO_CUSTOMER_REASON = 'Kies een klant.';
export const NOTHING_TO_CREDIT =
  "Er valt niets meer te crediteren: de creditnota's (concepten meegeteld) dekken het hele factuurbedrag.";

/** What a sent invoice still asks when its credit notes took part of it; null when it asks its total or nothing. */
function partlyOpen(invoice: Invoice): number | null {
  const { payable, outstanding } = invoiceStanding(invoice);
  return payable && outstanding !== null && outstanding > 0 && outstanding < invoice.total ? outstanding : null;
}
const NO_LINE = 'Voeg ten minste één factuurregel toe met omschrijving, aantal en prijs.';

function formOf(invoice: Invoice): InvoiceForm {
  return {
    business_id: invoice.business_id,
    invoice_date: invoice.invoice_date,
    due_date: invoice.due_date,
    notes: invoice.notes ?? '',
  };
}

/** The editor lines of an invoice: its stored lines, else one line made from its totals. */
function linesOf(invoice: Invoice | null, stored: InvoiceLine[], kor: boolean): EditorLine[] {
  if (stored.length > 0) return stored.map(editorLineOf);
  if (!invoice) return [newEditorLine(newLineRate(kor))];
  const rate = invoice.vat_total > 0 && invoice.subtotal !== 0 ? Math.round((invoice.vat_total / invoice.subtotal) * 100) : 21;
  return [{ description: 'Werkzaamheden', quantity: 1, unit_price_euros: invoice.subtotal / 100, vat_rate: rate }];
}


/** The full-window editor of one invoice. */
export function InvoiceEditor({
  invoice: given,
  onClose,
  onSave,
  onOpenOfferte,
  onCreateCreditNote,
  onOpenCreditNote,
}: InvoiceEditorProps) {
  const [invoice, setInvoice] = useState<Invoice | null>(given);
  const [customers, setCustomers] = useState<Business[]>([]);
  // The relation a sent invoice printed, which it shows whatever the record says now.
  const [printedRelation, setPrintedRelation] = useState<Business | null>(null);
  const [company, setCompany] = useState<Company | null>(null);
  const editor = useDocumentEditor<InvoiceForm>(() => (given ? formOf(given) : newForm()), FORM_FIELDS);
  const { form, setForm, lines, loading, saving, error, setError, busy, replaceLines } = editor;
  const [offerte, setOfferte] = useState<OfferteForInvoice | null>(null);
  const [creditNotes, setCreditNotes] = useState<CreditNote[]>([]);
  const terms = useInvoiceTerm(form, setForm, customers, company, given === null);
  const { resetTerm } = terms;
  const { marking, markSent: markAsSent } = useMarkSent();
  const { exporting, writePdf } = usePdfExport(editor.setError);
  const { askPaymentDate, paymentDialog } = usePaymentDate();

  // Once sent or paid, an invoice keeps its content whatever its status word
  // says (the core refuses every change to it).
  const locked = invoice !== null && invoiceIssued(invoice);
  const settings = company ?? undefined;

  const { runLoad, putForm } = editor;
  const load = useCallback(
    (target: Invoice | null) =>
      runLoad('invoice editor', async (current) => {
        const [businesses, stored, c] = await Promise.all([
          getBusinesses(),
          target ? getInvoiceLines(target.id) : Promise.resolve<InvoiceLine[]>([]),
          getCompany(),
        ]);
        let source: OfferteForInvoice | null = null;
        let notes: CreditNote[] = [];
        let printed: Business | null = null;
        if (target) {
          [source, notes, printed] = await Promise.all([
            getOfferteForInvoice(target.id).catch(() => null),
            getInvoiceCreditNotes(target.id).catch(() => []),
            getPrintedRelation(target.id).catch(() => null),
          ]);
        }
        if (!current()) return;
        setCustomers(businesses.filter((b) => b.is_customer));
        setPrintedRelation(printed);
        setCompany(c);
        setOfferte(source);
        setCreditNotes(notes);
        replaceLines(linesOf(target, stored, c.is_kor));
        const days = target ? null : termDaysOf(undefined, c);
        putForm(target ? formOf(target) : newForm(days ?? undefined));
        resetTerm(target, days);
      }),
    [runLoad, putForm, replaceLines, resetTerm],
  );

  // Another invoice from the frame replaces ours and is loaded afresh.
  useEffect(() => {
    setInvoice(given);
    void load(given);
  }, [given, load]);

  // The company's settings may change in another window of the program.
  useEffect(() => {
    const onFocus = () => {
      getCompany().then(setCompany, (e: unknown) => console.error('Failed to reload company:', e));
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, []);

  // What sending or exporting this draft would meet (under the KOR a line
  // that charges VAT), said before the button is pressed.
  const [issueRefusal, setIssueRefusal] = useState<string | null>(null);
  useEffect(() => {
    if (!invoice || invoiceIssued(invoice)) {
      setIssueRefusal(null);
      return;
    }
    let live = true;
    getIssueRefusal({ invoiceId: invoice.id }).then(
      (text) => live && setIssueRefusal(text),
      () => live && setIssueRefusal(null),
    );
    return () => {
      live = false;
    };
  }, [invoice]);

  const logo = useLogo(company?.logo_path ?? null);

  const unsaved = invoice ? editor.changed : form.business_id !== '' && lines.some(isSavableLine);

  // Leaving loses work also when a new invoice is not yet complete enough to save.
  const { leave } = useLeaveGuard(!locked && (unsaved || editor.changed));

  /** What keeps this invoice from being saved as it stands, naming it; null when nothing does. */
  const blocker = (): string | null => {
    if (form.business_id === '') return NO_CUSTOMER_REASON;
    return (
      dateReason('factuurdatum', form.invoice_date) ??
      dateReason('vervaldatum', form.due_date) ??
      linesProblem(lines, company, NO_LINE)
    );
  };

  /** Stores the invoice; true when it is stored. Header and lines go in one write. */
  const save = async (): Promise<boolean> => {
    if (locked || busy.current) return false;
    if (form.business_id === '') {
      setError('Selecteer een klant.');
      return false;
    }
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
    const { totals, stored } = toSave;
    if (!invoice && !company) {
      setError('Bedrijfsgegevens niet geladen. Herstart de app.');
      return false;
    }
    const notes = form.notes === '' ? null : form.notes;
    const amounts = { subtotal: totals.subtotal, vat_total: totals.vatTotal, total: totals.total };
    const savedForm = { ...form };
    const done = await editor.saveWith('invoice', async () => {
      let target: Invoice;
      if (invoice) {
        const payload = stored.map((l) => ({ id: null, invoice_id: null, ...l, created_at: null }));
        await updateInvoice(
          {
            ...invoice,
            business_id: form.business_id,
            invoice_date: form.invoice_date,
            due_date: form.due_date,
            notes,
            ...amounts,
          },
          payload,
        );
        target = invoice;
      } else {
        const header = {
          id: '',
          company_id: company!.id,
          business_id: form.business_id,
          invoice_number: '',
          invoice_date: form.invoice_date,
          due_date: form.due_date,
          status: 'draft',
          ...amounts,
          ...(notes === null ? {} : { notes }),
          created_at: '',
        } as Invoice;
        const payload = stored.map((l) => ({ id: '', invoice_id: '', ...l }) as InvoiceLine);
        target = await createInvoiceWithLines(header, payload);
        // From here on the invoice exists: whatever fails below, the next save updates it.
        setInvoice(target);
      }
      editor.markSaved(savedForm, lines);
      await refreshAfterSave(target, invoice !== null);
      return true;
    });
    if (done) onSave();
    return done;
  };

  /** What the core stored replaces what was sent; a failed read keeps the editor as it is. */
  const refreshAfterSave = async (target: Invoice, existing: boolean) => {
    try {
      if (existing) {
        const fresh = await getInvoice(target.id);
        if (fresh) setInvoice(fresh);
      }
      const storedLines = await getInvoiceLines(target.id);
      if (storedLines.length > 0) replaceLines(storedLines.map(editorLineOf));
      else if (!existing) replaceLines(lines.filter(isSavableLine));
    } catch (e) {
      console.error('Failed to read the saved invoice back:', e);
    }
  };

  /** After a status change: the fresh record, loaded again (now locked). */
  const reloadAfterStatus = async (target: Invoice, status: string) => {
    let fresh: Invoice | undefined;
    try {
      fresh = await getInvoice(target.id);
    } catch (e) {
      console.error('Failed to read the invoice back:', e);
    }
    const next = fresh ?? { ...target, status };
    setInvoice(next);
    await load(next);
  };

  const markSent = async () => {
    if (!invoice || invoice.status !== 'draft' || busy.current) return;
    await markAsSent({
      confirm: () =>
        askYesNo('Weet je zeker dat je deze factuur als verzonden wilt markeren?', 'Factuur markeren als verzonden', 'info'),
      saveFirst: async () => !unsaved || (await save()),
      send: () => updateInvoiceStatus(invoice.id, 'sent'),
      what: 'invoice',
      onError: setError,
      afterSent: async () => {
        onSave();
        await reloadAfterStatus(invoice, 'sent');
      },
    });
  };

  const markPaid = async () => {
    if (!invoice || !locked || invoice.status === 'paid' || invoiceStanding(invoice).creditedInFull) return;
    const left = partlyOpen(invoice);
    let paidOn: string | null = null;
    const paidNow = await confirmedStep({
      confirm: async () => {
        paidOn = await askPaymentDate({
          title: 'Factuur betaald markeren',
          message:
            'Weet je zeker dat je deze factuur als betaald wilt markeren?' +
            (left === null ? '' : ` Er staat nog ${formatMoney(left, settings)} open.`),
          documentDate: invoice.invoice_date,
          documentDateName: 'factuurdatum',
        });
        return paidOn !== null;
      },
      run: () => updateInvoiceStatus(invoice.id, 'paid', paidOn ?? undefined),
      what: 'mark invoice as paid',
      failed: refusalOr('Fout bij markeren als betaald.'),
      onError: setError,
    });
    if (!paidNow) return;
    onSave();
    await reloadAfterStatus(invoice, 'paid');
  };

  /** A paid invoice's payment booked on the wrong day: the day asked again, under the same checks. */
  const correctPaymentDate = async () => {
    if (!invoice || invoice.status !== 'paid') return;
    const stored = parseDateTime(invoice.paid_at);
    const storedDay = stored ? localToday(stored) : undefined;
    let paidOn: string | null = null;
    const corrected = await confirmedStep({
      confirm: async () => {
        paidOn = await askPaymentDate({
          title: PAYMENT_DATE_CORRECTION_TITLE,
          message: storedDay
            ? `Nu staat ${formatDate(storedDay, settings)} als betaaldatum. Op welke dag is deze factuur betaald?`
            : 'Op welke dag is deze factuur betaald?',
          documentDate: invoice.invoice_date,
          documentDateName: 'factuurdatum',
          initialDate: storedDay,
          confirmLabel: 'Betaaldatum opslaan',
        });
        return paidOn !== null && paidOn !== storedDay;
      },
      run: () => updateInvoiceStatus(invoice.id, 'paid', paidOn ?? undefined),
      what: 'correct the payment date',
      failed: refusalOr('Fout bij wijzigen van de betaaldatum.'),
      onError: setError,
    });
    if (!corrected) return;
    onSave();
    await reloadAfterStatus(invoice, 'paid');
  };

  const remove = async () => {
    if (!invoice || locked) return;
    const question = `Weet je zeker dat je factuur ${invoice.invoice_number} wilt verwijderen?`;
    const deleted = await confirmedStep({
      confirm: () => askYesNo(question, 'Factuur verwijderen', 'warning'),
      run: () => deleteInvoice(invoice.id),
      what: 'delete invoice',
      failed: refusalOr('Fout bij verwijderen.'),
      onError: setError,
    });
    if (!deleted) return;
    onSave();
    onClose();
  };

  const startCreditNote = () => {
    if (!invoice || !locked) return;
    const out: InvoiceLine[] = [];
    for (const line of lines) {
      const stored = lineToStore(line);
      if (stored) out.push({ id: line.id ?? '', invoice_id: invoice.id, ...stored, created_at: null });
    }
    onCreateCreditNote(invoice, out);
  };

  const exportPdf = async () => {
    if (!invoice) return;
    setError(null);
    if (!locked && unsaved && !(await save())) return;
    await writePdf(invoice.invoice_number, async (path) => {
      const written = await exportInvoicePdf(invoice.id, path);
      recordFeature('invoice_pdf_export');
      return written;
    });
  };

  const close = () => leave(onClose);

  const openOfferte = (id: string) =>
    leave(async () => {
      try {
        await onOpenOfferte(id);
      } catch (e) {
        console.error('Failed to open quote:', e);
        setError('Kon offerte niet openen. Probeer het opnieuw.');
      }
    });

  useEditorKeys({
    save: !loading && !locked && unsaved && !saving && !marking ? () => void save() : null,
    leave: () => void close(),
  });

  if (loading) return <EditorLoading />;

  const stored = invoice !== null;
  const isDraft = stored && invoice.status === 'draft';
  const paid = invoice?.status === 'paid';
  const standing = invoice ? invoiceStanding(invoice) : null;
  const creditedInFull = standing?.creditedInFull ?? false;
  const left = invoice ? partlyOpen(invoice) : null;
  const remaining = left === null ? '' : ` (nog ${formatMoney(left, settings)} open)`;
  // Nothing left to credit, drafts counted: a new credit note would be refused at once.
  const nothingToCredit = locked && standing?.creditable === 0;
  const saveBlocked = locked ? null : blocker();
  const canSave = !locked && unsaved && saveBlocked === null;
  const notSaved = 'Sla de factuur eerst op.';
  const sentReason = stored ? 'Deze factuur is al gemarkeerd als verzonden.' : notSaved;
  const actions: ActionBarAction[] = [
    pdfAction(
      stored && issueRefusal === null,
      issueRefusal ?? 'Sla de factuur eerst op om een PDF te maken.',
      exporting,
      () => void exportPdf(),
    ),
    markSentAction(isDraft && issueRefusal === null, canSave, issueRefusal ?? sentReason, marking, () => void markSent()),
    {
      id: 'paid',
      label: paid ? 'Betaald' : left === null ? 'Markeer betaald' : `Markeer betaald (${formatMoney(left, settings)})`,
      icon: <CircleCheck size={16} aria-hidden="true" />,
      variant: 'success',
      tooltip: `Markeren als betaald${remaining}`,
      disabled: !locked || paid || creditedInFull,
      disabledReason: paid
        ? 'Deze factuur is al gemarkeerd als betaald.'
        : creditedInFull
          ? 'Deze factuur is volledig gecrediteerd; er staat niets meer open.'
          : 'Alleen mogelijk bij een verzonden factuur.',
      onClick: () => void markPaid(),
    },
    ...(paid
      ? [
          {
            id: 'paymentDate',
            label: PAYMENT_DATE_CORRECTION_TITLE,
            icon: <CalendarCheck size={16} aria-hidden="true" />,
            tooltip: 'De dag van de betaling corrigeren',
            compact: true,
            onClick: () => void correctPaymentDate(),
          } satisfies ActionBarAction,
        ]
      : []),
    {
      id: 'credit',
      label: 'Creditnota maken',
      icon: <FileMinus size={16} aria-hidden="true" />,
      tooltip: 'Maak een creditnota voor (een deel van) deze factuur',
      compact: true,
      disabled: !locked || nothingToCredit,
      disabledReason: nothingToCredit ? NOTHING_TO_CREDIT : 'Alleen mogelijk bij een verzonden factuur.',
      onClick: startCreditNote,
    },
    deleteAction(
      !stored || locked,
      stored ? 'Verzonden facturen kunnen niet worden verwijderd.' : notSaved,
      () => void remove(),
      { compact: true },
    ),
    saveAction(
      canSave,
      locked ? 'Verzonden facturen kunnen niet meer worden bewerkt.' : (saveBlocked ?? 'Geen wijzigingen om op te slaan.'),
      saving,
      () => void save(),
    ),
  ];

  // What the PDF will lack of the seller, said before it is exported.
  const sellerMissing = company ? missingSellerText(company, 'factuur') : null;
  const sentOn = dutchLongDate(invoice?.sent_at);
  const customerName =
    (locked ? printedRelation?.name : undefined) ?? customers.find((c) => c.id === form.business_id)?.name ?? null;

  return (
    <EditorPage
      actions={actions}
      busy={saving || marking}
      onBack={() => void close()}
      title={invoice ? `Factuur ${invoice.invoice_number}` : 'Nieuwe Factuur'}
      badges={
        standing && locked ? (
          <>
            <Badge tone={standing.label.tone}>{standing.label.label}</Badge>
            {left !== null && (
              <span className="text-sm text-text-secondary" data-outstanding>
                Nog {formatMoney(left, settings)} te betalen van {formatMoney(invoice!.total, settings)}
              </span>
            )}
          </>
        ) : undefined
      }
      error={error}
      onDismissError={() => setError(null)}
    >
      {!locked && issueRefusal !== null && (
        <AlertBanner variant="warning">
          <span data-issue-refusal>{issueRefusal}</span>
        </AlertBanner>
      )}
      {!locked && sellerMissing !== null && (
        <AlertBanner variant="warning">
          <span data-seller-missing>{sellerMissing}</span>
        </AlertBanner>
      )}
      {offerte && (
        <div
          className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-warning/40 bg-warning/10 px-4 py-3 text-sm text-warning"
          data-source-offerte
        >
          <span>Omgezet van offerte {offerte.offerte_number}</span>
          <button type="button" className="btn-secondary !px-3 !py-1.5" onClick={() => void openOfferte(offerte.offerte_id)}>
            Offerte openen
          </button>
        </div>
      )}

      <InvoiceDetailsCard
        locked={locked}
        form={form}
        terms={terms}
        customers={customers}
        customerName={customerName}
        logo={logo}
        settings={settings}
      />

      <DocumentBody
        editor={editor}
        locked={locked}
        texts={INVOICE_TEXTS}
        settings={settings}
        kor={company?.is_kor ?? false}
        note={
          locked
            ? sentOn &&
              `Deze factuur is definitief verzonden op ${sentOn}. Wijzigingen kunnen alleen worden doorgevoerd via een creditnota.`
            : 'Controleer de gegevens voordat je de factuur definitief verzendt naar de klant.'
        }
      />

      <InvoiceCreditNotesCard
        creditNotes={creditNotes}
        settings={settings}
        onOpen={(c) => void leave(() => onOpenCreditNote(c))}
      />
      {paymentDialog}
    </EditorPage>
  );
}
