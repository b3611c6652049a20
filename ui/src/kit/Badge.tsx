// A small label with a tone and an optional icon (statuses, counts).
// Calls no command.
// Widget only: which status gets which tone is in ./constants.ts.
import type { ReactNode } from 'react';

export type BadgeTone = 'neutral' | 'info' | 'success' | 'warning' | 'danger' | 'purple';

const TONES: Record<BadgeTone, string> = {
  neutral: 'bg-text-muted/15 text-text-secondary',
  info: 'bg-accent-primary/10 text-accent-primary',
  success: 'bg-success/10 text-success',
  warning: 'bg-warning/10 text-warning',
  danger: 'bg-danger/10 text-danger',
  purple: 'bg-purple-100 text-purple-800 dark:bg-purple-900/40 dark:text-purple-300',
};

const SIZES = {
  md: 'text-xs px-2.5 py-0.5',
  sm: 'text-[11px] px-1.5 py-0.5',
} as const;

export interface BadgeProps {
  tone: BadgeTone;
  children?: ReactNode;
  icon?: ReactNode;
  size?: keyof typeof SIZES;
  className?: string;
}

export function Badge({ tone, children, icon, size = 'md', className = '' }: BadgeProps) {
  return (
    <span
      className={`inline-flex items-center gap-1 whitespace-nowrap rounded-full font-medium ${TONES[tone]} ${SIZES[size]} ${className}`.trim()}
    >
      {icon}
      {children}
    </span>
  );
}
