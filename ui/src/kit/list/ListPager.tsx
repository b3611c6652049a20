export interface ListPagerProps {
  /** "Toont 11–20 van 42 …" */
  summary: string;
  /** The page shown, from 1. */
  page: number;
  pageCount: number;
  onPage: (page: number) => void;
}

/** The line under a paged list: what is shown, and the way to the other pages. */
export function ListPager({ summary, page, pageCount, onPage }: ListPagerProps) {
  const button = (current: boolean) => (current ? 'btn-primary' : 'btn-secondary') + ' !px-3 !py-1.5';
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 border-t border-border px-4 py-3 text-sm">
      <span className="text-text-secondary" data-page-summary>
        {summary}
      </span>
      <span className="flex flex-wrap gap-1">
        <button type="button" className={button(false)} disabled={page <= 1} onClick={() => onPage(page - 1)}>
          Vorige
        </button>
        {Array.from({ length: pageCount }, (_, i) => i + 1).map((n) => (
          <button
            key={n}
            type="button"
            aria-current={n === page ? 'page' : undefined}
            className={button(n === page)}
            onClick={() => onPage(n)}
          >
            {n}
          </button>
        ))}
        <button
          type="button"
          className={button(false)}
          disabled={page >= pageCount}
          onClick={() => onPage(page + 1)}
        >
          Volgende
        </button>
      </span>
    </div>
  );
}
