// The sidebar: the pages in their order, the one on screen marked, and the program's version.
// Calls no command.
// The pages and their order are in ./navigation.ts.
import {
  Building2,
  ChartColumn,
  ClipboardList,
  FileText,
  LayoutDashboard,
  Percent,
  ReceiptEuro,
  Settings,
} from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { APP_NAME, APP_VERSION, NAV_ITEMS } from './navigation';
import type { NavIcon, PageId } from './navigation';

const ICONS: Record<NavIcon, LucideIcon> = {
  'layout-dashboard': LayoutDashboard,
  'building-2': Building2,
  'clipboard-list': ClipboardList,
  'file-text': FileText,
  'receipt-euro': ReceiptEuro,
  percent: Percent,
  'chart-column': ChartColumn,
  settings: Settings,
};

export interface SidebarProps {
  currentPage: PageId;
  onNavigate: (page: PageId) => void;
}

/** The width from which the sidebar shows its labels (Tailwind's `xl`). */
const WIDE = '(min-width: 1280px)';

function isWide(): boolean {
  if (typeof window.matchMedia === 'function') return window.matchMedia(WIDE).matches;
  return window.innerWidth >= 1280;
}

/** Whether the sidebar is wide now, following the window as it is resized. */
function useWideSidebar(): boolean {
  const [wide, setWide] = useState(isWide);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(WIDE);
    const follow = () => setWide(query.matches);
    follow();
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return wide;
}

/**
 * Narrow (icons only) below 1280px, wide with labels from 1280px on. Only the
 * narrow form gives its buttons a tooltip: a label shown in full needs none,
 * and the window's tooltip would cover the next entry.
 */
export function Sidebar({ currentPage, onNavigate }: SidebarProps) {
  const wide = useWideSidebar();
  return (
    <aside className="flex h-full w-14 shrink-0 flex-col border-r border-border bg-surface transition-[width] duration-200 xl:w-64">
      <div className="flex h-16 shrink-0 items-center gap-3 border-b border-border px-3">
        <img src="/logo.png" alt={APP_NAME} className="h-8 w-8 shrink-0" />
        <span className="hidden text-lg font-bold text-accent-primary xl:inline">{APP_NAME}</span>
      </div>
      <nav className="flex flex-1 flex-col gap-1 overflow-y-auto p-2">
        {NAV_ITEMS.map((item) => {
          const Icon = ICONS[item.icon];
          const active = item.id === currentPage;
          return (
            <button
              key={item.id}
              type="button"
              title={wide ? undefined : item.label}
              aria-label={item.label}
              aria-current={active ? 'page' : undefined}
              data-page={item.id}
              onClick={() => onNavigate(item.id)}
              className={`flex items-center gap-3 rounded-lg px-2 py-2 text-sm font-medium transition-colors ${
                active
                  ? 'bg-gradient-to-r from-accent-primary/15 to-accent-primary/5 text-accent-primary'
                  : 'text-text-secondary hover:text-text-primary'
              }`}
            >
              <Icon size={20} className="shrink-0" aria-hidden="true" />
              <span className="hidden truncate xl:inline">{item.label}</span>
            </button>
          );
        })}
      </nav>
      <div className="shrink-0 px-3 py-3 text-xs text-text-muted">
        <span className="hidden xl:inline">Versie </span>
        {APP_VERSION}
      </div>
    </aside>
  );
}
