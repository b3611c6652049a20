// Edits one quote: relation, dates and validity, subject, texts, lines, status steps,
// conversion into an invoice, PDF. Calls get_offerte, get_offerte_lines, the quote writes and steps,
// get_offerte_defaults, get_businesses and get_company. Dates: ./offerteDates.ts; lines: domain/lineMath.ts.
import {
  Archive,
  ArchiveRestore,
  CircleCheck,
  CircleX,
  FileText,
  Send,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getIssueRefusal } from '../api/invoices';
import type { Invoice } from '../api/invoices';
import {
  archiveOfferte,
  convertOfferteToInvoice,
  createOfferteWithLines,
  deleteOfferte,
  exportOffertePdf,
  getOfferte,
  getOfferteDefaults,
  getOfferteLines,
  unarchiveOfferte,
  updateOfferte,
  updateOfferteStatus,
} from '../api/offertes';
import type { Offerte, OfferteLine } from '../api/offertes';
import { addDays, daysBetween, termDaysOf } from '../domain/documentDates';
import {
  AMOUNT_TOO_LARGE,
  editorLineOf,
  isSavableLine,
  linesProblem,
  lineToStore,
  newEditorLine,
  newLineRate,
} from '../domain/lineMath';
import type { ActionBarAction } from '../kit/ActionBar';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { Badge } from '../kit/Badge';
import { Card } from '../kit/Card';
import { BUILTIN_OFFERTE_INTRO, BUILTIN_OFFERTE_OUTRO } from '../kit/constants';
import { dateProblem, dateReason } from '../kit/DateField';
import { deleteAction, pdfAction, saveAction } from '../kit/documents/actions';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { confirmedStep, useExclusiveSteps } from '../kit/documents/steps';
import { useDocumentEditor } from '../kit/documents/useDocumentEditor';
import { usePdfExport } from '../kit/documents/usePdfExport';
import { LineItemsEditor, QUOTE_COLUMNS } from '../kit/lines/LineItemsEditor';
import { refusalOr } from '../kit/refusal';
import { OfferteStatusBadge } from '../kit/StatusBadge';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { conversionDue, presetDueDate } from './offerteDates';
import type { DuePreset } from './offerteDates';
import { isArchived, isDeletable } from './offerteList';
import { ConvertDialog, FORM_FIELDS, QuoteDetailsCard, QuoteNotesCard, QuoteTextsCard, formOf } from './QuoteForm';
import type { OfferteForm } from './QuoteForm';

export interface OfferteEditorProps extends DocumentEditorProps {
  offerte: Offerte | null;
  onConvertedToInvoice: (invoice: Invoice) => void;
}

export const LOAD_FAILED = 'Kon bedrijfsgegevens niet laden. Herstart de app.';
export const LINES_NOT_LOADED =
  'De offerteregels konden niet worden geladen. Opslaan is niet mogelijk; sluit de offerte en open hem opnieuw.';
export const NO_RELATION = 'Selecteer een relatie.';
export const NO_COMPANY = 'Bedrijfsgegevens niet geladen. Herstart de app.';
export const NO_VALID_LINE = 'Voeg ten minste één offerteregel toe met omschrijving, aantal en prijs.';
const READ_ONLY_WARNING = 'Deze offerte is verstuurd en kan niet meer worden bewerkt.';
const NOT_SAVED_YET = 'Sla de offerte eerst op.';


const orNull = (text: string) => (text === '' ? null : text);

/**
 * Each status step's question and the title of its box. Marking a quote sent
 * sends nothing: the question says what happens.
 */
const STATUS_STEPS: Record<string, { question: string; title: string }> = {
  verstuurd: { question: 'Offerte als verzonden markeren?', title: 'Als verzonden markeren' },
  geaccepteerd: { question: 'Offerte accepteren?', title: 'Accepteren' },
  afgewezen: { question: 'Offerte afwijzen?', title: 'Afwijzen' },
};

