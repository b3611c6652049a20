// A coloured message above a form or list (error, warning, success, information).
// Calls no command.
// Widget only; its colours are ./variants.ts.
import type { ReactNode } from 'react';
import { VARIANT_STYLES } from './variants';
import type { AlertVariant } from './variants';

export interface AlertBannerProps {
  variant: AlertVariant;
  children?: ReactNode;
  onDismiss?: () => void;
  className?: string;
}

export function AlertBanner({ variant, children, onDismiss, className = '' }: AlertBannerProps) {
  const style = VARIANT_STYLES[variant];
  const Icon = style.icon;
  return (
    <div
      role={variant === 'error' ? 'alert' : undefined}
      className={`flex items-start gap-2 rounded-lg border px-4 py-3 text-sm ${style.tint} ${style.border} ${style.text} ${className}`.trim()}
    >
      <Icon size={16} className="mt-0.5 shrink-0" aria-hidden="true" />
      <div className="min-w-0 flex-1">{children}</div>
      {onDismiss && (
        <button
          type="button"
          aria-label="Sluiten"
          onClick={onDismiss}
          className="shrink-0 leading-none opacity-70 hover:opacity-100"
        >
          ×
        </button>
      )}
    </div>
  );
}
