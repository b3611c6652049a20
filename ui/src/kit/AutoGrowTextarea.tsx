// A text area as tall as its text, measured as little as possible.
// Calls no command.
// Widget only: no rules.
import { useLayoutEffect, useRef } from 'react';
import type { FocusEvent, TextareaHTMLAttributes } from 'react';

export type AutoGrowTextareaProps = TextareaHTMLAttributes<HTMLTextAreaElement>;

/**
 * Sets the height to the content's. A text that only grew can only need more
 * room: its height is read once and raised when the text overflows. Only a
 * text that got shorter or changed inside lets the height go back to 'auto'
 * to measure what it needs, which lays out the page twice; in a table of many
 * lines that is the cost of a key.
 */
function fit(element: HTMLTextAreaElement | null, grewOnly = false) {
  if (!element) return;
  if (grewOnly) {
    if (element.scrollHeight > element.clientHeight) element.style.height = `${element.scrollHeight}px`;
    return;
  }
  element.style.height = 'auto';
  element.style.height = `${element.scrollHeight}px`;
}

/**
 * The first fit of every new text area, after the browser's own layout and
 * before its paint: all heights read, then all the raised ones set, so a table
 * of many of them is laid out once more at most, never once per text area. A
 * text area the browser does not lay out yet (a row far below the window, whose
 * cells skip their rendering) is fitted when it is, still before it is seen.
 */
let firstFits: ResizeObserver | null = null;
const unfitted = new Set<HTMLTextAreaElement>();

function stopWaiting(area: HTMLTextAreaElement) {
  firstFits?.unobserve(area);
  unfitted.delete(area);
  // Kept only while some text area waits for its fit.
  if (unfitted.size === 0) {
    firstFits?.disconnect();
    firstFits = null;
  }
}

function fitWhenLaidOut(area: HTMLTextAreaElement): () => void {
  firstFits ??= new ResizeObserver((entries) => {
    const grown: [HTMLTextAreaElement, number][] = [];
    for (const { target } of entries) {
      const laidOut = target as HTMLTextAreaElement;
      if (!unfitted.has(laidOut)) continue;
      const height = laidOut.scrollHeight;
      if (height > laidOut.clientHeight) grown.push([laidOut, height]);
    }
    for (const [laidOut, height] of grown) laidOut.style.height = `${height}px`;
    for (const { target } of entries) stopWaiting(target as HTMLTextAreaElement);
  });
  unfitted.add(area);
  firstFits.observe(area);
  return () => {
    if (unfitted.has(area)) stopWaiting(area);
  };
}

/** A text area whose height follows its content. */
export function AutoGrowTextarea({ onFocus, onInput, value, style, ...rest }: AutoGrowTextareaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const fitted = useRef<string | null>(null);
  const waiting = useRef<(() => void) | null>(null);

  // The text as it is now against the one last fitted: typed on at its end, or changed otherwise.
  useLayoutEffect(() => {
    const text = value === undefined ? null : String(value);
    const before = fitted.current;
    fitted.current = text;
    const element = ref.current;
    if (before === null && element && typeof ResizeObserver === 'function') {
      // A new text area still has its natural height ('auto'): it too can only need more.
      waiting.current = fitWhenLaidOut(element);
      return;
    }
    // A change before the first fit came measures now; the first fit then finds nothing to raise.
    fit(element, before === null || (text !== null && text.length > before.length && text.startsWith(before)));
  }, [value]);

  useLayoutEffect(() => () => waiting.current?.(), []);

  return (
    <textarea
      ref={ref}
      value={value}
      // It is always as tall as its text, so it never scrolls: not being a
      // scroller keeps a table of many of them one layer to draw.
      style={{ overflow: 'hidden', ...style }}
      onFocus={(e: FocusEvent<HTMLTextAreaElement>) => {
        fit(e.currentTarget);
        onFocus?.(e);
      }}
      onInput={(e) => {
        // A controlled text area is fitted when its new value is drawn.
        if (value === undefined) fit(e.currentTarget);
        onInput?.(e);
      }}
      {...rest}
    />
  );
}
