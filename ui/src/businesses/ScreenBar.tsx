// The bar on top of the relation and contact screens (title, back, actions) and the small
// buttons and labelled values those screens share. Calls no command.
// Widgets only: no rules.
import { ArrowLeft, SquarePen } from 'lucide-react';
import type { ReactNode } from 'react';

export interface ScreenBarProps {
  title: ReactNode;
  onBack: () => void;
  /** A title that is a name, cut off where the bar is too narrow for it. */
  truncate?: boolean;
  /** The screen's own buttons, at the right. */
  children: ReactNode;
}

/** The bar over a relation or contact screen: "Terug", the screen's title and its buttons. */
export function ScreenBar({ title, onBack, truncate, children }: ScreenBarProps) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 border-b border-border bg-surface px-6 py-3">
      <div className={truncate ? 'flex min-w-0 items-center gap-3' : 'flex items-center gap-3'}>
        <button type="button" className="btn-secondary" onClick={onBack}>
          <ArrowLeft size={16} aria-hidden="true" />
          Terug
        </button>
        <h1 className={truncate ? 'truncate text-xl font-bold text-text-primary' : 'text-xl font-bold text-text-primary'}>
          {title}
        </h1>
      </div>
      {children}
    </div>
  );
}

/** The button that submits an editor's form; "Opslaan..." while it saves. */
export function SaveButton({ form, saving }: { form: string; saving: boolean }) {
  return (
    <button type="submit" form={form} className="btn-primary" disabled={saving}>
      {saving ? 'Opslaan...' : 'Opslaan'}
    </button>
  );
}

/** The button of a detail screen that opens its editor. */
export function EditButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="btn-secondary" onClick={onClick}>
      <SquarePen size={16} aria-hidden="true" />
      Bewerken
    </button>
  );
}

/** A value of a detail screen under its name in small capitals. */
export function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <div className="text-xs font-medium uppercase text-text-secondary">{label}</div>
      <div className="mt-0.5 text-sm text-text-primary">{children}</div>
    </div>
  );
}
