import { describe, expect, it } from 'vitest';
import { refusalOr } from './refusal';

describe('refusalOr', () => {
  it.each([
    ['the core refuses with a text', 'Alleen concept-offertes kunnen worden verwijderd.', 'Alleen concept-offertes kunnen worden verwijderd.'],
    ['an empty text', '', 'Verwijderen mislukt.'],
    ['a text of spaces', '  \n', 'Verwijderen mislukt.'],
    ["a runtime's own error", new Error('Failed to fetch'), 'Verwijderen mislukt.'],
    ['an object with a message', { message: 'database is locked' }, 'Verwijderen mislukt.'],
    ['nothing', undefined, 'Verwijderen mislukt.'],
  ])('%s', (_, error, shown) => {
    expect(refusalOr('Verwijderen mislukt.')(error)).toBe(shown);
  });
});
