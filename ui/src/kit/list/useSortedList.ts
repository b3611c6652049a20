// The sort, page and query state of a list page, and the slice of one page.
// Calls no command.
// The order of each list is its page's rule (invoices/invoiceList.ts and the like).
import { useEffect, useState } from 'react';
import { countOf } from '../counts';
import type { Noun } from '../counts';
import type { ListPagerProps } from './ListPager';

export type SortDirection = 'asc' | 'desc';

export interface SortState<C extends string> {
  column: C;
  direction: SortDirection;
}

/** The rows a list page shows per page. */
export const PAGE_SIZE = 10;

export interface SortedList<C extends string> {
  sort: SortState<C>;
  /** A click on a column's header: the sorted column turns round, another one sorts ascending; back to page 1. */
  sortBy: (column: C) => void;
  /** The page asked for, from 1; `pageOf` keeps it within the pages there are. */
  page: number;
  setPage: (page: number) => void;
}

/** The sort and page state of a sortable, paged list, starting sorted on `column`. */
export function useSortedList<C extends string>(column: C, direction: SortDirection): SortedList<C> {
  const [sort, setSort] = useState<SortState<C>>({ column, direction });
  const [page, setPage] = useState(1);
  const sortBy = (next: C) => {
    setSort(
      next === sort.column
        ? { column: next, direction: sort.direction === 'asc' ? 'desc' : 'asc' }
        : { column: next, direction: 'asc' },
    );
    setPage(1);
  };
  return { sort, sortBy, page, setPage };
}

/** A search text or filter choice of a list, starting at `initial`; a change shows page 1 again. */
export function useListQuery<V>(initial: V, { setPage }: Pick<SortedList<string>, 'setPage'>): [V, (value: V) => void] {
  const [value, setValue] = useState(initial);
  const change = (next: V) => {
    setValue(next);
    setPage(1);
  };
  return [value, change];
}

export interface ListPage<T> {
  /** The rows on the page shown. */
  rows: T[];
  /** What the pager under the list shows. */
  pager: ListPagerProps;
}

/**
 * The page of `items` the list shows, `noun` naming them in the pager's summary
 * ("Toont 11–20 van 42 facturen"). A page past the last one, after a delete or
 * a narrower search, shows the last page and is moved there. While only the
 * start of a longer list is in, `total` is how long the whole list is: the
 * pager counts and pages that.
 */
export function usePageOf<T>(
  items: readonly T[],
  { page, setPage }: Pick<SortedList<string>, 'page' | 'setPage'>,
  noun: Noun,
  total: number = items.length,
): ListPage<T> {
  const pageCount = Math.ceil(total / PAGE_SIZE);
  useEffect(() => {
    if (pageCount > 0 && page > pageCount) setPage(pageCount);
  }, [page, pageCount, setPage]);
  const current = pageCount > 0 ? Math.min(page, pageCount) : 1;
  const first = (current - 1) * PAGE_SIZE;
  const rows = items.slice(first, first + PAGE_SIZE);
  return {
    rows,
    pager: {
      summary: `Toont ${first + 1}–${first + rows.length} van ${countOf(total, noun)}`,
      page: current,
      pageCount,
      onPage: setPage,
    },
  };
}