/** The full-window editor of one quote: form, texts, lines, totals and its steps. */
export function OfferteEditor(props: OfferteEditorProps) {
  // Another quote is another editor: nothing of the previous one is kept.
  return <QuoteEditor key={props.offerte?.id ?? ''} {...props} />;
}

function QuoteEditor({ offerte: given, onClose, onSave, onConvertedToInvoice }: OfferteEditorProps) {
  // The quote as stored. A new quote gets one from its first save, and from
  // then on every save of this editor rewrites that quote instead of making
  // another.
  const [offerte, setOfferte] = useState<Offerte | null>(given);
  const stored = useRef<Offerte | null>(given);
  const [businesses, setBusinesses] = useState<Business[]>([]);
  const [company, setCompany] = useState<Company | null>(null);
  const editor = useDocumentEditor<OfferteForm>(() => formOf(given), FORM_FIELDS);
  const { form, setForm, lines, setLines, loading, saving, setSaving, error, setError } = editor;
  const { putForm, replaceLines, runLoad } = editor;
  // Days from "Offertedatum" to "Geldig tot" while the user has not set the latter by hand.
  const validSpan = useRef<number | null>(daysBetween(form.offerte_date, form.valid_until));
  const [linesFailed, setLinesFailed] = useState(false);
  const [converting, setConverting] = useState(false);
  const { exporting, writePdf } = usePdfExport(editor.setError);
  const [convertOpen, setConvertOpen] = useState(false);
  const [preset, setPreset] = useState<DuePreset>('1month');
  const [dueDate, setDueDate] = useState(() => presetDueDate('1month') ?? '');
  // Every step runs alone: a second click while one runs does nothing.
  const exclusive = useExclusiveSteps(editor.busy);

  const load = useCallback(
    (target: Offerte | null) =>
      runLoad('offerte editor', async (current) => {
        try {
          const [list, own] = await Promise.all([getBusinesses(), getCompany()]);
          if (!current()) return;
          setBusinesses(list.filter((b) => b.is_customer));
          setCompany(own);
          if (!target) {
            // Under the KOR a new quote's first line starts at 0 %.
            if (own.is_kor) replaceLines([newEditorLine(newLineRate(true))]);
            const defaults = await getOfferteDefaults();
            if (!current()) return;
            const next = (f: OfferteForm): OfferteForm => ({
              ...f,
              intro_text:
                f.intro_text === BUILTIN_OFFERTE_INTRO ? (defaults.intro_text ?? BUILTIN_OFFERTE_INTRO) : f.intro_text,
              outro_text:
                f.outro_text === BUILTIN_OFFERTE_OUTRO ? (defaults.outro_text ?? BUILTIN_OFFERTE_OUTRO) : f.outro_text,
            });
            putForm(next);
          }
        } catch (e) {
          console.error('Failed to load offerte editor:', e);
          if (current()) setError(LOAD_FAILED);
          return;
        }
        if (!target) return;
        try {
          const storedLines = await getOfferteLines(target.id);
          if (!current()) return;
          if (storedLines.length > 0) replaceLines(storedLines.map(editorLineOf));
        } catch (e) {
          // Saving now would put the one empty line over the stored ones.
          console.error('Failed to load offerte lines:', e);
          if (!current()) return;
          setLinesFailed(true);
          setError(LINES_NOT_LOADED);
        }
      }),
    [putForm, replaceLines, runLoad, setError],
  );

  useEffect(() => {
    void load(given);
  }, [given, load]);

  // What sending, exporting or converting this quote would meet (under the
  // KOR a line that charges VAT), said before the button is pressed.
  const [issueRefusal, setIssueRefusal] = useState<string | null>(null);
  useEffect(() => {
    if (!offerte) {
      setIssueRefusal(null);
      return;
    }
    let live = true;
    getIssueRefusal({ offerteId: offerte.id }).then(
      (text) => live && setIssueRefusal(text),
      () => live && setIssueRefusal(null),
    );
    return () => {
      live = false;
    };
  }, [offerte]);

  const isNew = offerte === null;
  const status = offerte?.effective_status ?? null;
  const readOnly = offerte !== null && status !== 'concept';
  const settings = company ?? undefined;

  const unsaved = isNew
    ? form.business_id !== '' && lines.some(isSavableLine)
    : // Lines that did not load are not compared: they are not the stored ones.
      editor.formChanged || (!linesFailed && editor.linesChanged);
  const editable = isNew || status === 'concept';
  const { leave } = useLeaveGuard(unsaved && !readOnly);

  /** Why "Opslaan" cannot be used now, naming what is missing; null when it can (once changed). */
  const blocker = (): string | null => {
    if (form.business_id === '') return 'Kies een relatie.';
    if (linesFailed) return LINES_NOT_LOADED;
    return (
      dateReason('offertedatum', form.offerte_date) ??
      dateReason('geldig-tot-datum', form.valid_until) ??
      linesProblem(lines, company, NO_VALID_LINE)
    );
  };
  const saveBlocked = editable ? blocker() : null;
  const canSave = editable && unsaved && saveBlocked === null;

  /** The quote as the core now holds it (its status worked out), else `fallback` when it cannot be read. */
  const readBack = async (id: string, fallback: Offerte) => {
    let fresh: Offerte | null = null;
    try {
      fresh = await getOfferte(id);
    } catch (e) {
      console.error('Failed to read the offerte back:', e);
    }
    stored.current = fresh ?? fallback;
    setOfferte(stored.current);
  };

  /**
   * Checks the form and stores it: a new quote is created, an existing one
   * rewritten with its lines. False when a check failed (its message is
   * shown); a failing command throws.
   */
  const saveSteps = async (): Promise<boolean> => {
    if (form.business_id === '') {
      setError(NO_RELATION);
      return false;
    }
    if (!company) {
      setError(NO_COMPANY);
      return false;
    }
    const refused = blocker();
    if (refused !== null) {
      setError(refused);
      return false;
    }
    const valid = lines.filter(isSavableLine);
    const storedLines = valid.map(lineToStore);
    if (storedLines.some((l) => l === null)) {
      setError(AMOUNT_TOO_LARGE);
      return false;
    }
    const fields = {
      business_id: form.business_id,
      contact_id: orNull(form.contact_id),
      offerte_date: form.offerte_date,
      valid_until: form.valid_until,
      subject: orNull(form.subject),
      intro_text: orNull(form.intro_text),
      outro_text: orNull(form.outro_text),
      notes: orNull(form.notes),
    };
    const current = stored.current;
    const request = (offerteId: string | null): OfferteLine[] =>
      storedLines.map((l) => ({ ...l!, id: null, offerte_id: offerteId, created_at: null }));
    if (current === null) {
      const created = await createOfferteWithLines({ company_id: company.id, ...fields }, request(null));
      stored.current = created;
      setOfferte(created);
    } else {
      await updateOfferte({ ...current, ...fields }, request(current.id));
      stored.current = { ...current, ...fields };
      setOfferte(stored.current);
      await readBack(current.id, stored.current);
    }
    setLines(valid);
    editor.markSaved({ ...form }, valid);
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
      await readBack(target.id, { ...saved, status: newStatus, effective_status: newStatus });
    });

  const openConvert = () => {
    if (editor.busy.current) return;
    // The same due date a new invoice to this customer would get.
    const customer = businesses.find((b) => b.id === (offerte?.business_id ?? form.business_id));
    const start = conversionDue(termDaysOf(customer, company));
    setPreset(start.preset);
    setDueDate(start.dueDate);
    setConvertOpen(true);
  };

  const convert = () =>
    exclusive(async () => {
      const target = stored.current;
      if (!target || target.invoice_id || dateProblem(dueDate) !== null) return;
      setConvertOpen(false);
      setConverting(true);
      try {
        const invoice = await convertOfferteToInvoice(target.id, dueDate);
        // Held at once: whatever follows, this editor never converts this quote again.
        stored.current = { ...target, invoice_id: invoice.id };
        setOfferte(stored.current);
        onSave();
        onClose();
        onConvertedToInvoice(invoice);
      } catch (e) {
        console.error('Failed to convert offerte:', e);
        setError(refusalOr('Omzetten mislukt.')(e));
      } finally {
        setConverting(false);
      }
    });

  const exportPdf = () =>
    exclusive(async () => {
      setError(null);
      try {
        if (status === 'concept') {
          if (!(await savingSteps())) return;
          onSave();
        }
        const target = stored.current;
        if (!target) return;
        await writePdf(target.offerte_number, (path) => exportOffertePdf(target.id, path));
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

  const archive = () =>
    finalStep(archiveOfferte, 'archive offerte', 'Archiveren mislukt.', (o) =>
      askYesNo(`Offerte ${o.offerte_number} archiveren?`, 'Archiveren', 'info'),
    );
  const unarchive = () => finalStep(unarchiveOfferte, 'unarchive offerte', 'Terugzetten uit archief mislukt.');
  const remove = () =>
    finalStep(deleteOfferte, 'delete offerte', 'Verwijderen mislukt.', (o) =>
      askYesNo(`Offerte ${o.offerte_number} verwijderen?`, 'Offerte verwijderen', 'warning'),
    );

  const back = () => leave(onClose);

  useEditorKeys({
    save: !loading && canSave && !saving && !converting ? () => void save() : null,
    leave: loading ? onClose : () => void back(),
  });

  if (loading) return <EditorLoading />;

  const converted = !!offerte?.invoice_id;
  const canConvert = status === 'geaccepteerd' && !converted;
  const primary = canSave ? 'save' : status === 'verstuurd' ? 'accept' : canConvert ? 'convert' : null;
  const archived = offerte !== null && isArchived(offerte);

  const actions: ActionBarAction[] = [
    pdfAction(
      !isNew && (status !== 'concept' || issueRefusal === null),
      (status === 'concept' ? issueRefusal : null) ?? 'Sla de offerte eerst op om een PDF te maken.',
      exporting,
      () => void exportPdf(),
    ),
    {
      id: 'send',
      label: 'Markeer als verzonden',
      icon: <Send size={16} aria-hidden="true" />,
      // The three steps of a quote's life show their name only while they can be taken.
      compact: status !== 'concept',
      disabled: status !== 'concept' || issueRefusal !== null,
      disabledReason: isNew ? NOT_SAVED_YET : (issueRefusal ?? 'Alleen mogelijk bij een concept-offerte.'),
      tooltip: "Status wijzigen naar 'Verstuurd'",
      onClick: () => void changeStatus('verstuurd'),
    },
    {
      id: 'accept',
      label: 'Accepteren',
      icon: <CircleCheck size={16} aria-hidden="true" />,
      variant: 'success',
      primary: primary === 'accept',
      compact: status !== 'verstuurd',
      disabled: status !== 'verstuurd',
      disabledReason: 'Alleen mogelijk bij een verzonden offerte.',
      tooltip: 'Markeer als geaccepteerd',
      onClick: () => void changeStatus('geaccepteerd'),
    },
    {
      id: 'reject',
      label: 'Afwijzen',
      icon: <CircleX size={16} aria-hidden="true" />,
      variant: 'danger',
      compact: true,
      disabled: status !== 'verstuurd' && status !== 'verlopen',
      disabledReason: 'Alleen mogelijk bij een verzonden of verlopen offerte.',
      tooltip: 'Markeer als afgewezen',
      onClick: () => void changeStatus('afgewezen'),
    },
    {
      id: 'convert',
      label: converted ? 'Factuur aangemaakt' : 'Naar factuur',
      icon: <FileText size={16} aria-hidden="true" />,
      primary: primary === 'convert',
      compact: !canConvert,
      disabled: !canConvert || issueRefusal !== null,
      disabledReason: converted
        ? 'Er is al een factuur aangemaakt voor deze offerte.'
        : canConvert && issueRefusal !== null
          ? issueRefusal
          : 'Alleen mogelijk bij een geaccepteerde offerte.',
      tooltip: 'Omzetten naar factuur',
      loading: converting,
      loadingLabel: 'Omzetten...',
      onClick: openConvert,
    },
    archived
      ? {
          id: 'unarchive',
          label: 'Terugzetten uit archief',
          icon: <ArchiveRestore size={16} aria-hidden="true" />,
          compact: true,
          onClick: () => void unarchive(),
        }
      : {
          id: 'archive',
          label: 'Archiveren',
          icon: <Archive size={16} aria-hidden="true" />,
          compact: true,
          disabled: isNew,
          disabledReason: NOT_SAVED_YET,
          onClick: () => void archive(),
        },
    deleteAction(
      offerte === null || !isDeletable(offerte),
      isNew ? NOT_SAVED_YET : 'Alleen concept-, afgewezen- of verlopen offertes kunnen worden verwijderd.',
      () => void remove(),
      { compact: true },
    ),
    saveAction(
      canSave,
      !editable ? 'Alleen concept-offertes kunnen worden bewerkt.' : (saveBlocked ?? 'Geen wijzigingen om op te slaan.'),
      saving,
      () => void save(),
      'Opslaan...',
    ),
  ];

  const set = (field: keyof OfferteForm) => (value: string) => setForm((f) => ({ ...f, [field]: value }));
  // "Geldig tot" keeps its span from "Offertedatum" while the user has not set it by hand.
  const changeOfferteDate = (offerte_date: string) =>
    setForm((f) => {
      const span = validSpan.current;
      if (span === null || dateProblem(offerte_date) !== null) return { ...f, offerte_date };
      return { ...f, offerte_date, valid_until: addDays(offerte_date, span) };
    });
  const changeValidUntil = (valid_until: string) => {
    validSpan.current = null;
    setForm((f) => ({ ...f, valid_until }));
  };
  // An existing quote keeps its relation when it is no longer offered, until another is chosen.
  const keptRelation =
    form.business_id !== '' && !businesses.some((b) => b.id === form.business_id) ? form.business_id : null;

  return (
    <EditorPage
      actions={actions}
      busy={saving || converting}
      onBack={() => void back()}
      title={offerte ? offerte.offerte_number : 'Nieuwe offerte'}
      badges={
        <>
          {status !== null && <OfferteStatusBadge status={status} />}
          {archived && <Badge tone="neutral">Gearchiveerd</Badge>}
        </>
      }
      error={error}
      onDismissError={() => setError(null)}
    >
      {readOnly && <AlertBanner variant="warning">{READ_ONLY_WARNING}</AlertBanner>}
      {issueRefusal !== null && !converted && (
        <AlertBanner variant="warning">
          <span data-issue-refusal>{issueRefusal}</span>
        </AlertBanner>
      )}

      <QuoteDetailsCard
        form={form}
        set={set}
        businesses={businesses}
        keptRelation={keptRelation}
        readOnly={readOnly}
        onOfferteDate={changeOfferteDate}
        onValidUntil={changeValidUntil}
      />

      <QuoteTextsCard form={form} set={set} readOnly={readOnly} />

      <Card>
        <LineItemsEditor
          title="Offerteregels"
          lines={lines}
          onChange={setLines}
          readOnly={readOnly || linesFailed}
          descriptionPlaceholder="Omschrijving..."
          multilineDescription
          columns={QUOTE_COLUMNS}
          showZero
          lineTotal="net"
          settings={settings}
          kor={company?.is_kor ?? false}
        />
      </Card>

      <QuoteNotesCard form={form} set={set} readOnly={readOnly} />

      {convertOpen && (
        <ConvertDialog
          preset={preset}
          dueDate={dueDate}
          onPreset={setPreset}
          onDueDate={setDueDate}
          onCancel={() => setConvertOpen(false)}
          onConvert={() => void convert()}
        />
      )}
    </EditorPage>
  );
}
