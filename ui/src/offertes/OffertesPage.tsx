// The quote list: counters, status filter, search, sorting, pages and row actions.
// Calls get_offertes, archive_offerte, unarchive_offerte, duplicate_offerte and delete_offerte.
// Which quotes a filter keeps and what may be deleted: ./offerteList.ts.
import { Archive, ArchiveRestore, ClipboardList, Copy, Plus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { archiveOfferte, deleteOfferte, duplicateOfferte, getOffertes, unarchiveOfferte } from '../api/offertes';
import type { Offerte } from '../api/offertes';
import { formatDate, formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { Card } from '../kit/Card';
import { OFFERTE_STATUS_LABELS } from '../kit/constants';
import type { OfferteStatus } from '../kit/constants';
import { ListFilter, ListSearch } from '../kit/list/ListControls';
import { ListRow, ListTable, RowButton, RowDeleteButton } from '../kit/list/ListTable';
import type { ListLayout } from '../kit/list/ListTable';
import { useListQuery, useSortedList } from '../kit/list/useSortedList';
import { LoadFailed, loadFailure } from '../kit/LoadFailed';
import { PageHeading } from '../kit/PageHeading';
import { refusalOr } from '../kit/refusal';
import { OfferteStatusBadge } from '../kit/StatusBadge';
import { isArchived, isDeletable, offerteCounts, visibleOffertes } from './offerteList';
import type { SortColumn, StatusFilter } from './offerteList';

export interface OffertesPageProps {
  onEditOfferte: (offerte: Offerte | null) => void;
}

// Each status under its badge's name, then the archive.
const FILTERS: { value: StatusFilter; label: string }[] = [
  { value: 'all', label: 'Alle statussen' },
  ...(Object.keys(OFFERTE_STATUS_LABELS) as OfferteStatus[]).map((s) => ({ value: s, label: OFFERTE_STATUS_LABELS[s].label })),
  { value: 'archived', label: 'Gearchiveerd' },
];

const TABLE: ListLayout<SortColumn> = {
  noun: { one: 'offerte', many: 'offertes' },
  empty: 'Geen offertes gevonden',
  columns: [
    { id: 'offerte_number', label: 'Nummer' },
    { id: 'subject', label: 'Onderwerp' },
    { id: 'offerte_date', label: 'Datum' },
    { id: 'valid_until', label: 'Geldig t/m' },
    { id: 'total', label: 'Bedrag', right: true },
    { id: 'effective_status', label: 'Status' },
  ],
  cell: 'px-3 py-3',
  actions: 'px-3 py-3 text-right',
  header: { nowrap: true, icon: 'chevron' },
  table: { className: 'w-full text-sm' },
  scroll: true,
};

function Counter({ title, value, colour }: { title: string; value: number; colour: string }) {
  return (
    <Card className="!p-4" data-counter={title}>
      <div className="text-sm text-text-secondary">{title}</div>
      <div className={`mt-1 text-2xl font-bold ${colour}`}>{value}</div>
    </Card>
  );
}

/** The quotes page: counters, search, status filter, sortable and paged table, row actions. */
export function OffertesPage({ onEditOfferte }: OffertesPageProps) {
  const [offertes, setOffertes] = useState<Offerte[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const list = useSortedList<SortColumn>('offerte_date', 'desc');
  const [search, setSearch] = useListQuery('', list);
  const [filter, setFilter] = useListQuery<StatusFilter>('all', list);
  // One row action at a time: a second click while one runs does nothing.
  const acting = useRef(false);

  const [loadError, setLoadError] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setOffertes(await getOffertes());
      setLoadError(null);
    } catch (e) {
      console.error('Failed to load offertes:', e);
      setLoadError(loadFailure(e));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const counts = useMemo(() => offerteCounts(offertes), [offertes]);
  const sorted = useMemo(
    () => visibleOffertes(offertes, search, filter, list.sort.column, list.sort.direction),
    [offertes, search, filter, list.sort],
  );

  /** Runs one row action; on success the list is loaded again, on failure its text is shown. */
  const act = async (run: () => Promise<unknown>, fallback: string, after?: (result: unknown) => void) => {
    if (acting.current) return;
    acting.current = true;
    try {
      let result: unknown;
      try {
        result = await run();
      } catch (e) {
        console.error(`${fallback}`, e);
        setError(refusalOr(fallback)(e));
        return;
      }
      if (result === false) return;
      await load();
      after?.(result);
    } finally {
      acting.current = false;
    }
  };

  const duplicate = (offerte: Offerte) =>
    act(
      () => duplicateOfferte(offerte.id),
      'Dupliceren mislukt.',
      (created) => onEditOfferte(created as Offerte),
    );

  const archive = (offerte: Offerte) =>
    act(async () => {
      const yes = await askYesNo(`Offerte ${offerte.offerte_number} archiveren?`, 'Archiveren', 'info');
      if (!yes) return false;
      await archiveOfferte(offerte.id);
      return true;
    }, 'Archiveren mislukt.');

  const unarchive = (offerte: Offerte) =>
    act(() => unarchiveOfferte(offerte.id), 'Terugzetten uit archief mislukt.');

  const remove = (offerte: Offerte) =>
    act(async () => {
      const yes = await askYesNo(`Offerte ${offerte.offerte_number} verwijderen?`, 'Bevestigen', 'warning');
      if (!yes) return false;
      await deleteOfferte(offerte.id);
      return true;
    }, 'Verwijderen mislukt.');

  return (
    <div className="space-y-6 p-6">
      <PageHeading title="Offertes" subtitle="Beheer je offertes">
        <button type="button" className="btn-primary" onClick={() => onEditOfferte(null)}>
          <Plus size={16} aria-hidden="true" />
          <span>Nieuwe Offerte</span>
        </button>
      </PageHeading>
      <LoadFailed error={loadError} onRetry={() => void load()} />

      {error !== null && (
        <AlertBanner variant="error" onDismiss={() => setError(null)}>
          {error}
        </AlertBanner>
      )}

      <div className="grid grid-cols-2 gap-4 lg:grid-cols-5" data-offerte-counters>
        <Counter title="Totaal" value={counts.total} colour="text-text-primary" />
        <Counter title="Concept" value={counts.concept} colour="text-text-muted" />
        <Counter title="Verstuurd" value={counts.verstuurd} colour="text-accent-primary" />
        <Counter title="Geaccepteerd" value={counts.geaccepteerd} colour="text-success" />
        <Counter title="Verlopen" value={counts.verlopen} colour="text-warning" />
      </div>

      <Card className="!p-4">
        <div className="flex flex-wrap items-center gap-3">
          <ListSearch
            label="Zoek offertes"
            placeholder="Zoek op nummer of onderwerp..."
            value={search}
            onChange={setSearch}
            minWidth="min-w-[14rem]"
          />
          <ListFilter label="Status" value={filter} options={FILTERS} onChange={setFilter} />
        </div>
      </Card>

      <ListTable
        layout={TABLE}
        loading={loading}
        items={sorted}
        list={list}
        row={(offerte) => (
          <ListRow key={offerte.id} data-offerte-id={offerte.id} onOpen={() => onEditOfferte(offerte)}>
            <td className="whitespace-nowrap px-3 py-3 font-medium text-text-primary">
              <span className="inline-flex items-center gap-2">
                <ClipboardList size={14} aria-hidden="true" className="text-text-muted" />
                {offerte.offerte_number}
              </span>
            </td>
            <td className="break-words px-3 py-3">{offerte.subject ?? '—'}</td>
            <td className="whitespace-nowrap px-3 py-3">{formatDate(offerte.offerte_date)}</td>
            <td className="whitespace-nowrap px-3 py-3">{formatDate(offerte.valid_until)}</td>
            <td className="whitespace-nowrap px-3 py-3 text-right font-medium">{formatMoney(offerte.total)}</td>
            <td className="px-3 py-3">
              <OfferteStatusBadge status={offerte.effective_status} />
            </td>
            <td className="whitespace-nowrap px-3 py-3 text-right">
              <span className="inline-flex gap-1">
                <RowButton title="Dupliceren" tone="plain" onClick={() => void duplicate(offerte)}>
                  <Copy size={16} aria-hidden="true" />
                </RowButton>
                {isArchived(offerte) ? (
                  <RowButton title="Terugzetten uit archief" tone="plain" onClick={() => void unarchive(offerte)}>
                    <ArchiveRestore size={16} aria-hidden="true" />
                  </RowButton>
                ) : (
                  <RowButton title="Archiveren" tone="plain" onClick={() => void archive(offerte)}>
                    <Archive size={16} aria-hidden="true" />
                  </RowButton>
                )}
                {isDeletable(offerte) && (
                  <RowDeleteButton onClick={() => void remove(offerte)} />
                )}
              </span>
            </td>
          </ListRow>
        )}
      />
    </div>
  );
}
