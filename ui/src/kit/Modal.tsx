// A dialog over the screen, closed with Esc or its button, the keys kept inside it.
// Calls no command.
// Widget only: which elements Tab visits and how it goes round is ./tabbable.ts's rule.
import { X } from 'lucide-react';
import { useEffect, useId, useRef } from 'react';
import type { ReactNode } from 'react';
import { tabbableElements, wrapTarget } from './tabbable';

export interface ModalProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
}

/**
 * A dialog over a half-transparent backdrop. Escape or a click on the
 * backdrop closes it; focus moves into it when it opens and back to the
 * element that had it when it closes.
 */
export function Modal({ title, onClose, children }: ModalProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const first = panel.current?.querySelector<HTMLElement>(
      'input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled])',
    );
    (first ?? panel.current)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        close.current();
        return;
      }
      // Tab and Shift+Tab go round inside the dialog, never into the page behind it.
      if (e.key === 'Tab' && panel.current) {
        const inside = tabbableElements(panel.current);
        if (inside.length === 0) {
          e.preventDefault();
          panel.current.focus();
          return;
        }
        // From the panel itself or from the page behind, Tab enters at the first control
        // and Shift+Tab at the last.
        const active = document.activeElement;
        const outside = !(active instanceof Node) || !panel.current.contains(active) || active === panel.current;
        const to = wrapTarget(inside, active, e.shiftKey, outside);
        if (to) {
          e.preventDefault();
          to.focus();
        }
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      if (before && before.isConnected) before.focus();
    };
  }, []);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      data-modal-backdrop
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className="w-full max-w-md rounded-xl border border-border bg-surface shadow-xl focus:outline-none"
      >
        <div className="flex items-center justify-between border-b border-border px-5 py-3">
          <h2 id={titleId} className="text-lg font-semibold text-text-primary">
            {title}
          </h2>
          <button
            type="button"
            aria-label="Sluiten"
            title="Sluiten"
            className="rounded p-1 text-text-muted hover:text-text-primary"
            onClick={onClose}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="px-5 py-4">{children}</div>
      </div>
    </div>
  );
}
