import { useLayoutEffect, useRef } from 'react';
import type { FocusEvent, TextareaHTMLAttributes } from 'react';

export type AutoGrowTextareaProps = TextareaHTMLAttributes<HTMLTextAreaElement>;

function fit(element: HTMLTextAreaElement | null) {
  if (!element) return;
  element.style.height = 'auto';
  element.style.height = `${element.scrollHeight}px`;
}

/** A text area whose height follows its content. */
export function AutoGrowTextarea({ onFocus, onInput, value, ...rest }: AutoGrowTextareaProps) {
  const ref = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => fit(ref.current), [value]);

  return (
    <textarea
      ref={ref}
      value={value}
      onFocus={(e: FocusEvent<HTMLTextAreaElement>) => {
        fit(e.currentTarget);
        onFocus?.(e);
      }}
      onInput={(e) => {
        fit(e.currentTarget);
        onInput?.(e);
      }}
      {...rest}
    />
  );
}
