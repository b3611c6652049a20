// Table rows in bodies of 50, each drawn once it comes near the screen.
// Calls no command.
// Widget only; when a part is near: ./nearScreen.ts.
import { useRef } from 'react';
import type { ReactNode } from 'react';
import { useMadeNearScreen } from './nearScreen';

/** Rows per body of a long table that is not paged. */
export const ROWS_PER_BODY = 50;

interface LazyRowsProps<T> {
  items: readonly T[];
  row: (item: T) => ReactNode;
  /** The table's number of columns, for the stand-in of a body not made yet. */
  columns: number;
  /** About the height of one row. */
  rowHeight?: string;
}

/**
 * The rows of a long table that shows all of them (no pages), in bodies of
 * ROWS_PER_BODY: the first body's rows are made at once, every other body's
 * once it comes near the screen, with one empty row of about its height
 * standing in until then. Ten years of credit notes (5,000 rows) took seconds
 * to draw; their first screen now costs what fifty rows cost, and every row
 * is there to scroll to.
 */
export function LazyRows<T>({ items, row, columns, rowHeight = '2.8rem' }: LazyRowsProps<T>) {
  const bodies = [];
  for (let at = 0; at < items.length; at += ROWS_PER_BODY) {
    bodies.push(
      <RowsBody
        key={at}
        first={at === 0}
        items={items.slice(at, at + ROWS_PER_BODY)}
        row={row}
        columns={columns}
        rowHeight={rowHeight}
      />,
    );
  }
  return <>{bodies}</>;
}

function RowsBody<T>({
  first,
  items,
  row,
  columns,
  rowHeight,
}: Required<Omit<LazyRowsProps<T>, 'items'>> & { first: boolean; items: readonly T[] }) {
  const body = useRef<HTMLTableSectionElement>(null);
  const made = useMadeNearScreen(body, first);
  if (made) return <tbody ref={body}>{items.map(row)}</tbody>;
  return (
    <tbody ref={body} data-rows-waiting>
      <tr style={{ height: `calc(${items.length} * ${rowHeight})` }} aria-hidden="true">
        <td colSpan={columns} />
      </tr>
    </tbody>
  );
}
