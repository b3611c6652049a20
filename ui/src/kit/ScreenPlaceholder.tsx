import { ActionBar } from './ActionBar';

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
          <h1 className="text-2xl font-bold text-text-primary">{title}</h1>
        </div>
      </div>
    );
  }
  return (
    <div className="p-6">
      <h1 className="text-2xl font-bold text-text-primary">{title}</h1>
    </div>
  );
}
