import { describe, expect, it } from 'vitest';
import { quote } from '../api/testing/records';
import { offerteCounts, visibleOffertes } from './offerteList';
import type { Direction, SortColumn, StatusFilter } from './offerteList';

// In the order get_offertes answers: newest date first.
const LIST = [
  quote({ id: 'a', offerte_number: 'OFF-2026-004', subject: 'Logo', offerte_date: '2026-03-04', total: 900 }),
  quote({ id: 'b', offerte_number: 'OFF-2026-003', subject: null, offerte_date: '2026-03-03', total: 10000, status: 'verstuurd', effective_status: 'verlopen' }),
  quote({ id: 'c', offerte_number: 'OFF-2026-002', subject: 'website', offerte_date: '2026-03-03', total: 5000, status: 'verstuurd', effective_status: 'verstuurd' }),
  quote({ id: 'd', offerte_number: 'OFF-2026-001', subject: 'Webshop', offerte_date: '2026-03-01', total: 900, status: 'geaccepteerd', effective_status: 'geaccepteerd', archived_at: '2026-03-05T10:00:00Z' }),
  quote({ id: 'e', offerte_number: 'OFF-2025-009', subject: 'Archief', offerte_date: '2025-12-01', total: 100, status: 'afgewezen', effective_status: 'afgewezen' }),
];

const ids = (search: string, filter: StatusFilter, column: SortColumn = 'offerte_date', direction: Direction = 'desc') =>
  visibleOffertes(LIST, search, filter, column, direction).map((o) => o.id);

describe('the visible quotes', () => {
  it.each([
    ['every quote but the archived one', '', 'all', ['a', 'b', 'c', 'e']],
    ['an expired quote under "verlopen", not under "verstuurd"', '', 'verlopen', ['b']],
    ['only the still valid sent quote under "verstuurd"', '', 'verstuurd', ['c']],
    ['archived quotes of any status only under "archived"', '', 'archived', ['d']],
    ['the search in number or subject, any case, not trimmed', 'WEB', 'all', ['c']],
    ['a search for the number part', '2025', 'all', ['e']],
    ['a search with a blank that no subject has', ' web', 'all', []],
    ['the search inside the archive', 'web', 'archived', ['d']],
  ] as const)('%s', (_name, search, filter, expected) => {
    expect(ids(search, filter)).toEqual(expected);
  });

  it.each([
    // Equal dates keep the order of the answer, in both directions.
    ['offerte_date', 'desc', ['a', 'b', 'c', 'e']],
    ['offerte_date', 'asc', ['e', 'b', 'c', 'a']],
    // Amounts as numbers: 900 before 5000 before 10000.
    ['total', 'asc', ['e', 'a', 'c', 'b']],
    // A missing subject is the empty text, so it comes first.
    ['subject', 'asc', ['b', 'e', 'a', 'c']],
    // The status words themselves, not their labels.
    ['effective_status', 'asc', ['e', 'a', 'b', 'c']],
    ['offerte_number', 'desc', ['a', 'b', 'c', 'e']],
  ] as const)('sorted by %s %s', (column, direction, expected) => {
    expect(ids('', 'all', column, direction)).toEqual(expected);
  });

  it('treats a date that is no date as equal to every other', () => {
    const odd = [quote({ id: 'x', valid_until: 'morgen' }), quote({ id: 'y', valid_until: '2026-01-01' })];
    expect(visibleOffertes(odd, '', 'all', 'valid_until', 'asc').map((o) => o.id)).toEqual(['x', 'y']);
    expect(visibleOffertes(odd, '', 'all', 'valid_until', 'desc').map((o) => o.id)).toEqual(['x', 'y']);
  });
});

describe('the counters', () => {
  it('count every quote that is not archived, and no rejected ones apart', () => {
    expect(offerteCounts(LIST)).toEqual({ total: 4, concept: 1, verstuurd: 1, geaccepteerd: 0, verlopen: 1 });
  });
});
