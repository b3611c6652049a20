// A date field whose problem is shown beside it, and the check of a typed date.
// Calls no command.
// What a real day is: ./dates.ts.
import { useId, useState } from 'react';
import type { InputHTMLAttributes } from 'react';
import { parseIsoDate } from '../domain/dates';

export const DATE_MISSING = 'Vul een datum in.';
export const DATE_IMPOSSIBLE = 'Deze datum bestaat niet.';

/** What is wrong with a date field's value ("YYYY-MM-DD"), or null when it is a real day. */
export function dateProblem(value: string | null | undefined): string | null {
  if (!value) return DATE_MISSING;
  return parseIsoDate(value) ? null : DATE_IMPOSSIBLE;
}

/** The reason a document cannot be saved with this date, naming the field, or null. */
export function dateReason(fieldName: string, value: string | null | undefined): string | null {
  return dateProblem(value) === null ? null : `Vul een bestaande ${fieldName} in.`;
}

export interface DateFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  value: string;
  onChange: (value: string) => void;
  /** Where the message goes, for aria-describedby; defaults to one of its own. */
  messageId?: string;
}

/**
 * A date field that says, next to it, when its day does not exist (31-02-2025:
 * the browser then gives an empty value and flags the text as bad input) or
 * when it is empty. The owner refuses to save while dateProblem(value) holds.
 */
export function DateField({ value, onChange, messageId, id, className = '', disabled, ...rest }: DateFieldProps) {
  const [badInput, setBadInput] = useState(false);
  const problem = badInput && !value ? DATE_IMPOSSIBLE : dateProblem(value);
  const own = useId();
  const message = messageId ?? `${id ?? own}-message`;
  const check = (input: HTMLInputElement) => setBadInput(input.validity?.badInput ?? false);
  return (
    <>
      <input
        {...rest}
        id={id}
        type="date"
        disabled={disabled}
        className={`${className} ${problem ? '!border-danger' : ''}`.trim()}
        value={value}
        aria-invalid={problem ? true : undefined}
        aria-describedby={problem ? message : undefined}
        onInput={(e) => check(e.currentTarget)}
        onBlur={(e) => check(e.currentTarget)}
        onChange={(e) => {
          check(e.currentTarget);
          onChange(e.target.value);
        }}
      />
      {problem && (
        <span id={message} className="mt-1 block text-xs font-normal text-danger" data-date-problem>
          {problem}
        </span>
      )}
    </>
  );
}
