import { useLayoutEffect, useRef } from 'react';
import type { FocusEvent, TextareaHTMLAttributes } from 'react';

export type AutoGrowTextareaProps = TextareaHTMLAttributes<HTMLTextAreaElement>;

/**
 * Sets the height to the content's. A text that only grew can only need more
 * room: its height is read once and raised when the text overflows. Only a
 * text that got shorter or changed inside lets the height go back to 'auto'
 * to measure what it needs, which lays out the page twice; in a table of many
 * lines that is the cost of a key, and at the opening of each line.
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

/** A text area whose height follows its content. */
export function AutoGrowTextarea({ onFocus, onInput, value, style, ...rest }: AutoGrowTextareaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const fitted = useRef<string | null>(null);

  // The text as it is now against the one last fitted: typed on at its end, or changed otherwise.
  useLayoutEffect(() => {
    const text = value === undefined ? null : String(value);
    const before = fitted.current;
    fitted.current = text;
    // A new text area still has its natural height ('auto'): it too can only need more.
    const first = before === null;
    fit(ref.current, first || (text !== null && text.length > before.length && text.startsWith(before)));
  }, [value]);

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
