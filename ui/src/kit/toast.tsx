// The messages at the bottom-left that go by themselves, with their actions.
// Calls no command.
// Widget only: how long one stays is toastDuration here.
import { X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { VARIANT_STYLES } from './variants';
import type { AlertVariant } from './variants';

export interface ToastAction {
  label: string;
  /** Returning false keeps the toast open. */
  onClick: () => unknown;
}

export interface ToastOptions {
  message: ReactNode;
  variant?: AlertVariant;
  actions?: ToastAction[];
  durationMs?: number;
}

export interface Toast extends ToastOptions {
  id: number;
}

export type ShowToast = (options: ToastOptions) => void;

const ToastContext = createContext<ShowToast | null>(null);

export const TOAST_DURATION_MS = 6_000;
export const TOAST_WITH_ACTIONS_DURATION_MS = 10_000;

export function toastDuration(options: ToastOptions): number {
  if (options.durationMs !== undefined) return options.durationMs;
  return options.actions && options.actions.length > 0
    ? TOAST_WITH_ACTIONS_DURATION_MS
    : TOAST_DURATION_MS;
}

function ToastItem({ toast, onDismiss }: { toast: Toast; onDismiss: (id: number) => void }) {
  const [hovered, setHovered] = useState(false);
  const [running, setRunning] = useState(false);
  const variant = toast.variant ?? 'info';
  const style = VARIANT_STYLES[variant];
  const Icon = style.icon;
  const duration = toastDuration(toast);

  // The timer runs only while the toast is not hovered and no action runs;
  // each start counts the whole duration again.
  useEffect(() => {
    if (hovered || running) return;
    const timer = window.setTimeout(() => onDismiss(toast.id), duration);
    return () => window.clearTimeout(timer);
  }, [hovered, running, duration, toast.id, onDismiss]);

  const runAction = (action: ToastAction) => {
    setRunning(true);
    // A failing action leaves the toast open; its rejection is left to the
    // window's unhandled-rejection hook.
    void (async () => {
      try {
        const result = await action.onClick();
        if (result !== false) onDismiss(toast.id);
      } finally {
        setRunning(false);
      }
    })();
  };

  const background = variant === 'warning' ? style.tint : 'bg-surface';
  return (
    <div
      role={variant === 'error' ? 'alert' : 'status'}
      data-toast-id={toast.id}
      style={{ maxWidth: 'min(28rem, calc(100vw - 2rem))' }}
      className={`pointer-events-auto flex items-start gap-2 rounded-lg border px-4 py-3 text-sm shadow-lg ${background} ${style.border} ${style.text}`}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <Icon size={16} className="mt-0.5 shrink-0" aria-hidden="true" />
      <div className="min-w-0 flex-1">
        <div className="break-words">{toast.message}</div>
        {toast.actions && toast.actions.length > 0 && (
          <div className="mt-2 flex flex-wrap gap-3">
            {toast.actions.map((action, index) => (
              <button
                key={index}
                type="button"
                className="font-bold underline disabled:opacity-60"
                disabled={running}
                onClick={() => runAction(action)}
              >
                {action.label}
              </button>
            ))}
          </div>
        )}
      </div>
      <button
        type="button"
        aria-label="Sluiten"
        className="shrink-0 opacity-70 hover:opacity-100"
        onClick={() => onDismiss(toast.id)}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);

  const showToast = useCallback<ShowToast>((options) => {
    const id = nextId.current++;
    setToasts((list) => [...list, { ...options, id }]);
  }, []);

  const dismiss = useCallback((id: number) => {
    setToasts((list) => list.filter((t) => t.id !== id));
  }, []);

  return (
    <ToastContext.Provider value={showToast}>
      {children}
      <div
        aria-live="polite"
        className="pointer-events-none fixed bottom-16 left-4 z-60 flex flex-col items-start gap-2"
      >
        {toasts.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onDismiss={dismiss} />
        ))}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast(): ShowToast {
  const showToast = useContext(ToastContext);
  if (!showToast) throw new Error('useToast must be used within a ToastProvider');
  return showToast;
}
