// The one "Laden..." text, in the size of the place it stands in (window, page, card, chart, line).
// index.html holds the window's one as it stands, for the moment before the scripts run.
// Calls no command.
// Widget only: no rules.
import { Card } from './Card';

/** What stands where data are still being read. */
export const LOADING_TEXT = 'Laden...';

/**
 * Where the text stands: over the whole window, as a page's only content, as a
 * card of its own, in the height of a chart, or as a line in a card or a page.
 */
export type LoadingPlace = 'window' | 'page' | 'card' | 'chart' | 'line';

const PLACE_CLASS: Record<Exclude<LoadingPlace, 'card'>, string> = {
  window: 'flex h-full min-h-screen items-center justify-center bg-bg p-6 text-text-secondary',
  page: 'p-6 text-text-secondary',
  chart: 'flex h-[300px] items-center justify-center text-text-secondary',
  line: 'text-sm text-text-secondary',
};

/** "Laden..." while a screen, a list or a part of a page waits for its data. */
export function Loading({ place = 'page' }: { place?: LoadingPlace }) {
  if (place === 'card') return <Card className="text-center text-text-secondary">{LOADING_TEXT}</Card>;
  return <div className={PLACE_CLASS[place]}>{LOADING_TEXT}</div>;
}
