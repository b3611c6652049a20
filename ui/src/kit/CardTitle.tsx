// The title line of a card, with an icon and an action on the right.
// Calls no command.
// Widget only: no rules.
import type { ReactNode } from 'react';

export interface CardTitleProps {
  icon?: ReactNode;
  children: ReactNode;
  /** A button at the end of the title line. */
  action?: ReactNode;
}

/** The title of a card, with its icon in the accent colour. */
export function CardTitle({ icon, children, action }: CardTitleProps) {
  const title = (
    <h2 className={`flex items-center gap-2 text-lg font-semibold text-text-primary${action ? '' : ' mb-4'}`}>
      {icon && <span className="text-accent-primary">{icon}</span>}
      {children}
    </h2>
  );
  if (!action) return title;
  return (
    <div className="mb-4 flex items-center justify-between gap-2">
      {title}
      {action}
    </div>
  );
}
