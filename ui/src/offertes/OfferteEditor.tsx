// Edits one quote: relation, dates and validity, subject, texts, lines, status steps,
// conversion into an invoice, PDF. Calls get_offerte, get_offerte_lines, the quote writes and steps,
// get_offerte_defaults, get_businesses, get_company and get_issue_refusal. The road every document
// editor shares (load, changes, save, status, PDF, the core's refusal): kit/documents/useEditedDocument.ts;
// the bar: ./quoteActions.tsx; checks and writes: ./quoteRecord.ts; dates: ./offerteDates.ts.
import { useState } from 'react';
import type { Business } from '../api/businesses';
import type { Company } from '../api/company';
import type { Invoice } from '../api/invoices';
import {
  archiveOfferte,
  deleteOfferte,
  exportOffertePdf,
  getOfferte,
  unarchiveOfferte,
  updateOfferteStatus,
} from '../api/offertes';
import type { Offerte } from '../api/offertes';
import { AMOUNT_TOO_LARGE, isSavableLine, lineToStore } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { Badge } from '../kit/Badge';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { IssueRefusalBanner } from '../kit/documents/issueRefusal';
import type { IssueQuery } from '../kit/documents/issueRefusal';
import { confirmedStep, useExclusiveSteps } from '../kit/documents/steps';
import { useEditedDocument } from '../kit/documents/useEditedDocument';
import { refusalOr } from '../kit/refusal';
import { OfferteStatusBadge } from '../kit/StatusBadge';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { isArchived } from './offerteList';
import { quoteActions } from './quoteActions';
import { FORM_FIELDS, QuoteDetailsCard, QuoteLinesCard, QuoteNotesCard, QuoteTextsCard, formOf, useQuoteFields } from './QuoteForm';
import type { OfferteForm } from './QuoteForm';
import { loadQuote, saveBlocker, storeQuote } from './quoteRecord';
import { useConversion } from './useConversion';

export { LINES_NOT_LOADED, LOAD_FAILED, NO_VALID_LINE } from './quoteRecord';

export interface OfferteEditorProps extends DocumentEditorProps {
  offerte: Offerte | null;
  onConvertedToInvoice: (invoice: Invoice) => void;
}

export const NO_RELATION = 'Selecteer een relatie.';
export const NO_COMPANY = 'Bedrijfsgegevens niet geladen. Herstart de app.';
const READ_ONLY_WARNING = 'Deze offerte is verstuurd en kan niet meer worden bewerkt.';

/**
 * Each status step's question and the title of its box. Marking a quote sent
 * sends nothing: the question says what happens.
 */
const STATUS_STEPS: Record<string, { question: string; title: string }> = {
  verstuurd: { question: 'Offerte als verzonden markeren?', title: 'Als verzonden markeren' },
  geaccepteerd: { question: 'Offerte accepteren?', title: 'Accepteren' },
  afgewezen: { question: 'Offerte afwijzen?', title: 'Afwijzen' },
};

// Every stored quote is asked about, whatever its status: an accepted one may still be refused its invoice.
const askIssue = (offerte: Offerte): IssueQuery => ({ offerteId: offerte.id });
const worthSaving = (form: OfferteForm, lines: readonly EditorLine[]) => form.business_id !== '' && lines.some(isSavableLine);

/** The full-window editor of one quote: form, texts, lines, totals and its steps. */
export function OfferteEditor(props: OfferteEditorProps) {
  // Another quote is another editor: nothing of the previous one is kept.
  return <QuoteEditor key={props.offerte?.id ?? ''} {...props} />;
}

