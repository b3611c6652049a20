import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ListPager, PAGE_GROUP } from './ListPager';
import { standInForNearScreen } from './nearScreenStandIn';

afterEach(cleanup);

/** The numbered buttons in the order they stand, and the one marked current. */
function numbers() {
  const buttons = screen.getAllByRole('button').filter((b) => /^\d+$/.test(b.textContent ?? ''));
  return {
    shown: buttons.map((b) => Number(b.textContent)),
    current: buttons.filter((b) => b.getAttribute('aria-current') === 'page').map((b) => Number(b.textContent)),
  };
}

const range = (n: number) => Array.from({ length: n }, (_, i) => i + 1);

describe('ListPager', () => {
  it.each([
    ['a short list', 3, 2],
    ['exactly one group', PAGE_GROUP, PAGE_GROUP],
    ['several groups, the current one in the middle of one', PAGE_GROUP * 2 + 37, PAGE_GROUP + 50],
  ])('%s: one button per page in order, the current one marked', (_, pageCount, page) => {
    render(<ListPager summary="Toont" page={page} pageCount={pageCount} onPage={() => {}} />);
    expect(numbers()).toEqual({ shown: range(pageCount), current: [page] });
    expect(screen.getByRole('button', { name: 'Vorige' }).hasAttribute('disabled')).toBe(page <= 1);
    expect(screen.getByRole('button', { name: 'Volgende' }).hasAttribute('disabled')).toBe(page >= pageCount);
    // A short pager stays one row with its neighbours; a long one is drawn a line at a time.
    expect(document.querySelectorAll('[data-page-group]').length).toBe(pageCount > PAGE_GROUP ? Math.ceil(pageCount / PAGE_GROUP) : 0);
  });

  it('follows a narrower and a wider count and a moved page, and every button still goes to its page', () => {
    const onPage = vi.fn();
    const { rerender } = render(<ListPager summary="Toont" page={1} pageCount={1000} onPage={onPage} />);
    rerender(<ListPager summary="Toont" page={1} pageCount={412} onPage={onPage} />);
    expect(numbers()).toEqual({ shown: range(412), current: [1] });
    rerender(<ListPager summary="Toont" page={305} pageCount={412} onPage={onPage} />);
    expect(numbers().current).toEqual([305]);
    rerender(<ListPager summary="Toont" page={2} pageCount={57} onPage={onPage} />);
    expect(numbers()).toEqual({ shown: range(57), current: [2] });
    rerender(<ListPager summary="Toont" page={2} pageCount={250} onPage={onPage} />);
    expect(numbers()).toEqual({ shown: range(250), current: [2] });
    for (const n of [1, 100, 101, 250]) fireEvent.click(screen.getByRole('button', { name: String(n) }));
    fireEvent.click(screen.getByRole('button', { name: 'Volgende' }));
    fireEvent.click(screen.getByRole('button', { name: 'Vorige' }));
    expect(onPage.mock.calls.map(([n]) => n)).toEqual([1, 100, 101, 250, 3, 1]);
  });

  it('makes the buttons of a long list\'s lines as they come near the screen, and the current page\'s at once', () => {
    const { watched, comeNear, restore } = standInForNearScreen();
    try {
      const lines = () => [...document.querySelectorAll('[data-page-group]')];
      const { rerender } = render(<ListPager summary="Toont" page={1} pageCount={2000} onPage={() => {}} />);
      expect(lines().length).toBe(20);
      expect(numbers()).toEqual({ shown: range(PAGE_GROUP), current: [1] });
      comeNear(lines()[4]!);
      expect(numbers().shown).toEqual([...range(PAGE_GROUP), ...range(PAGE_GROUP).map((n) => n + 4 * PAGE_GROUP)]);
      // A page far on (the way "Volgende" goes there) has its line's buttons; they stay when it goes back.
      rerender(<ListPager summary="Toont" page={1150} pageCount={2000} onPage={() => {}} />);
      expect(numbers().current).toEqual([1150]);
      rerender(<ListPager summary="Toont" page={1} pageCount={2000} onPage={() => {}} />);
      expect(numbers().shown.filter((n) => n > 1100 && n <= 1200)).toEqual(range(PAGE_GROUP).map((n) => n + 1100));
      // Every line still comes, in order, and a made line no longer waits.
      for (const line of lines()) if (watched.has(line)) comeNear(line);
      expect(numbers().shown).toEqual(range(2000));
      expect(watched.size).toBe(0);
    } finally {
      restore();
    }
  });
});
