// The colours of the message variants (error, warning, success, information).
// Calls no command.
// Styles only.
import { CircleAlert, CircleCheckBig, Info } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';

export type AlertVariant = 'error' | 'warning' | 'success' | 'info';

export interface VariantStyle {
  /** Tint, border and text colour classes. */
  tint: string;
  border: string;
  text: string;
  icon: LucideIcon;
}

/** Colours and icons shared by toasts and AlertBanner. */
export const VARIANT_STYLES: Record<AlertVariant, VariantStyle> = {
  error: { tint: 'bg-danger/10', border: 'border-danger/30', text: 'text-danger', icon: CircleAlert },
  warning: {
    tint: 'bg-warning/10',
    border: 'border-warning/30',
    text: 'text-warning',
    icon: CircleAlert,
  },
  success: {
    tint: 'bg-success/10',
    border: 'border-success/30',
    text: 'text-success',
    icon: CircleCheckBig,
  },
  info: {
    tint: 'bg-accent-primary/10',
    border: 'border-accent-primary/30',
    text: 'text-accent-primary',
    icon: Info,
  },
};
