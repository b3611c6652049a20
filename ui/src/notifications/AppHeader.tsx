import { Moon, Sun } from 'lucide-react';
import { useTheme } from '../kit/theme';

export interface AppHeaderProps {
  onOpenInvoiceById: (invoiceId: string) => void;
}

/**
 * The top bar above every page. The reminder bell joins the theme switch here
 * once the due-date reminders are built.
 */
export function AppHeader(_props: AppHeaderProps) {
  const { theme, toggleTheme } = useTheme();
  return (
    <header className="flex h-16 shrink-0 items-center justify-end gap-2 border-b border-border bg-surface px-6">
      <button
        type="button"
        onClick={toggleTheme}
        aria-label="Toggle theme"
        title="Toggle theme"
        data-theme-toggle=""
        className="rounded-lg p-2 text-text-secondary hover:bg-bg hover:text-text-primary"
      >
        {theme === 'dark' ? <Sun size={20} /> : <Moon size={20} />}
      </button>
    </header>
  );
}
