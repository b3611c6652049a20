// A column header that sorts its list, with the direction shown.
// Calls no command.
// Widget only: the sort state is ./useSortedList.ts.
import { ArrowDown, ArrowUp, ChevronDown, ChevronUp } from 'lucide-react';
import type { SortState } from './useSortedList';

const ICONS = {
  arrow: { asc: ArrowUp, desc: ArrowDown },
  chevron: { asc: ChevronUp, desc: ChevronDown },
};

export interface SortHeaderProps<C extends string> {
  column: C;
  label: string;
  sort: SortState<C>;
  onSort: (column: C) => void;
  /** A column of amounts: the text and the arrow keep to the right. */
  right?: boolean;
  /** The cell's padding and width. */
  className: string;
  /** Keeps the label and the arrow on one line. */
  nowrap?: boolean;
  icon?: keyof typeof ICONS;
}

/** A column header that sorts the list on a click and shows which way it is sorted. */
export function SortHeader<C extends string>({
  column,
  label,
  sort,
  onSort,
  right,
  className,
  nowrap,
  icon = 'arrow',
}: SortHeaderProps<C>) {
  const active = column === sort.column;
  const Arrow = ICONS[icon][active ? sort.direction : 'asc'];
  return (
    <th
      className={`${className} font-medium ${right ? 'text-right' : ''}`}
      aria-sort={active ? (sort.direction === 'asc' ? 'ascending' : 'descending') : 'none'}
    >
      <button
        type="button"
        className={`inline-flex items-center gap-1 ${nowrap ? 'whitespace-nowrap' : ''} ${right ? 'flex-row-reverse' : ''}`}
        onClick={() => onSort(column)}
      >
        <span>{label}</span>
        <Arrow
          size={14}
          aria-hidden="true"
          data-sort-arrow={active ? sort.direction : 'inactive'}
          className={active ? '' : 'opacity-30'}
        />
      </button>
    </th>
  );
}
