// The top bar above every page: the reminder bell with its panel of invoices
// that fall due or are overdue (the first hundred, earliest due date first,
// and how many more there are), and the theme switch. The bell keeps its own
// read marks in web storage, pruned to the invoices it lists.
import { Bell, CheckCheck, Moon, RefreshCw, Sun } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  getFirstInvoiceNotifications,
  getFirstInvoiceNotificationsAtStart,
  getInvoiceNotifications,
} from '../api/notifications';
import type { InvoiceNotification } from '../api/notifications';
import { formatDate, formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { Badge } from '../kit/Badge';
import { Card } from '../kit/Card';
import { useTheme } from '../kit/theme';
import { BELL_LIMIT, DAYS_BEFORE_DUE, SEEN_KEY, notificationLabel, readMomentMap, writeMomentMap } from './reminders';
import type { MomentMap } from './reminders';

/** How often the bell looks again while it is shown. */
export const BELL_REFRESH_MS = 900_000;

/** Overdue ones first, then by due date (the calendar date of the stored text). */
function forDisplay(list: InvoiceNotification[]): InvoiceNotification[] {
  const day = (n: InvoiceNotification) => n.due_date.slice(0, 10);
  return [...list].sort((a, b) => {
    if (a.is_overdue !== b.is_overdue) return a.is_overdue ? -1 : 1;
    return day(a) < day(b) ? -1 : day(a) > day(b) ? 1 : 0;
  });
}

function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

export interface AppHeaderProps {
  onOpenInvoiceById: (invoiceId: string) => void;
}

export function AppHeader({ onOpenInvoiceById }: AppHeaderProps) {
  const { theme, toggleTheme } = useTheme();
  const [open, setOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const [list, setList] = useState<InvoiceNotification[]>([]);
  // How many the whole list holds; the bell lists the first of them.
  const [total, setTotal] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [seen, setSeen] = useState<MomentMap>(() => readMomentMap(SEEN_KEY));
  const area = useRef<HTMLDivElement>(null);
  // Only the answer of the latest load is shown: a slow quiet load never
  // replaces what a later one found.
  const latest = useRef(0);
  const shown = useRef(true);

  // The first load shares its answer with the reminders' first check.
  const load = useCallback(async (quiet: boolean, first = false) => {
    const ticket = ++latest.current;
    if (!quiet) setLoading(true);
    setError(null);
    try {
      const answer = await (first ? getFirstInvoiceNotificationsAtStart : getFirstInvoiceNotifications)(
        BELL_LIMIT,
        DAYS_BEFORE_DUE,
      );
      if (shown.current && ticket === latest.current) {
        setList(forDisplay(answer.notifications));
        setTotal(Math.max(answer.total, answer.notifications.length));
      }
    } catch (err) {
      console.error('Failed to load invoice notifications:', err);
      if (shown.current && ticket === latest.current) setError('Kon notificaties niet laden');
    } finally {
      if (shown.current && ticket === latest.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    void load(true, true);
    const timer = setInterval(() => void load(true), BELL_REFRESH_MS);
    return () => {
      shown.current = false;
      clearInterval(timer);
    };
  }, [load]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    const onPress = (event: MouseEvent) => {
      if (area.current && !area.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open]);

  // Marks are kept for the invoices the bell knows are still reminders: the
  // listed ones, and, while the list holds more than the bell shows, those
  // beyond it that "Alles gelezen" marked (their ids are known only then).
  const saveSeen = (next: MomentMap, reminders: ReadonlySet<string> | null = null) => {
    const listed = new Set(list.map((n) => n.invoice_id));
    const beyond = total > list.length;
    const kept: MomentMap = {};
    for (const [id, moment] of Object.entries(next)) {
      if (reminders ? reminders.has(id) : listed.has(id) || beyond) kept[id] = moment;
    }
    setSeen(kept);
    writeMomentMap(SEEN_KEY, kept);
  };

  const listedIds = new Set(list.map((n) => n.invoice_id));
  const unreadListed = list.filter((n) => seen[n.invoice_id] === undefined).length;
  // Those beyond the listed few are unread unless "Alles gelezen" marked them.
  const markedBeyond = total > list.length ? Object.keys(seen).filter((id) => !listedIds.has(id)).length : 0;
  const unread = unreadListed + Math.max(total - list.length - markedBeyond, 0);

  const toggle = () => {
    if (!open) void load(false);
    setOpen(!open);
  };

  const markAllRead = async () => {
    const now = Date.now();
    const next: MomentMap = { ...seen };
    for (const n of list) next[n.invoice_id] = now;
    if (total <= list.length) {
      saveSeen(next);
      return;
    }
    // More than the bell shows: the whole list once, so every reminder is marked.
    try {
      const all = await getInvoiceNotifications(DAYS_BEFORE_DUE);
      for (const n of all) next[n.invoice_id] = now;
      saveSeen(next, new Set([...all.map((n) => n.invoice_id), ...listedIds]));
    } catch (err) {
      console.error('Failed to load invoice notifications:', err);
      saveSeen(next);
      setError('Kon notificaties niet laden');
    }
  };

  const openInvoice = (n: InvoiceNotification) => {
    saveSeen({ ...seen, [n.invoice_id]: Date.now() });
    setOpen(false);
    onOpenInvoiceById(n.invoice_id);
  };

  return (
    <header className="flex h-16 shrink-0 items-center justify-end gap-2 border-b border-border bg-surface px-6">
      <div ref={area} className="relative">
        <button
          type="button"
          onClick={toggle}
          aria-label={unread > 0 ? `Notificaties (${unread} ongelezen)` : 'Notificaties'}
          aria-expanded={open}
          title="Notificaties"
          className="relative rounded-lg p-2 text-text-secondary hover:bg-bg hover:text-text-primary"
        >
          <Bell size={20} aria-hidden />
          {unread > 0 && (
            <span
              data-unread-badge=""
              className="absolute -right-0.5 -top-0.5 min-w-[18px] rounded-full bg-danger px-1 text-center text-[10px] font-semibold leading-[18px] text-on-accent"
            >
              {badgeText(unread)}
            </span>
          )}
        </button>
        {open && (
          <Card
            role="dialog"
            aria-label="Notificaties"
            className="absolute right-0 top-full z-40 mt-2 w-[420px] max-w-[90vw] !p-4 shadow-lg"
          >
            <div className="mb-3 flex items-start justify-between gap-3">
              <div>
                <h2 className="font-semibold text-text-primary">Notificaties</h2>
                <p className="text-xs text-text-secondary">Openstaande facturen die vervallen of verlopen zijn</p>
              </div>
              <div className="flex shrink-0 gap-1">
                <button
                  type="button"
                  onClick={() => void load(false)}
                  className="inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs text-text-secondary hover:bg-bg hover:text-text-primary"
                >
                  <RefreshCw size={14} aria-hidden />
                  Ververs
                </button>
                <button
                  type="button"
                  onClick={() => void markAllRead()}
                  disabled={unread === 0}
                  className="inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs text-text-secondary hover:bg-bg hover:text-text-primary disabled:opacity-50"
                >
                  <CheckCheck size={14} aria-hidden />
                  Alles gelezen
                </button>
              </div>
            </div>
            {error && (
              <AlertBanner variant="error" onDismiss={() => setError(null)} className="mb-3">
                {error}
              </AlertBanner>
            )}
            {loading ? (
              <p className="py-6 text-center text-sm text-text-secondary">Laden…</p>
            ) : list.length === 0 ? (
              <p className="py-6 text-center text-sm text-text-secondary">Geen meldingen 🎉</p>
            ) : (
              <ul className="max-h-[360px] space-y-1 overflow-y-auto">
                {list.map((n) => {
                  const isNew = seen[n.invoice_id] === undefined;
                  const status = notificationLabel(n);
                  return (
                    <li key={n.invoice_id}>
                      <button
                        type="button"
                        onClick={() => openInvoice(n)}
                        data-unread={isNew ? '' : undefined}
                        className={`flex w-full items-center justify-between gap-3 rounded-lg px-3 py-2 text-left hover:bg-bg ${
                          isNew ? 'bg-accent-primary/5' : ''
                        }`}
                      >
                        <span className="min-w-0">
                          <span className="flex items-center gap-2 text-sm font-medium text-text-primary">
                            Factuur {n.invoice_number}
                            {isNew && (
                              <Badge tone="info" size="sm">
                                Nieuw
                              </Badge>
                            )}
                          </span>
                          <span className="mt-0.5 flex items-center gap-2 text-xs text-text-secondary">
                            <Badge tone={status.tone} size="sm">
                              {status.label}
                            </Badge>
                            Vervaldatum: {formatDate(n.due_date)}
                          </span>
                        </span>
                        <span className="shrink-0 text-sm font-semibold text-text-primary">
                          {formatMoney(n.amount)}
                        </span>
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
            {!loading && total > list.length && (
              <p data-more-reminders="" className="mt-2 text-center text-xs text-text-secondary">
                … en nog {total - list.length} meer
              </p>
            )}
          </Card>
        )}
      </div>
      <button
        type="button"
        onClick={toggleTheme}
        aria-label="Thema wisselen"
        title="Thema wisselen"
        data-theme-toggle=""
        className="rounded-lg p-2 text-text-secondary hover:bg-bg hover:text-text-primary"
      >
        {theme === 'dark' ? <Sun size={20} /> : <Moon size={20} />}
      </button>
    </header>
  );
}
