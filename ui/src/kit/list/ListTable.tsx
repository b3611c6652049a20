// The table of every list page: loading, empty and table card, sortable header, rows, pager.
// Calls no command.
// Widget only: the sort and page state is ./useSortedList.ts.
import { Trash2 } from 'lucide-react';
import type { HTMLAttributes, ReactNode, TableHTMLAttributes } from 'react';
import { Card } from '../Card';
import type { Noun } from '../counts';
import { Loading } from '../Loading';
import { ListPager } from './ListPager';
import type { ListPagerProps } from './ListPager';
import { SortHeader } from './SortHeader';
import type { SortHeaderProps } from './SortHeader';
import { usePageOf } from './useSortedList';
import type { SortedList } from './useSortedList';

export interface ListCardProps {
  loading: boolean;
  /** What shows in place of the table when no row passes the search and filter; nothing while there are rows. */
  empty: ReactNode;
  /** The table scrolls sideways in a window too narrow for it. */
  scroll?: boolean;
  pager?: ListPagerProps;
  /** The table. */
  children: ReactNode;
}

/** The card a list stands in: "Laden..." while it loads, the empty text when no row passes, else the table and its pager. */
export function ListCard({ loading, empty, scroll, pager, children }: ListCardProps) {
  if (loading) return <Loading place="card" />;
  if (empty) return <Card className="text-center text-text-secondary">{empty}</Card>;
  return (
    <Card className="!p-0">
      {scroll ? <div className="overflow-x-auto">{children}</div> : children}
      {pager && <ListPager {...pager} />}
    </Card>
  );
}

export interface ListColumn<C extends string> {
  /** What a click on the header sorts by; a column without one has a header that does not sort. */
  id?: C;
  label: string;
  /** A column of amounts. */
  right?: boolean;
  /** The header cell's width, as a Tailwind class. */
  width?: string;
}

type DataAttributes = { [name: `data-${string}`]: string | boolean };

/** What a page's list says of itself: its texts, its columns and how its table looks. */
export interface ListLayout<C extends string> {
  /** What the rows are called in the pager's summary ("facturen"). */
  noun: Noun;
  /** The text shown when no row passes. */
  empty: string;
  /** The columns, in order; the column "Acties" follows them. */
  columns: readonly ListColumn<C>[];
  /** The padding of a header cell. */
  cell: string;
  /** The classes of the header cell "Acties" besides its weight. */
  actions: string;
  /** How the sortable headers show. */
  header?: Pick<SortHeaderProps<C>, 'nowrap' | 'icon'>;
  table: TableHTMLAttributes<HTMLTableElement> & DataAttributes;
  /** The table scrolls sideways in a window too narrow for it. */
  scroll?: boolean;
}

export interface ListTableProps<C extends string, T> {
  layout: ListLayout<C>;
  loading: boolean;
  /** The rows that pass the search and filter, in their sorted order. */
  items: readonly T[];
  list: SortedList<C>;
  /** One row, a `ListRow` with its key. */
  row: (item: T) => ReactNode;
  /**
   * While `items` is only the first page of the list and the rest is still on
   * its way: the number of rows of the whole list, which the pager shows; the
   * table is marked busy until the rest is in.
   */
  total?: number;
  /** The rows shown are those of an earlier search while the current one is answered: dimmed. */
  stale?: boolean;
}

/** A sortable, paged list: its header of sortable columns and "Acties", a page of rows and the pager. */
export function ListTable<C extends string, T>({ layout, loading, items, list, row, total, stale }: ListTableProps<C, T>) {
  const { cell } = layout;
  const shown = usePageOf(items, list, layout.noun, total ?? items.length);
  return (
    <ListCard
      loading={loading}
      empty={(total ?? items.length) === 0 && layout.empty}
      scroll={layout.scroll}
      pager={shown.pager}
    >
      <table {...layout.table} aria-busy={total !== undefined || undefined}>
        <thead>
          <tr className="border-b border-border text-left text-text-secondary">
            {layout.columns.map((col) => {
              const className = col.width ? `${cell} ${col.width}` : cell;
              if (col.id === undefined) {
                return (
                  <th key={col.label} className={`${className} font-medium ${col.right ? 'text-right' : ''}`}>
                    {col.label}
                  </th>
                );
              }
              return (
                <SortHeader
                  key={col.id}
                  column={col.id}
                  label={col.label}
                  right={col.right}
                  sort={list.sort}
                  onSort={list.sortBy}
                  className={className}
                  {...layout.header}
                />
              );
            })}
            <th className={`${layout.actions} font-medium`}>Acties</th>
          </tr>
        </thead>
        <tbody className={stale ? 'opacity-50' : undefined} data-stale={stale || undefined}>
          {shown.rows.map(row)}
        </tbody>
      </table>
    </ListCard>
  );
}

export interface ListRowProps extends HTMLAttributes<HTMLTableRowElement> {
  /** A click anywhere on the row but its buttons opens what it shows. */
  onOpen: () => void;
}

/** A row of a list that opens on a click. */
export function ListRow({ onOpen, ...rest }: ListRowProps) {
  return <tr className="cursor-pointer border-b border-border last:border-0 hover:bg-bg" onClick={onOpen} {...rest} />;
}

/** The colours of a row's button, at rest and under the pointer. */
const TONES = {
  danger: 'text-danger hover:bg-danger/10',
  success: 'text-success hover:bg-success/10',
  plain: 'text-text-secondary hover:bg-bg hover:text-text-primary',
  /** Grey until pointed at. */
  quietAccent: 'text-text-secondary hover:bg-surface hover:text-accent-primary',
  quietDanger: 'text-text-secondary hover:bg-surface hover:text-danger',
};

export interface RowButtonProps {
  title: string;
  tone: keyof typeof TONES;
  onClick: () => void;
  children: ReactNode;
}

/** An icon button in a list's row; its click does not also open the row. */
export function RowButton({ title, tone, onClick, children }: RowButtonProps) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className={`rounded p-1.5 ${TONES[tone]}`}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

/** The delete button of a list's row. */
export function RowDeleteButton({ tone = 'danger', onClick }: Pick<RowButtonProps, 'onClick'> & Partial<Pick<RowButtonProps, 'tone'>>) {
  return (
    <RowButton title="Verwijderen" tone={tone} onClick={onClick}>
      <Trash2 size={16} aria-hidden="true" />
    </RowButton>
  );
}
