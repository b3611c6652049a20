// The invoice list with its credit-note tab: counts, search, status filter, sorting,
// pages, mark paid, delete. Calls get_invoices (newest page with counts, then all), get_credit_notes, get_businesses,
// update_invoice_status and the deletes. What a search keeps and the order: ./invoiceList.ts.
import { AlertTriangle, CircleCheck, FileMinus, FileText, Palette, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { deleteCreditNote, getCreditNotes, getCreditNotesWithInvoiceNumbers } from '../api/creditNotes';
import type { CreditNote, CreditNotesWithInvoiceNumbers } from '../api/creditNotes';
import { deleteInvoice, getInvoices, getNewestInvoicesCounted, searchInvoicesInCore, updateInvoiceStatus } from '../api/invoices';
import type { FoundInvoices, Invoice, NewestInvoices } from '../api/invoices';
import { isRealDay } from '../domain/dates';
import { formatDate, formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { Badge } from '../kit/Badge';
import { INVOICE_STATUS_LABELS } from '../kit/constants';
import { invoiceStanding } from '../kit/invoiceStanding';
import { LazyRows, ROWS_PER_BODY } from '../kit/list/LazyRows';
import { ListFilter, ListSearch } from '../kit/list/ListControls';
import { ListCard, ListRow, ListTable, RowButton, RowDeleteButton } from '../kit/list/ListTable';
import type { ListLayout } from '../kit/list/ListTable';
import { PAGE_SIZE, useListQuery, useSortedList } from '../kit/list/useSortedList';
import { LoadFailed, loadFailure } from '../kit/LoadFailed';
import { PageHeading } from '../kit/PageHeading';
import { usePaymentDate } from '../kit/PaymentDateDialog';
import { refusalOr } from '../kit/refusal';
import { StatCard } from '../kit/StatCard';
import { CreditNoteStatusBadge } from '../kit/StatusBadge';
import { creditedAmounts, searchInvoices, sortInvoices, statusCounts, visibleCreditNotes } from './invoiceList';
import type { SortKey, StatusFilter } from './invoiceList';

export interface InvoicesPageProps {
  onEditInvoice: (invoice: Invoice | null) => void;
  onEditCreditNote: (creditNote: CreditNote) => void;
  onOpenCustomization: () => void;
}

type Tab = 'invoices' | 'credit-notes';

// How long the page waits with the rest of the invoices after it has shown
// the newest page, when nothing asks for them sooner: a user who only passes
// by on the way to another page costs the core no whole list.
const REST_AFTER_MS = 300;

const TABLE: ListLayout<SortKey> = {
  noun: { one: 'factuur', many: 'facturen' },
  empty: 'Geen facturen gevonden',
  columns: [
    { id: 'invoice_number', label: 'Factuurnummer', width: 'w-[18%]' },
    { id: 'customer', label: 'Klant', width: 'w-[20%]' },
    { id: 'invoice_date', label: 'Datum' },
    { id: 'due_date', label: 'Vervaldatum' },
    { id: 'total', label: 'Bedrag', right: true },
    { id: 'status', label: 'Status', width: 'w-[22%]' },
  ],
  cell: 'px-3 py-3',
  actions: 'w-20 px-3 py-3',
  table: { className: 'w-full table-fixed text-sm', 'data-invoice-table': true },
};

// Each status under its badge's name.
const STATUS_OPTIONS: { value: StatusFilter; label: string }[] = [
  { value: 'all', label: 'Alle statussen' },
  ...(['draft', 'sent', 'paid', 'overdue'] as const).map((s) => ({ value: s, label: INVOICE_STATUS_LABELS[s].label })),
];


/** The page "Facturen": the invoices and the credit notes, each on its own tab. */
export function InvoicesPage({ onEditInvoice, onEditCreditNote, onOpenCustomization }: InvoicesPageProps) {
  const [tab, setTab] = useState<Tab>('invoices');
  const [invoices, setInvoices] = useState<Invoice[]>([]);
  const [creditNotes, setCreditNotes] = useState<CreditNote[]>([]);
  const [businesses, setBusinesses] = useState<Business[]>([]);
  const [loads, setLoads] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [loadError, setLoadErrorState] = useState<string | null>(null);
  // A read that succeeds clears the failure without a render when none is shown.
  const shownLoadError = useRef<string | null>(null);
  const setLoadError = useCallback((text: string | null) => {
    if (shownLoadError.current === text) return;
    shownLoadError.current = text;
    setLoadErrorState(text);
  }, []);
  const { askPaymentDate, paymentDialog } = usePaymentDate();
  const list = useSortedList<SortKey>('invoice_date', 'desc');
  const [search, setSearch] = useListQuery('', list);
  const [status, setStatus] = useListQuery<StatusFilter>('all', list);
  const loadRun = useRef(0);
  // While only the newest page of invoices is in: the counts of all of them,
  // the credited sums of the page's own and the number of credit notes.
  const [newest, setNewest] = useState<Omit<NewestInvoices, 'invoices'> | null>(null);
  // The rest of the list, once asked for in the current load.
  const rest = useRef<{ run: number; timer?: number; asked: boolean; in?: boolean }>({ run: 0, asked: false });
  // While only the newest page is in: the numbers of the invoices the credit
  // notes credit, once the credit-note tab has read them with the credit
  // notes (that tab needs no other invoice), and whether all credit notes are
  // in or only the newest that its first screen shows.
  const [creditedNumbers, setCreditedNumbers] = useState<Record<string, string> | null>(null);
  const [allCreditNotes, setAllCreditNotes] = useState(false);
  // The load whose newest credit notes, and whose whole list of them, were
  // asked for, and the wait before the whole list is read.
  const creditNotesAsked = useRef({ newest: 0, all: 0, timer: undefined as number | undefined });
  // While only the newest page is in: what the core answered for a search,
  // with the term and load it answered; the latest search asked, by number.
  const [found, setFound] = useState<{ run: number; search: string; answer: FoundInvoices } | null>(null);
  const searchAsked = useRef(0);

  // What a read of credit notes brings, unless a later load or the rest came first.
  const takeCreditNotes = useCallback((run: number, part: CreditNotesWithInvoiceNumbers, all: boolean) => {
    if (run !== loadRun.current || rest.current.in) return false;
    setCreditNotes(part.credit_notes);
    setCreditedNumbers(part.invoice_numbers);
    setAllCreditNotes(all);
    return true;
  }, []);

  const loadAllCreditNotes = useCallback(
    async (run: number) => {
      const asked = creditNotesAsked.current;
      if (asked.all === run) return;
      asked.all = run;
      window.clearTimeout(asked.timer);
      try {
        takeCreditNotes(run, await getCreditNotesWithInvoiceNumbers(), true);
      } catch (e) {
        console.error('Failed to load credit notes:', e);
      }
    },
    [takeCreditNotes],
  );

  // The newest credit notes, as many as the tab's first screen shows, and
  // the rest of them a moment later, as the invoices' rest (at once for a search).
  const loadCreditNotes = useCallback(
    async (run: number) => {
      // Also while the rest is on its way: this is the smaller read.
      const asked = creditNotesAsked.current;
      if (rest.current.run !== run || asked.newest === run) return;
      asked.newest = run;
      try {
        const newest = await getCreditNotesWithInvoiceNumbers(ROWS_PER_BODY);
        const complete = newest.credit_notes.length < ROWS_PER_BODY;
        if (!takeCreditNotes(run, newest, complete) || complete) return;
        asked.timer = window.setTimeout(() => void loadAllCreditNotes(run), REST_AFTER_MS);
      } catch (e) {
        console.error('Failed to load credit notes:', e);
      }
    },
    [takeCreditNotes, loadAllCreditNotes],
  );

  const loadRest = useCallback(async (run: number) => {
    if (rest.current.run !== run || rest.current.asked) return;
    window.clearTimeout(rest.current.timer);
    rest.current.asked = true;
    try {
      const [all, c] = await Promise.all([getInvoices(), getCreditNotes()]);
      if (run !== loadRun.current) return;
      rest.current.in = true;
      setInvoices(all);
      setCreditNotes(c);
      setNewest(null);
    } catch (e) {
      console.error('Failed to load invoices:', e);
    }
  }, []);

  const load = useCallback(async () => {
    // A later load's answer always wins over an earlier one that arrives late.
    const run = ++loadRun.current;
    window.clearTimeout(rest.current.timer);
    // The first load shows the newest page with the counts of all invoices
    // before the whole list is in; once it was, every reload reads it whole.
    const first = rest.current.run === 0 || !rest.current.asked;
    rest.current = { run, asked: !first };
    setLoads((n) => n + 1);
    try {
      // The credit notes come with the rest: the newest page brings its own sums.
      const [i, c, b] = await Promise.all([
        first ? getNewestInvoicesCounted(PAGE_SIZE) : getInvoices(),
        first ? null : getCreditNotes(),
        getBusinesses(),
      ]);
      if (run !== loadRun.current) return;
      if (Array.isArray(i)) {
        setInvoices(i);
        setNewest(null);
      } else {
        const { invoices: page, ...rest } = i;
        setInvoices(page);
        setNewest(rest);
        setCreditedNumbers(null);
        setAllCreditNotes(false);
      }
      if (c) setCreditNotes(c);
      setBusinesses(b);
      if (first) rest.current.timer = window.setTimeout(() => void loadRest(run), REST_AFTER_MS);
      setLoadError(null);
    } catch (e) {
      console.error('Failed to load invoices:', e);
      if (run === loadRun.current) setLoadError(loadFailure(e));
    } finally {
      setLoads((n) => n - 1);
    }
  }, [loadRest, setLoadError]);

  useEffect(() => {
    void load();
    const onFocus = () => void load();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void load();
    };
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
      window.clearTimeout(rest.current.timer);
      window.clearTimeout(creditNotesAsked.current.timer);
      loadRun.current += 1;
    };
  }, [load]);

  // The newest page is all the list shows until the user searches, filters,
  // sorts or turns the page: then the rest is needed at once. The credit
  // notes need only themselves and the numbers of the invoices they credit.
  const firstView =
    search === '' &&
    status === 'all' &&
    list.sort.column === 'invoice_date' &&
    list.sort.direction === 'desc' &&
    list.page === 1;
  const partial = newest !== null;
  const newestCreditNotesOnly = creditedNumbers !== null && !allCreditNotes;
  // A search typed before the whole list is in is answered by the core (the
  // first page of what it keeps and how many); the rest is read after that
  // answer, so the search does not wait behind it. The key's own handler
  // asks, before the page draws anything (the effect below asks for the
  // other ways into such a search); a term just asked is not asked again.
  const coreSearches = (term: string) =>
    partial &&
    tab === 'invoices' &&
    term.trim() !== '' &&
    status === 'all' &&
    list.sort.column === 'invoice_date' &&
    list.sort.direction === 'desc';
  const searchInCore = coreSearches(search) && list.page === 1;
  const coreAsked = useRef<{ run: number; term: string } | null>(null);
  const askCore = useCallback(
    (term: string) => {
      const run = rest.current.run;
      if (coreAsked.current?.run === run && coreAsked.current.term === term) return;
      coreAsked.current = { run, term };
      // The rest's own moment has not come yet: it waits for this answer.
      window.clearTimeout(rest.current.timer);
      const asked = ++searchAsked.current;
      searchInvoicesInCore(term, PAGE_SIZE).then(
        (answer) => {
          if (asked !== searchAsked.current || run !== loadRun.current) return;
          setFound({ run, search: term, answer });
          void loadRest(run);
        },
        (e: unknown) => {
          console.error('Failed to search invoices:', e);
          void loadRest(run);
        },
      );
    },
    [loadRest],
  );
  useEffect(() => {
    if (searchInCore) askCore(search);
  }, [searchInCore, search, askCore]);
  const changeSearch = (term: string) => {
    if (coreSearches(term)) askCore(term);
    setSearch(term);
  };
  // The core's latest answer in this load, and whether it is the current term's.
  const answered = searchInCore && found !== null && found.run === rest.current.run ? found : null;
  const foundNow = answered !== null && answered.search === search ? answered.answer : null;
  // Until the current term's answer comes, the rows shown before stay up,
  // dimmed: the earlier term's answer, else the newest page.
  const stale = searchInCore && foundNow === null;
  const listedFound = answered?.answer ?? null;
  useEffect(() => {
    if (!partial) return;
    if (tab !== 'credit-notes') {
      if (!firstView && !searchInCore) void loadRest(rest.current.run);
    } else if (search !== '' && newestCreditNotesOnly) {
      void loadAllCreditNotes(rest.current.run);
    } else {
      void loadCreditNotes(rest.current.run);
    }
  }, [partial, tab, firstView, searchInCore, search, newestCreditNotesOnly, loadRest, loadCreditNotes, loadAllCreditNotes]);

  const relationNames = useMemo(() => new Map(businesses.map((b) => [b.id, b.name])), [businesses]);
  const invoiceNumbers = useMemo(
    () =>
      partial && creditedNumbers
        ? new Map(Object.entries(creditedNumbers))
        : new Map(invoices.map((i) => [i.id, i.invoice_number])),
    [partial, creditedNumbers, invoices],
  );
  const credited = useMemo(
    () =>
      listedFound
        ? new Map(Object.entries(listedFound.credited))
        : newest
          ? new Map(Object.entries(newest.credited))
          : creditedAmounts(creditNotes),
    [listedFound, newest, creditNotes],
  );
  const counts = useMemo(() => newest?.counts ?? statusCounts(invoices), [newest, invoices]);
  const creditNoteCount = newest?.credit_note_count ?? creditNotes.length;
  // Sorted once per list and order; a search or a status filter only filters it.
  const sorted = useMemo(
    () => sortInvoices(invoices, list.sort.column, list.sort.direction, (id) => relationNames.get(id)),
    [invoices, list.sort, relationNames],
  );
  const filtered = useMemo(() => searchInvoices(sorted, search, status), [sorted, search, status]);
  const shownCreditNotes = useMemo(
    () =>
      visibleCreditNotes(
        creditNotes,
        search,
        (id) => relationNames.get(id),
        (id) => invoiceNumbers.get(id),
      ),
    [creditNotes, search, relationNames, invoiceNumbers],
  );

  const markPaid = async (invoice: Invoice) => {
    const paidOn = await askPaymentDate({
      title: 'Factuur betaald',
      message: `Factuur ${invoice.invoice_number} markeren als betaald?`,
      documentDate: invoice.invoice_date,
      documentDateName: 'factuurdatum',
    });
    if (paidOn === null) return;
    try {
      await updateInvoiceStatus(invoice.id, 'paid', paidOn);
    } catch (e) {
      console.error('Failed to mark invoice as paid:', e);
      setError(refusalOr('Bijwerken mislukt.')(e));
      return;
    }
    await load();
  };

  const removeInvoice = async (invoice: Invoice) => {
    const yes = await askYesNo(`Factuur ${invoice.invoice_number} definitief verwijderen?`, 'Factuur verwijderen', 'warning');
    if (!yes) return;
    try {
      await deleteInvoice(invoice.id);
    } catch (e) {
      console.error('Failed to delete invoice:', e);
      setError(refusalOr('Verwijderen mislukt.')(e));
      return;
    }
    await load();
  };

  const removeCreditNote = async (creditNote: CreditNote) => {
    const yes = await askYesNo(`Creditnota ${creditNote.credit_note_number} definitief verwijderen?`, 'Creditnota verwijderen', 'warning');
    if (!yes) return;
    try {
      await deleteCreditNote(creditNote.id);
    } catch (e) {
      console.error('Failed to delete credit note:', e);
      setError(refusalOr('Verwijderen mislukt.')(e));
      return;
    }
    await load();
  };

  // The credit-note tab shows the newest credit notes at once; a search waits for all of them.
  const waiting =
    partial &&
    (tab === 'credit-notes'
      ? creditedNumbers === null || (search !== '' && !allCreditNotes)
      : !firstView && !searchInCore);
  const loading = loads > 0 || waiting;

  return (
    <div className="space-y-6 p-6">
      <PageHeading title="Facturen" subtitle="Beheer je uitgaande facturen en creditnota's">
        <div className="flex gap-2">
          <button type="button" className="btn-secondary" onClick={onOpenCustomization}>
            <Palette size={16} aria-hidden="true" />
            <span>Opmaak</span>
          </button>
          {tab === 'invoices' && (
            <button type="button" className="btn-primary" onClick={() => onEditInvoice(null)}>
              <Plus size={16} aria-hidden="true" />
              <span>Nieuwe Factuur</span>
            </button>
          )}
        </div>
      </PageHeading>

      <LoadFailed error={loadError} onRetry={() => void load()} />
      {error !== null && (
        <AlertBanner variant="error" onDismiss={() => setError(null)}>
          {error}
        </AlertBanner>
      )}

      <div className="flex gap-1 border-b border-border" role="tablist">
        {(
          [
            ['invoices', 'Facturen'],
            ['credit-notes', `Creditnota's${creditNoteCount > 0 ? ` (${creditNoteCount})` : ''}`],
          ] as const
        ).map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`-mb-px border-b-2 px-4 py-2 text-sm font-medium ${
              tab === id
                ? 'border-accent-primary text-accent-primary'
                : 'border-transparent text-text-secondary hover:text-text-primary'
            }`}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>

      <div className="flex flex-wrap items-center gap-3">
        <ListSearch
          label="Zoeken"
          placeholder={tab === 'invoices' ? 'Zoek factuurnummer of klant...' : 'Zoek creditnota, klant of factuurnummer...'}
          value={search}
          onChange={changeSearch}
          minWidth="min-w-[14rem]"
        />
        {tab === 'invoices' && (
          <ListFilter label="Status" value={status} options={STATUS_OPTIONS} onChange={setStatus} />
        )}
      </div>

      {tab === 'invoices' ? (
        <>
          <div className="grid grid-cols-2 gap-4 sm:grid-cols-3 lg:grid-cols-5" data-invoice-counts>
            {(
              [
                ['all', 'Totaal'],
                ['draft', 'Concept'],
                ['sent', 'Verzonden'],
                ['paid', 'Betaald'],
                ['overdue', 'Verlopen'],
              ] as const
            ).map(([key, title]) => (
              <div key={key} data-count={key}>
                <StatCard title={title} value={counts[key]} />
              </div>
            ))}
          </div>

          <ListTable
            layout={TABLE}
            loading={loading}
            items={listedFound ? listedFound.invoices : stale ? invoices : filtered}
            total={listedFound ? listedFound.found : partial ? counts.all : undefined}
            stale={stale}
            list={list}
            row={(invoice) => (
              <InvoiceRow
                key={invoice.id}
                invoice={invoice}
                customer={relationNames.get(invoice.business_id) ?? '-'}
                credited={credited.get(invoice.id) ?? 0}
                onOpen={() => onEditInvoice(invoice)}
                onMarkPaid={() => void markPaid(invoice)}
                onDelete={() => void removeInvoice(invoice)}
              />
            )}
          />
        </>
      ) : (
        <ListCard
          loading={loading}
          empty={
            shownCreditNotes.length === 0 && (
              <>
                <p className="font-medium">Geen creditnota's gevonden</p>
                <p className="text-sm">Maak een creditnota vanuit een verzonden factuur.</p>
              </>
            )
          }
        >
          <table className="w-full table-fixed text-sm" data-credit-note-table>
            <thead>
              <tr className="border-b border-border text-left text-text-secondary">
                <th className="w-[18%] px-3 py-3 font-medium">Nummer</th>
                <th className="px-3 py-3 font-medium">Datum</th>
                <th className="w-[22%] px-3 py-3 font-medium">Klant</th>
                <th className="px-3 py-3 font-medium">Factuur</th>
                <th className="px-3 py-3 text-right font-medium">Bedrag</th>
                <th className="px-3 py-3 font-medium">Status</th>
                <th className="w-20 px-3 py-3 font-medium">Acties</th>
              </tr>
            </thead>
            <LazyRows
              items={shownCreditNotes}
              columns={7}
              row={(c) => (
                <ListRow key={c.id} data-credit-note-id={c.id} onOpen={() => onEditCreditNote(c)}>
                  <td className="px-3 py-3">
                    <span className="inline-flex items-center gap-2 break-all">
                      <FileMinus size={14} aria-hidden="true" className="shrink-0 text-text-muted" />
                      {c.credit_note_number}
                    </span>
                  </td>
                  <td className="whitespace-nowrap px-3 py-3">{formatDate(c.credit_note_date)}</td>
                  <td className="truncate px-3 py-3">{relationNames.get(c.business_id) ?? '-'}</td>
                  <td className="break-all px-3 py-3">{invoiceNumbers.get(c.original_invoice_id) ?? '-'}</td>
                  <td className="whitespace-nowrap px-3 py-3 text-right font-medium">{formatMoney(c.total)}</td>
                  <td className="px-3 py-3">
                    <CreditNoteStatusBadge status={c.status} />
                  </td>
                  <td className="px-3 py-3" onClick={(e) => e.stopPropagation()}>
                    {c.status === 'draft' && c.sent_at == null && (
                      <RowDeleteButton onClick={() => void removeCreditNote(c)} />
                    )}
                  </td>
                </ListRow>
              )}
            />
          </table>
        </ListCard>
      )}
      {paymentDialog}
    </div>
  );
}

