// Edits one invoice: customer, dates and payment term, lines, notes, status steps, PDF; a
// sent one is read-only. Calls get_invoices (by id), get_invoice_lines, the invoice writes, get_credit_notes (its own),
// get_businesses, get_company, get_offerte_for_invoice and get_issue_refusal. The road every document editor
// shares (load, changes, save, status, PDF, the core's refusal): kit/documents/useEditedDocument.ts; the bar:
// ./invoiceActions.tsx; the record and its writes: ./invoiceRecord.ts.
import { useState } from 'react';
import type { Company } from '../api/company';
import type { CreditNote } from '../api/creditNotes';
import { deleteInvoice, exportInvoicePdf, getInvoice, getInvoiceLines, updateInvoiceStatus } from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { recordFeature } from '../api/telemetry';
import { dutchLongDate, termDaysOf } from '../domain/documentDates';
import { AMOUNT_TOO_LARGE, editorLineOf, isSavableLine } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import { askYesNo } from '../kit/ask';
import { DocumentBody } from '../kit/documents/DocumentBody';
import type { DocumentBodyTexts } from '../kit/documents/DocumentBody';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { IssueRefusalBanner } from '../kit/documents/issueRefusal';
import type { IssueQuery } from '../kit/documents/issueRefusal';
import { linesToSave } from '../kit/documents/linesToSave';
import { confirmedStep, useMarkSent } from '../kit/documents/steps';
import { useEditedDocument } from '../kit/documents/useEditedDocument';
import { invoiceIssued } from '../kit/invoiceStanding';
import { refusalOr } from '../kit/refusal';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { invoiceActions } from './invoiceActions';
import { InvoiceCreditNotesCard, InvoiceDetailsCard, useCompanyOnFocus, useInvoiceTerm, useLogo } from './InvoiceDetails';
import type { InvoiceForm } from './InvoiceDetails';
import { InvoiceStandingBadges, SellerMissingBanner, SourceOfferteStrip } from './InvoiceNotices';
import type { InvoiceSources } from './invoiceRecord';
import {
  FORM_FIELDS,
  creditLinesOf,
  formOf,
  linesOf,
  newForm,
  readInvoiceSources,
  saveBlocker,
  storeInvoice,
} from './invoiceRecord';
import { usePaymentSteps } from './usePaymentSteps';

export { NOTHING_TO_CREDIT, PAYMENT_DATE_CORRECTION_TITLE } from './invoiceActions';
export { NO_CUSTOMER_REASON } from './invoiceRecord';

export interface InvoiceEditorProps extends DocumentEditorProps {
  invoice: Invoice | null;
  /** Opens the quote the invoice was made from; a failure comes back here. */
  onOpenOfferte: (offerteId: string) => Promise<void>;
  onCreateCreditNote: (invoice: Invoice, lines: InvoiceLine[]) => void;
  onOpenCreditNote: (creditNote: CreditNote) => void;
}

const INVOICE_TEXTS: DocumentBodyTexts = { lines: 'Factuurregels', description: 'Bijv. Werkzaamheden April', total: 'Totaal' };
const NO_SOURCES = { businesses: [], offerte: null, creditNotes: [], printed: null };

// A draft is asked about before it is sent or exported (under the KOR a line that charges VAT); a sent one is not.
const askIssue = (invoice: Invoice): IssueQuery | null => (invoiceIssued(invoice) ? null : { invoiceId: invoice.id });
const worthSaving = (form: InvoiceForm, lines: readonly EditorLine[]) => form.business_id !== '' && lines.some(isSavableLine);

