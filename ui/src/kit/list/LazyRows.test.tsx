import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LazyRows, ROWS_PER_BODY } from './LazyRows';
import { standInForNearScreen } from './nearScreenStandIn';

afterEach(cleanup);

const range = (n: number, from = 1) => Array.from({ length: n }, (_, i) => i + from);

function Table({ items, onOpen = () => {} }: { items: number[]; onOpen?: (n: number) => void }) {
  return (
    <table>
      <LazyRows
        items={items}
        columns={2}
        row={(n) => (
          <tr key={n} data-row={n} onClick={() => onOpen(n)}>
            <td>{n}</td>
            <td>rij</td>
          </tr>
        )}
      />
    </table>
  );
}

const rows = () => [...document.querySelectorAll('tr[data-row]')].map((tr) => Number(tr.getAttribute('data-row')));
const waiting = () => [...document.querySelectorAll('tbody[data-rows-waiting]')];

describe('LazyRows', () => {
  it('draws every row at once where the browser cannot tell what is on screen', () => {
    render(<Table items={range(120)} />);
    expect(rows()).toEqual(range(120));
    expect(waiting()).toEqual([]);
  });

  it('draws the first body at once and every other as it comes near the screen, in order', () => {
    const { watched, comeNear, restore } = standInForNearScreen();
    try {
      const onOpen = vi.fn();
      const { rerender } = render(<Table items={range(120)} onOpen={onOpen} />);
      expect(rows()).toEqual(range(ROWS_PER_BODY));
      // Each body not drawn yet stands in with one empty row as tall as its rows.
      expect(waiting().map((b) => (b.querySelector('tr') as HTMLElement).style.height)).toEqual(['calc(140rem)', 'calc(56rem)']);
      comeNear(waiting()[1]!);
      expect(rows()).toEqual([...range(ROWS_PER_BODY), ...range(20, 101)]);
      fireEvent.click(screen.getByText('110'));
      expect(onOpen).toHaveBeenCalledWith(110);
      // A narrower list keeps what was drawn; the body still waiting goes on waiting.
      rerender(<Table items={range(70, 1001)} onOpen={onOpen} />);
      expect(rows()).toEqual(range(ROWS_PER_BODY, 1001));
      comeNear(waiting()[0]!);
      expect(rows()).toEqual(range(70, 1001));
      expect(watched.size).toBe(0);
    } finally {
      restore();
    }
  });
});
