// A screen that stands in for one not shown (a title and a way back).
// Calls no command.
// Widget only: no rules.
import { ActionBar } from './ActionBar';
import { PageHeading } from './PageHeading';

/**
 * Stands in for a screen that is not built yet: its title, and for a
 * full-window screen the way back.
 */
export function ScreenPlaceholder({ title, onBack }: { title: string; onBack?: () => void }) {
  if (onBack) {
    return (
      <div className="flex h-full flex-col bg-bg">
        <ActionBar actions={[]} onBack={onBack} />
        <div className="p-6">
          <PageHeading title={title} />
        </div>
      </div>
    );
  }
  return (
    <div className="p-6">
      <PageHeading title={title} />
    </div>
  );
}