/** The full-window editor of one invoice. */
export function InvoiceEditor({
  invoice: given,
  onClose,
  onSave,
  onOpenOfferte,
  onCreateCreditNote,
  onOpenCreditNote,
}: InvoiceEditorProps) {
  // The customers, the quote it came from, its credit notes and the relation a sent invoice printed
  // (shown whatever the record says now), as the last load read them.
  const [sources, setSources] = useState<Omit<InvoiceSources, 'company' | 'lines'>>(NO_SOURCES);
  const [company, setCompany] = useState<Company | null>(null);
  const doc = useEditedDocument<Invoice, InvoiceForm>({
    given,
    initialForm: () => (given ? formOf(given) : newForm()),
    fields: FORM_FIELDS,
    what: 'invoice editor',
    load: async (target, current) => {
      const read = await readInvoiceSources(target);
      if (!current()) return;
      setSources({ ...read, businesses: read.businesses.filter((b) => b.is_customer) });
      setCompany(read.company);
      doc.replaceLines(linesOf(target, read.lines, read.company.is_kor));
      const days = target ? null : termDaysOf(undefined, read.company);
      doc.putForm(target ? formOf(target) : newForm(days ?? undefined));
      resetTerm(target, days);
    },
    read: getInvoice,
    noun: 'invoice',
    worthSaving,
    issue: askIssue,
  });
  const { record: invoice, form, setForm, lines, loading, saving, error, setError, busy, replaceLines, unsaved } = doc;
  const { businesses: customers, offerte, creditNotes, printed: printedRelation } = sources;
  const terms = useInvoiceTerm(form, setForm, customers, company, given === null);
  const { resetTerm } = terms;
  const { marking, markSent: markAsSent } = useMarkSent();

  // Once sent or paid, an invoice keeps its content whatever its status word
  // says (the core refuses every change to it).
  const locked = invoice !== null && invoiceIssued(invoice);
  const settings = company ?? undefined;

  useCompanyOnFocus(setCompany);
  const logo = useLogo(company?.logo_path ?? null);

  // Leaving loses work also when a new invoice is not yet complete enough to save.
  const { leave } = useLeaveGuard(!locked && (unsaved || doc.changed));

  /** Stores the invoice; true when it is stored. Header and lines go in one write. */
  const save = async (): Promise<boolean> => {
    if (locked || busy.current) return false;
    const toSave = linesToSave(lines);
    const refused =
      (form.business_id === '' ? 'Selecteer een klant.' : saveBlocker(form, lines, company)) ??
      (toSave === null ? AMOUNT_TOO_LARGE : null) ??
      (!invoice && !company ? 'Bedrijfsgegevens niet geladen. Herstart de app.' : null);
    if (doc.refuse(refused) || toSave === null) return false;
    const savedForm = { ...form };
    const done = await doc.saveWith('invoice', async () => {
      const target = await storeInvoice(invoice, form, company?.id ?? '', toSave);
      // From here on the invoice exists: whatever fails below, the next save updates it.
      if (!invoice) doc.setRecord(target);
      doc.markSaved(savedForm, lines);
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
        if (fresh) doc.setRecord(fresh);
      }
      const storedLines = await getInvoiceLines(target.id);
      if (storedLines.length > 0) replaceLines(storedLines.map(editorLineOf));
      else if (!existing) replaceLines(lines.filter(isSavableLine));
    } catch (e) {
      console.error('Failed to read the saved invoice back:', e);
    }
  };

  /** After a status change: the frame told, and the fresh record loaded again (now locked). */
  const afterStatus = async (target: Invoice, status: string) => {
    onSave();
    await doc.load(await doc.readBack({ ...target, status }));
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
      afterSent: () => afterStatus(invoice, 'sent'),
    });
  };

  const { markPaid, correctPaymentDate, paymentDialog } = usePaymentSteps({
    invoice,
    locked,
    settings,
    onError: setError,
    afterPaid: (paid) => afterStatus(paid, 'paid'),
  });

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
    if (invoice && locked) onCreateCreditNote(invoice, creditLinesOf(invoice, lines));
  };

  const exportPdf = () =>
    doc.exportPdf(
      async () => locked || !unsaved || save(),
      (i) => i.invoice_number,
      async (i, path) => {
        const written = await exportInvoicePdf(i.id, path);
        recordFeature('invoice_pdf_export');
        return written;
      },
    );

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

  const saveBlocked = locked ? null : saveBlocker(form, lines, company);
  const actions = invoiceActions(
    {
      invoice,
      locked,
      canSave: !locked && unsaved && saveBlocked === null,
      saveBlocked,
      refusal: doc.refusal,
      saving,
      marking,
      exporting: doc.exporting,
      settings,
    },
    {
      exportPdf: () => void exportPdf(),
      markSent: () => void markSent(),
      markPaid: () => void markPaid(),
      correctPaymentDate: () => void correctPaymentDate(),
      startCreditNote,
      remove: () => void remove(),
      save: () => void save(),
    },
  );

  const sentOn = dutchLongDate(invoice?.sent_at);
  const customerName =
    (locked ? printedRelation?.name : undefined) ?? customers.find((c) => c.id === form.business_id)?.name ?? null;

  return (
    <EditorPage
      actions={actions}
      busy={saving || marking}
      onBack={() => void close()}
      title={invoice ? `Factuur ${invoice.invoice_number}` : 'Nieuwe Factuur'}
      badges={invoice && locked ? <InvoiceStandingBadges invoice={invoice} settings={settings} /> : undefined}
      error={error}
      onDismissError={() => setError(null)}
    >
      <IssueRefusalBanner text={locked ? null : doc.refusal} />
      {!locked && <SellerMissingBanner company={company} />}
      {offerte && <SourceOfferteStrip offerte={offerte} onOpen={(id) => void openOfferte(id)} />}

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
        editor={doc}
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