function QuoteEditor({ offerte: given, onClose, onSave, onConvertedToInvoice }: OfferteEditorProps) {
  const [businesses, setBusinesses] = useState<Business[]>([]);
  const [company, setCompany] = useState<Company | null>(null);
  const [linesFailed, setLinesFailed] = useState(false);
  // The quote as stored (`doc.stored` for a step after an await). A new quote gets one from its
  // first save, and from then on every save of this editor rewrites that quote instead of making another.
  const doc = useEditedDocument<Offerte, OfferteForm>({
    given,
    initialForm: () => formOf(given),
    fields: FORM_FIELDS,
    what: 'offerte editor',
    load: (target, current): Promise<void> =>
      loadQuote(target, current, {
        setBusinesses,
        setCompany,
        putForm: doc.putForm,
        replaceLines: doc.replaceLines,
        setLinesFailed,
        setError: doc.setError,
      }),
    read: getOfferte,
    noun: 'offerte',
    worthSaving,
    // Lines that did not load are not compared: they are not the stored ones.
    linesKnown: !linesFailed,
    issue: askIssue,
  });
  const { record: offerte, stored, setRecord, form, setForm, lines, setLines, loading, saving, setSaving } = doc;
  const { error, setError, unsaved } = doc;
  const fields = useQuoteFields(form, setForm, businesses);
  // Every step runs alone: a second click while one runs does nothing.
  const exclusive = useExclusiveSteps(doc.busy);

  const status = offerte?.effective_status ?? null;
  const readOnly = offerte !== null && status !== 'concept';
  const settings = company ?? undefined;
  const editable = offerte === null || status === 'concept';
  const { leave } = useLeaveGuard(unsaved && !readOnly);

  const saveBlocked = editable ? saveBlocker(form, lines, company, linesFailed) : null;
  const canSave = editable && unsaved && saveBlocked === null;

  /**
   * Checks the form and stores it: a new quote is created, an existing one
   * rewritten with its lines. False when a check failed (its message is
   * shown); a failing command throws.
   */
  const saveSteps = async (): Promise<boolean> => {
    const valid = lines.filter(isSavableLine);
    const storedLines = valid.map(lineToStore);
    const refused =
      (form.business_id === '' ? NO_RELATION : !company ? NO_COMPANY : saveBlocker(form, lines, company, linesFailed)) ??
      (storedLines.some((l) => l === null) ? AMOUNT_TOO_LARGE : null);
    if (doc.refuse(refused) || !company) return false;
    const current = stored.current;
    const saved = await storeQuote(current, form, company.id, storedLines as NonNullable<(typeof storedLines)[number]>[]);
    setRecord(saved);
    if (current !== null) await doc.readBack(saved);
    setLines(valid);
    doc.markSaved({ ...form }, valid);
    return true;
  };

  /** Saves with the saving flag shown; false when a check failed. */
  const savingSteps = async (): Promise<boolean> => {
    setSaving(true);
    try {
      return await saveSteps();
    } finally {
      setSaving(false);
    }
  };

  // A saved quote stays open, showing what was stored; the frame's lists read again.
  const save = () =>
    exclusive(async () => {
      setError(null);
      try {
        if (await savingSteps()) onSave();
      } catch (e) {
        console.error('Failed to save offerte:', e);
        setError(refusalOr('Opslaan mislukt.')(e));
      }
    });

  // After a status step the quote stays open with its new status (read-only from then on).
  const changeStatus = (newStatus: string) =>
    exclusive(async () => {
      const step = STATUS_STEPS[newStatus]!;
      const target = stored.current;
      if (!target) return;
      const changed = await confirmedStep({
        confirm: () => askYesNo(step.question, step.title, 'info'),
        saveFirst: async () => (readOnly || !unsaved ? true : saveSteps()),
        onRunning: setSaving,
        run: () => updateOfferteStatus(target.id, newStatus),
        what: 'change offerte status',
        failed: refusalOr('Statuswijziging mislukt.'),
        onError: setError,
      });
      if (!changed) return;
      onSave();
      const saved = stored.current ?? target;
      await doc.readBack({ ...saved, status: newStatus, effective_status: newStatus });
    });

  const { converting, openConvert, dialog } = useConversion({
    stored,
    record: offerte,
    setRecord,
    busy: doc.busy,
    exclusive,
    businesses,
    company,
    businessId: form.business_id,
    onError: setError,
    onConverted: (invoice) => {
      onSave();
      onClose();
      onConvertedToInvoice(invoice);
    },
  });

  // A concept is saved first, also without changes; any failure, the save's included, is one message.
  const exportPdf = () =>
    exclusive(async () => {
      try {
        await doc.exportPdf(
          async () => {
            if (status !== 'concept') return true;
            if (!(await savingSteps())) return false;
            onSave();
            return true;
          },
          (o) => o.offerte_number,
          (o, path) => exportOffertePdf(o.id, path),
        );
      } catch (e) {
        console.error('Failed to export offerte PDF:', e);
        setError('PDF export mislukt.');
      }
    });

  /** A step on the stored quote that ends the editor: asked first unless `confirm` is absent. */
  const finalStep = (run: (id: string) => Promise<unknown>, what: string, fallback: string, question?: (o: Offerte) => Promise<boolean>) =>
    exclusive(async () => {
      const target = stored.current;
      if (!target) return;
      const done = await confirmedStep({
        confirm: () => (question ? question(target) : Promise.resolve(true)),
        run: () => run(target.id),
        what,
        failed: refusalOr(fallback),
        onError: setError,
      });
      if (!done) return;
      onSave();
      onClose();
    });

  const back = () => leave(onClose);

  useEditorKeys({
    save: !loading && canSave && !saving && !converting ? () => void save() : null,
    leave: loading ? onClose : () => void back(),
  });

  if (loading) return <EditorLoading />;

  const actions = quoteActions(
    { offerte, status, editable, canSave, saveBlocked, refusal: doc.refusal, saving, converting, exporting: doc.exporting },
    {
      exportPdf: () => void exportPdf(),
      changeStatus: (next) => void changeStatus(next),
      openConvert,
      archive: () =>
        void finalStep(archiveOfferte, 'archive offerte', 'Archiveren mislukt.', (o) =>
          askYesNo(`Offerte ${o.offerte_number} archiveren?`, 'Archiveren', 'info'),
        ),
      unarchive: () => void finalStep(unarchiveOfferte, 'unarchive offerte', 'Terugzetten uit archief mislukt.'),
      remove: () =>
        void finalStep(deleteOfferte, 'delete offerte', 'Verwijderen mislukt.', (o) =>
          askYesNo(`Offerte ${o.offerte_number} verwijderen?`, 'Offerte verwijderen', 'warning'),
        ),
      save: () => void save(),
    },
  );

  return (
    <EditorPage
      actions={actions}
      busy={saving || converting}
      onBack={() => void back()}
      title={offerte ? offerte.offerte_number : 'Nieuwe offerte'}
      badges={
        <>
          {status !== null && <OfferteStatusBadge status={status} />}
          {offerte !== null && isArchived(offerte) && <Badge tone="neutral">Gearchiveerd</Badge>}
        </>
      }
      error={error}
      onDismissError={() => setError(null)}
    >
      {readOnly && <AlertBanner variant="warning">{READ_ONLY_WARNING}</AlertBanner>}
      <IssueRefusalBanner text={offerte?.invoice_id ? null : doc.refusal} />

      <QuoteDetailsCard
        form={form}
        set={fields.set}
        businesses={businesses}
        keptRelation={fields.keptRelation}
        readOnly={readOnly}
        onOfferteDate={fields.changeOfferteDate}
        onValidUntil={fields.changeValidUntil}
      />
      <QuoteTextsCard form={form} set={fields.set} readOnly={readOnly} />
      <QuoteLinesCard
        lines={lines}
        onChange={setLines}
        readOnly={readOnly || linesFailed}
        settings={settings}
        kor={company?.is_kor ?? false}
      />
      <QuoteNotesCard form={form} set={fields.set} readOnly={readOnly} />
      {dialog}
    </EditorPage>
  );
}
