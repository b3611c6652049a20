// The heading of every page: title, subtitle, badges, back button and actions.
// Calls no command.
// Widget only: no rules.
import type { ReactNode } from 'react';

export interface PageHeadingProps {
  title: ReactNode;
  /** The line under the title that says what the page is for. */
  subtitle?: ReactNode;
  /** Beside the title: a document's status and the like. */
  badges?: ReactNode;
  /** Left of the title: the way back. */
  back?: ReactNode;
  /** The page's own buttons, at the right. */
  children?: ReactNode;
}

/** A page's title, its line under it, and the page's buttons at the right. */
export function PageHeading({ title, subtitle, badges, back, children }: PageHeadingProps) {
  const h1 = <h1 className="text-2xl font-bold text-text-primary">{title}</h1>;
  let heading = (
    <div>
      {badges === undefined ? (
        h1
      ) : (
        <div className="flex flex-wrap items-center gap-3">
          {h1}
          {badges}
        </div>
      )}
      {subtitle !== undefined && <p className="mt-1 text-text-secondary">{subtitle}</p>}
    </div>
  );
  if (back !== undefined) {
    heading = (
      <div className="flex items-center gap-4">
        {back}
        {heading}
      </div>
    );
  }
  if (children === undefined) return heading;
  return (
    <div className="flex flex-wrap items-start justify-between gap-4">
      {heading}
      {children}
    </div>
  );
}
