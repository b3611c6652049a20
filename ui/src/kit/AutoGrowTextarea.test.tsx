// The text area's fit to its text, against a small stand-in for the browser's
// layout: a text of n lines needs 20 px a line and 16 px of padding, and a text
// area is as tall as its set height, else one line.
import { cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutoGrowTextarea } from './AutoGrowTextarea';

const needed = (area: HTMLTextAreaElement) => area.value.split('\n').length * 20 + 16;
const shown = (area: HTMLTextAreaElement) =>
  area.style.height === '' || area.style.height === 'auto' ? 36 : Number.parseFloat(area.style.height);

/** Each read of a needed height, with how many text areas had a height set at that moment. */
let reads: { text: string; heightsSet: number }[] = [];

beforeEach(() => {
  reads = [];
  vi.spyOn(HTMLTextAreaElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLTextAreaElement) {
    reads.push({ text: this.value, heightsSet: document.querySelectorAll('textarea[style*="px"]').length });
    return needed(this);
  });
  vi.spyOn(HTMLTextAreaElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLTextAreaElement) {
    return shown(this);
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** The browser's size reports, delivered when the test says its layout is done. */
function fakeResizeObserver() {
  const observed = new Set<Element>();
  let report: ResizeObserverCallback = () => {};
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: ResizeObserverCallback) {
        report = callback;
      }
      observe(target: Element) {
        observed.add(target);
      }
      unobserve(target: Element) {
        observed.delete(target);
      }
      disconnect() {
        observed.clear();
      }
    },
  );
  return {
    observed,
    laidOut: () =>
      report(
        [...observed].map((target) => ({ target }) as ResizeObserverEntry),
        {} as ResizeObserver,
      ),
  };
}

function Areas({ texts }: { texts: string[] }) {
  const [values, setValues] = useState(texts);
  return values.map((v, i) => (
    <AutoGrowTextarea
      key={i}
      data-testid={`area-${i}`}
      rows={1}
      value={v}
      onChange={(e) => setValues(values.map((old, j) => (j === i ? e.target.value : old)))}
    />
  ));
}

const heights = () => [...document.querySelectorAll('textarea')].map((a) => a.style.height);
const TEXTS = ['Advies', 'Advies\nEde\nmaart', 'Reis\nterug'];

describe('AutoGrowTextarea', () => {
  it('fits new text areas after the layout: every height read before any is set, none read while drawing', () => {
    const browser = fakeResizeObserver();
    render(<Areas texts={TEXTS} />);
    expect(reads).toEqual([]);
    expect(browser.observed.size).toBe(3);

    browser.laidOut();
    expect(heights()).toEqual(['', '76px', '56px']);
    expect(reads.map((r) => r.heightsSet)).toEqual([0, 0, 0]);
    // Fitted once: a later change of size is the typed text's to follow.
    expect(browser.observed.size).toBe(0);
  });

  it('fits at once where the browser reports no sizes', () => {
    vi.stubGlobal('ResizeObserver', undefined);
    render(<Areas texts={TEXTS} />);
    expect(heights()).toEqual(['', '76px', '56px']);
  });

  it('measures a text typed before the first report at once, and grows and shrinks with the typing', () => {
    const browser = fakeResizeObserver();
    const { getByTestId } = render(<Areas texts={['Advies']} />);
    const area = getByTestId('area-0') as HTMLTextAreaElement;
    fireEvent.change(area, { target: { value: 'Advies\nEde' } });
    expect(area.style.height).toBe('56px');
    browser.laidOut();
    expect(area.style.height).toBe('56px');
    fireEvent.change(area, { target: { value: 'Advies' } });
    expect(area.style.height).toBe('36px');
  });

  it('stops waiting for the report of a text area that is gone', () => {
    const browser = fakeResizeObserver();
    const { unmount } = render(<Areas texts={TEXTS} />);
    unmount();
    expect(browser.observed.size).toBe(0);
  });
});
