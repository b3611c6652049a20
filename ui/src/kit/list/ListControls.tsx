// The search field and the filter choice of the list pages.
// Calls no command.
// Widget only: each page decides what a search keeps.
import { Search } from 'lucide-react';

export interface ListSearchProps {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  /** The narrowest the field gets, as a Tailwind class. */
  minWidth: string;
}

/** The search field above a list, with its magnifier. */
export function ListSearch({ label, placeholder, value, onChange, minWidth }: ListSearchProps) {
  return (
    <div className={`relative ${minWidth} flex-1`}>
      <Search
        size={16}
        aria-hidden="true"
        className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-text-muted"
      />
      <input
        type="text"
        data-search-input
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="w-full rounded-lg border border-border bg-surface py-2 pl-9 pr-3 text-sm text-text-primary focus:outline-none focus:ring-2 focus:ring-accent-primary"
      />
    </div>
  );
}

export interface ListFilterProps<V extends string> {
  label: string;
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (value: V) => void;
}

/** The choice beside a list's search that keeps only one kind of row. */
export function ListFilter<V extends string>({ label, value, options, onChange }: ListFilterProps<V>) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value as V)}
      className="rounded-lg border border-border bg-surface px-3 py-2 text-sm text-text-primary"
    >
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
