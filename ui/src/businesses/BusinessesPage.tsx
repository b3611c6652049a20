import {
  Building2,
  ChevronDown,
  ChevronUp,
  CircleCheck,
  Pencil,
  Plus,
  Search,
  Truck,
  UserPlus,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { deleteBusiness, getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { askYesNo } from '../kit/ask';
import { Badge } from '../kit/Badge';
import { Card } from '../kit/Card';
import { countOf } from '../kit/counts';
import { formatDate } from '../kit/format';
import { ListPager } from '../kit/list/ListPager';
import { ListRow, RowButton, RowDeleteButton } from '../kit/list/ListTable';
import { useListQuery, usePageOf, useSortedList } from '../kit/list/useSortedList';
import { StatCard } from '../kit/StatCard';
import { matchesFilter, matchesSearch, newThisMonth, sortBusinesses } from './relationList';
import type { SortColumn, TypeFilter } from './relationList';

export interface BusinessesPageProps {
  onEditBusiness: (business: Business | null) => void;
  onViewBusiness: (business: Business) => void;
}

const FILTERS: { id: TypeFilter; label: string }[] = [
  { id: 'all', label: 'Alle' },
  { id: 'customers', label: 'Klanten' },
  { id: 'suppliers', label: 'Leveranciers' },
];

export function BusinessesPage({ onEditBusiness, onViewBusiness }: BusinessesPageProps) {
  const [businesses, setBusinesses] = useState<Business[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const list = useSortedList<SortColumn>('created_at', 'desc');
  const { sort } = list;
  const [search, setSearch] = useListQuery('', list);
  const [filter, setFilter] = useListQuery<TypeFilter>('all', list);

  const load = useCallback(async () => {
    setLoadFailed(false);
    try {
      setBusinesses(await getBusinesses());
    } catch (error) {
      console.error('Failed to load businesses:', error);
      setLoadFailed(true);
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
  const shown = usePageOf(sorted, list, { one: 'relatie', many: 'relaties' });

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

  let body: ReactNode;
  if (loading) {
    body = (
      <Card>
        <p className="text-center text-text-secondary">Laden...</p>
      </Card>
    );
  } else if (loadFailed) {
    body = (
      <Card>
        <div className="flex flex-col items-center gap-3">
          <p className="text-danger">Laden van relaties mislukt.</p>
          <button type="button" className="btn-secondary" onClick={() => void load()}>
            Opnieuw proberen
          </button>
        </div>
      </Card>
    );
  } else if (sorted.length === 0) {
    body = (
      <Card>
        <p className="text-center text-text-secondary">Geen relaties gevonden</p>
      </Card>
    );
  } else {
    const header = (label: string, column?: SortColumn) => {
      if (!column) {
        return (
          <th className="px-4 py-3 text-left text-xs font-semibold uppercase text-text-secondary">{label}</th>
        );
      }
      const current = column === sort.column;
      const Chevron = current && sort.direction === 'desc' ? ChevronDown : ChevronUp;
      return (
        <th
          className="px-4 py-3 text-left text-xs font-semibold uppercase text-text-secondary"
          aria-sort={current ? (sort.direction === 'asc' ? 'ascending' : 'descending') : 'none'}
        >
          <button
            type="button"
            className="inline-flex items-center gap-1 uppercase hover:text-text-primary"
            onClick={() => list.sortBy(column)}
          >
            {label}
            <Chevron size={14} aria-hidden="true" className={current ? '' : 'opacity-30'} />
          </button>
        </th>
      );
    };
    body = (
      <Card className="overflow-hidden !p-0">
        <table className="w-full text-sm">
          <thead className="border-b border-border bg-bg">
            <tr>
              {header('Bedrijf', 'name')}
              {header('KVK', 'kvk_number')}
              {header('Aangemaakt', 'created_at')}
              {header('Type')}
              {header('Status', 'is_active')}
              {header('Acties')}
            </tr>
          </thead>
          <tbody>
            {shown.rows.map((b) => (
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
            ))}
          </tbody>
        </table>
        <ListPager {...shown.pager} />
      </Card>
    );
  }

  return (
    <div className="space-y-6 p-6">
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-text-primary">Relaties</h1>
          <p className="text-sm text-text-secondary">Beheer klanten en leveranciers</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => onEditBusiness(null)}>
          <Plus size={16} aria-hidden="true" />
          Nieuwe Relatie
        </button>
      </div>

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
        <div className="relative min-w-[16rem] flex-1">
          <Search
            size={16}
            aria-hidden="true"
            className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-text-muted"
          />
          <input
            type="text"
            data-search-input=""
            aria-label="Zoeken"
            placeholder="Zoek op naam of KVK..."
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            className="w-full rounded-lg border border-border bg-surface py-2 pl-9 pr-3 text-sm text-text-primary focus:border-accent-primary focus:outline-none"
          />
        </div>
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

      {body}
    </div>
  );
}
