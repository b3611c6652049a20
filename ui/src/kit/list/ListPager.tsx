// The pager of a list: a button per page in lines of 100, made as they come near the screen.
// Calls no command.
// Widget only; when a line is near: ./nearScreen.ts.
import { memo, useRef } from 'react';
import { useMadeNearScreen } from './nearScreen';

export interface ListPagerProps {
  /** "Toont 11–20 van 42 …" */
  summary: string;
  /** The page shown, from 1. */
  page: number;
  pageCount: number;
  onPage: (page: number) => void;
}

/**
 * Page buttons per group. A list of 100,000 rows has 10,000 pages. A search
 * that leaves a fraction of them drops whole groups at once and leaves the
 * groups it keeps (that hold neither the old nor the new current page)
 * untouched. Past one group each group is a line of its own that the browser
 * styles and lays out only while it is on screen: taking buttons out of the
 * row makes the browser restyle every button after them, and a search that
 * keeps thousands of pages paid for all of them. A line's buttons are made
 * once it comes near the screen (the current page's line and the first at
 * once): a list of ten years has 2,000 pages, and making and removing their
 * buttons took longer than the rest of its screen.
 */
export const PAGE_GROUP = 100;

const buttonClass = (current: boolean) => (current ? 'btn-primary' : 'btn-secondary') + ' !px-3 !py-1.5';

interface PageGroupProps {
  /** The first page of the group, from 1. */
  first: number;
  /** The last page of the group. */
  last: number;
  /** The page shown when it lies in this group, else 0. */
  current: number;
  /** One of several groups: a line of its own, drawn only while on screen. */
  apart: boolean;
  onPage: (page: number) => void;
}

/** A line of a long pager keeps its last drawn height while off screen. */
const APART_STYLE = { contentVisibility: 'auto', containIntrinsicSize: 'auto 2.25rem' } as const;
/** A line whose buttons are not made yet stands about as tall as a made one. */
const UNMADE_STYLE = { ...APART_STYLE, minHeight: '9rem' } as const;

const PageGroup = memo(function PageGroup({ first, last, current, apart, onPage }: PageGroupProps) {
  const line = useRef<HTMLSpanElement>(null);
  const made = useMadeNearScreen(line, !apart || first === 1 || current > 0);
  const buttons = [];
  for (let n = first; made && n <= last; n++) {
    buttons.push(
      <button
        key={n}
        type="button"
        aria-current={n === current ? 'page' : undefined}
        className={buttonClass(n === current)}
        onClick={() => onPage(n)}
      >
        {n}
      </button>,
    );
  }
  if (!apart) return <span className="contents">{buttons}</span>;
  return (
    <span
      ref={line}
      className="flex w-full flex-wrap gap-1"
      style={made ? APART_STYLE : UNMADE_STYLE}
      data-page-group
    >
      {buttons}
    </span>
  );
});

/** The line under a paged list: what is shown, and the way to the other pages. */
export function ListPager({ summary, page, pageCount, onPage }: ListPagerProps) {
  const groups = [];
  const apart = pageCount > PAGE_GROUP;
  for (let first = 1; first <= pageCount; first += PAGE_GROUP) {
    const last = Math.min(first + PAGE_GROUP - 1, pageCount);
    groups.push(
      <PageGroup
        key={first}
        first={first}
        last={last}
        current={page >= first && page <= last ? page : 0}
        apart={apart}
        onPage={onPage}
      />,
    );
  }
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 border-t border-border px-4 py-3 text-sm">
      <span className="text-text-secondary" data-page-summary>
        {summary}
      </span>
      <span className="flex flex-wrap gap-1">
        <button type="button" className={buttonClass(false)} disabled={page <= 1} onClick={() => onPage(page - 1)}>
          Vorige
        </button>
        {groups}
        <button
          type="button"
          className={buttonClass(false)}
          disabled={page >= pageCount}
          onClick={() => onPage(page + 1)}
        >
          Volgende
        </button>
      </span>
    </div>
  );
}