function InvoiceRow({
  invoice,
  customer,
  credited,
  onOpen,
  onMarkPaid,
  onDelete,
}: {
  invoice: Invoice;
  customer: string;
  credited: number;
  onOpen: () => void;
  onMarkPaid: () => void;
  onDelete: () => void;
}) {
  const standing = invoiceStanding(invoice);
  return (
    <ListRow data-invoice-id={invoice.id} onOpen={onOpen}>
      <td className="px-3 py-3">
        <span className="inline-flex items-center gap-2 break-all font-medium">
          <FileText size={14} aria-hidden="true" className="shrink-0 text-text-muted" />
          {invoice.invoice_number}
        </span>
      </td>
      <td className="truncate px-3 py-3" title={customer}>
        {customer}
      </td>
      <td className="whitespace-nowrap px-3 py-3">
        <ShownDate date={invoice.invoice_date} />
      </td>
      <td className="whitespace-nowrap px-3 py-3">
        <ShownDate date={invoice.due_date} />
      </td>
      <td className="whitespace-nowrap px-3 py-3 text-right font-bold">{formatMoney(invoice.total ?? 0)}</td>
      <td className="px-3 py-3">
        <span className="flex flex-wrap items-center gap-1">
          <Badge tone={standing.label.tone}>{standing.label.label}</Badge>
          {credited > 0 && !standing.creditedInFull && (
            <Badge tone="purple" size="sm">
              {credited >= invoice.total ? 'Gecrediteerd' : `Deels gecrediteerd (${formatMoney(credited)})`}
            </Badge>
          )}
          {standing.payable && standing.outstanding !== null && standing.outstanding < invoice.total && (
            <span className="text-xs text-text-secondary" data-outstanding>
              nog {formatMoney(standing.outstanding)} open
            </span>
          )}
        </span>
      </td>
      <td className="px-3 py-3" onClick={(e) => e.stopPropagation()}>
        {standing.payable && (
          <RowButton title="Markeer als betaald" tone="success" onClick={onMarkPaid}>
            <CircleCheck size={16} aria-hidden="true" />
          </RowButton>
        )}
        {invoice.status === 'draft' && invoice.sent_at == null && invoice.paid_at == null && (
          <RowDeleteButton onClick={onDelete} />
        )}
      </td>
    </ListRow>
  );
}

/** A stored date, or a mark when it is empty or no real day: such an invoice is in no period. */
function ShownDate({ date }: { date: string | null | undefined }) {
  if (isRealDay(date)) return <>{formatDate(date)}</>;
  return (
    <span className="inline-flex items-center gap-1 font-medium text-danger" title="Deze factuur heeft geen bestaande datum." data-no-date>
      <AlertTriangle size={14} aria-hidden="true" />
      Geen geldige datum{date ? ` (${date})` : ''}
    </span>
  );
}
