import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BUSY_TEXT, isBusyRefusal, refusalOr } from './refusal';

// The busy sentence as the core answers it (its own test holds the core to the same file).
const golden = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/fixtures/busy_refusal.json'), 'utf8')) as {
  busy: string;
};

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

describe('a busy administration', () => {
  it('is the sentence the core answers, and shown as it stands', () => {
    expect(BUSY_TEXT).toBe(golden.busy);
    expect(refusalOr('Laden mislukt.')(golden.busy)).toBe(golden.busy);
  });

  it.each([
    ["the core's busy answer", golden.busy, true],
    ['another refusal of the core', 'Database niet beschikbaar. Herstart de app.', false],
    ['the sentence with more after it', `${golden.busy} Nog iets.`, false],
    ['the sentence in other letters', golden.busy.toUpperCase(), false],
    ['an error object that says it', new Error(golden.busy), false],
    ['nothing', undefined, false],
  ])('%s', (_, error, busy) => {
    expect(isBusyRefusal(error)).toBe(busy);
  });
});
