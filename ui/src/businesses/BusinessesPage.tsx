// The relations list: search, kind filter, sorting, pages, figures and delete.
// Calls get_businesses and delete_business (after a question).
// Which relations a search and filter keep, and their order: ./relationList.ts.
import {
  Building2,
  CircleCheck,
  Pencil,
  Plus,
  Truck,
  UserPlus,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { deleteBusiness, getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { formatDate } from '../domain/format';
import { askYesNo } from '../kit/ask';
import { Badge } from '../kit/Badge';
import { Card } from '../kit/Card';
import { countOf } from '../kit/counts';
import { ListSearch } from '../kit/list/ListControls';
import { ListRow, ListTable, RowButton, RowDeleteButton } from '../kit/list/ListTable';
import type { ListLayout } from '../kit/list/ListTable';
import { useListQuery, useSortedList } from '../kit/list/useSortedList';
import { PageHeading } from '../kit/PageHeading';
import { refusalOr } from '../kit/refusal';
import { StatCard } from '../kit/StatCard';
import { matchesFilter, matchesSearch, newThisMonth, sortBusinesses } from './relationList';
import type { SortColumn, TypeFilter } from './relationList';

export interface BusinessesPageProps {
  onEditBusiness: (business: Business | null) => void;
  onViewBusiness: (business: Business) => void;
}

const LAYOUT: ListLayout<SortColumn> = {
  noun: { one: 'relatie', many: 'relaties' },
  empty: 'Geen relaties gevonden',
  columns: [
    { id: 'name', label: 'Bedrijf' },
    { id: 'kvk_number', label: 'KVK' },
    { id: 'created_at', label: 'Aangemaakt' },
    { label: 'Type' },
    { id: 'is_active', label: 'Status' },
  ],
  cell: 'px-4 py-3 text-xs uppercase',
  actions: 'px-4 py-3 text-left text-xs uppercase',
  header: { icon: 'chevron' },
  table: { className: 'w-full text-sm' },
};

const FILTERS: { id: TypeFilter; label: string }[] = [
  { id: 'all', label: 'Alle' },
  { id: 'customers', label: 'Klanten' },
  { id: 'suppliers', label: 'Leveranciers' },
];

export function BusinessesPage({ onEditBusiness, onViewBusiness }: BusinessesPageProps) {
  const [businesses, setBusinesses] = useState<Business[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState<string | null>(null);
  const list = useSortedList<SortColumn>('created_at', 'desc');
  const { sort } = list;
  const [search, setSearch] = useListQuery('', list);
  const [filter, setFilter] = useListQuery<TypeFilter>('all', list);

  const load = useCallback(async () => {
    setLoadFailed(null);
    try {
      setBusinesses(await getBusinesses());
    } catch (error) {
      console.error('Failed to load businesses:', error);
      setLoadFailed(refusalOr('')(error));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const sorted = useMemo(
    () =>
      sortBusinesses(
        businesses.filter((b) => matchesSearch(b, search) && matchesFilter(b, filter)),
        sort.column,
        sort.direction,
      ),
    [businesses, search, filter, sort],
  );

  const remove = async (business: Business) => {
    const yes = await askYesNo('Bedrijf verwijderen?', 'Bevestigen', 'warning');
    if (!yes) return;
    try {
      await deleteBusiness(business.id);
    } catch (error) {
      console.error('Failed to delete:', error);
      alert(typeof error === 'string' ? error : 'Fout bij verwijderen');
      return;
    }
    await load();
  };

  const customers = businesses.filter((b) => b.is_customer && b.is_active).length;
  const suppliers = businesses.filter((b) => b.is_supplier && b.is_active).length;

  let failure: ReactNode = null;
  if (!loading && loadFailed !== null) {
    failure = (
      <Card>
        <div className="flex flex-col items-center gap-3">
          <p className="text-danger">Laden van relaties mislukt.</p>
          {loadFailed !== '' && <p className="text-sm text-text-secondary">{loadFailed}</p>}
          <button type="button" className="btn-secondary" onClick={() => void load()}>
            Opnieuw proberen
          </button>
        </div>
      </Card>
    );
  }
  return (
    <div className="space-y-6 p-6">
      <PageHeading title="Relaties" subtitle="Beheer klanten en leveranciers">
        <button type="button" className="btn-primary" onClick={() => onEditBusiness(null)}>
          <Plus size={16} aria-hidden="true" />
          Nieuwe Relatie
        </button>
      </PageHeading>

      {!loading && (
        <div className="grid gap-4 md:grid-cols-3">
          <StatCard
            title="Nieuw deze maand"
            value={countOf(newThisMonth(businesses, new Date()), { one: 'Relatie', many: 'Relaties' })}
            icon={<UserPlus size={20} aria-hidden="true" />}
          />
          <StatCard
            title="Actieve Klanten"
            value={countOf(customers, { one: 'Klant', many: 'Klanten' })}
            icon={<CircleCheck size={20} aria-hidden="true" />}
          />
          <StatCard
            title="Totaal Leveranciers"
            value={countOf(suppliers, { one: 'Leverancier', many: 'Leveranciers' })}
            icon={<Truck size={20} aria-hidden="true" />}
          />
        </div>
      )}

      <div className="flex flex-wrap items-center gap-3">
        <ListSearch
          label="Zoeken"
          placeholder="Zoek op naam of KVK..."
          value={search}
          onChange={setSearch}
          minWidth="min-w-[16rem]"
        />
        <div className="inline-flex gap-1" role="group" aria-label="Type">
          {FILTERS.map((f) => (
            <button
              key={f.id}
              type="button"
              aria-pressed={filter === f.id}
              className={filter === f.id ? 'btn-primary !px-4 !py-2' : 'btn-secondary !px-4 !py-2'}
              onClick={() => setFilter(f.id)}
            >
              {f.label}
            </button>
          ))}
        </div>
      </div>

      {failure ?? (
        <ListTable
          layout={LAYOUT}
          loading={loading}
          items={sorted}
          list={list}
          row={(b) => (
            <ListRow key={b.id} onOpen={() => onViewBusiness(b)}>
              <td className="px-4 py-3">
                <span className="inline-flex items-center gap-2 font-medium text-text-primary">
                  <Building2 size={16} aria-hidden="true" className="text-text-muted" />
                  {b.name}
                </span>
              </td>
              <td className="px-4 py-3 text-text-secondary">{b.kvk_number || '-'}</td>
              <td className="px-4 py-3 text-text-secondary">{formatDate(b.created_at)}</td>
              <td className="px-4 py-3">
                <span className="inline-flex gap-1">
                  {b.is_customer && <Badge tone="success">Klant</Badge>}
                  {b.is_supplier && <Badge tone="purple">Leverancier</Badge>}
                </span>
              </td>
              <td className="px-4 py-3">
                {b.is_active ? <Badge tone="success">Actief</Badge> : <Badge tone="neutral">Inactief</Badge>}
              </td>
              <td className="px-4 py-3">
                <span className="inline-flex gap-1">
                  <RowButton title="Bewerken" tone="quietAccent" onClick={() => onEditBusiness(b)}>
                    <Pencil size={16} aria-hidden="true" />
                  </RowButton>
                  <RowDeleteButton tone="quietDanger" onClick={() => void remove(b)} />
                </span>
              </td>
            </ListRow>
          )}
        />
      )}
    </div>
  );
}
