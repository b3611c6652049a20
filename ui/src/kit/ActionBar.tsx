// The action bar of an editor: back, then its actions, the rare ones as icons on narrow windows.
// Calls no command.
// Widget only: no rules.
import { ArrowLeft } from 'lucide-react';
import type { ReactNode } from 'react';

export interface ActionBarAction {
  id: string;
  label: string;
  onClick: () => void;
  icon?: ReactNode;
  primary?: boolean;
  variant?: 'success' | 'danger';
  align?: 'right';
  disabled?: boolean;
  disabledReason?: string;
  tooltip?: string;
  loading?: boolean;
  loadingLabel?: string;
  /** A rare action: on windows narrower than 1536 px only its icon shows (its name stays its tooltip and label). */
  compact?: boolean;
}

export interface ActionBarProps {
  actions: ActionBarAction[];
  busy?: boolean;
  onBack?: () => void;
  backLabel?: string;
}

function buttonClass(action: ActionBarAction): string {
  if (action.primary) return 'btn-primary';
  if (action.variant === 'success') return 'btn-secondary text-success';
  if (action.variant === 'danger') return 'btn-secondary text-danger hover:!bg-danger/10';
  return 'btn-secondary';
}

function tooltipOf(action: ActionBarAction): string {
  if (action.disabled) return action.disabledReason ?? action.tooltip ?? action.label;
  return action.tooltip ?? action.label;
}

function ActionButton({ action, busy }: { action: ActionBarAction; busy: boolean }) {
  const disabled = !!action.disabled || !!action.loading || (busy && !action.loading);
  return (
    <button
      type="button"
      className={buttonClass(action)}
      disabled={disabled}
      title={tooltipOf(action)}
      aria-label={action.label}
      data-action-id={action.id}
      onClick={action.onClick}
    >
      {action.icon}
      <span className={action.compact && action.icon && !action.loading ? 'hidden 2xl:inline' : undefined}>
        {action.loading ? (action.loadingLabel ?? '...') : action.label}
      </span>
    </button>
  );
}

/** The toolbar at the top of every editor. */
export function ActionBar({ actions, busy = false, onBack, backLabel = 'Terug' }: ActionBarProps) {
  const left = actions.filter((a) => a.align !== 'right');
  const right = actions.filter((a) => a.align === 'right');
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-border bg-surface px-6 py-2">
      {onBack && (
        <>
          <button
            type="button"
            className="btn-secondary"
            onClick={onBack}
            aria-label={backLabel}
            title={backLabel}
          >
            <ArrowLeft size={16} aria-hidden="true" />
            <span>{backLabel}</span>
          </button>
          <div className="mx-1 h-6 w-px bg-border" aria-hidden="true" />
        </>
      )}
      {left.map((a) => (
        <ActionButton key={a.id} action={a} busy={busy} />
      ))}
      {right.length > 0 && (
        <div className="ml-auto flex flex-wrap items-center gap-2">
          {right.map((a) => (
            <ActionButton key={a.id} action={a} busy={busy} />
          ))}
        </div>
      )}
    </div>
  );
}
