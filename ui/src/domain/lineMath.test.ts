import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  documentTotals,
  editorLineOf,
  editorTotals,
  isSavableLine,
  lineAmounts,
  lineToStore,
  roundHalfAwayFromZero,
} from './lineMath';
import type { EditorLine } from './lineMath';

// The table the core's tests read too (tests/fixtures/line_totals.json at the repository root).
interface Golden {
  lines: { case: string; quantity: number; unit_price: number; vat_rate: number; total: number; vat: number }[];
  refused: { case: string; quantity: number | string; unit_price: number; vat_rate: number }[];
  documents: { case: string; lines: [number, number, number][]; subtotal: number; vat_total: number; total: number }[];
}
const golden = JSON.parse(
  readFileSync(resolve(__dirname, '../../../tests/fixtures/line_totals.json'), 'utf8'),
) as Golden;

describe('the golden line table', () => {
  it.each(golden.lines.map((l) => [l.case, l] as const))('%s', (_, l) => {
    expect(lineAmounts(l.quantity, l.unit_price, l.vat_rate)).toEqual({ total: l.total, vat: l.vat });
  });

  it.each(golden.refused.map((l) => [l.case, l] as const))('refused: %s', (_, l) => {
    expect(lineAmounts(Number(l.quantity), l.unit_price, l.vat_rate)).toBeNull();
  });

  it.each(golden.documents.map((d) => [d.case, d] as const))('document: %s', (_, d) => {
    const lines = d.lines.map(([quantity, unit_price, vat_rate]) => ({ quantity, unit_price, vat_rate }));
    expect(documentTotals(lines)).toEqual({ subtotal: d.subtotal, vatTotal: d.vat_total, total: d.total });
  });
});

describe('roundHalfAwayFromZero', () => {
  it.each([
    [2.5, 3],
    [-2.5, -3],
    [-52.5, -53], // Math.round gives −52
    [0.49999999999999994, 0],
    [-0.4, 0], // not −0
    [1.5, 2],
  ])('%d → %d', (value, rounded) => {
    expect(roundHalfAwayFromZero(value)).toBe(rounded);
  });
});

const line = (quantity: number, unit_price: number, vat_rate = 21, description = 'x'): EditorLine => ({
  description,
  quantity,
  unit_price_euros: unit_price,
  vat_rate,
});

describe('editor lines: the price in euros is first made whole cents', () => {
  it.each([
    ['3 × 0,333 is 3 × 33 cents', [line(3, 0.333)], 99, 21],
    ['1,005 is taken as the double it is (100,49… cents)', [line(1, 1.005, 0)], 100, 0],
    ['1,5 × 10,03 at 21 %', [line(1.5, 10.03)], 1505, 316],
    ['VAT is rounded per line, not on the sum', [line(1, 0.5, 9), line(1, 0.5, 9)], 100, 10],
    ['no lines', [], 0, 0],
  ])('%s', (_, lines, subtotal, vatTotal) => {
    expect(editorTotals(lines)).toEqual({ subtotal, vatTotal, total: subtotal + vatTotal });
  });

  it('refuses a price or a sum beyond the exact range', () => {
    expect(editorTotals([line(1, 1e14)])).toBeNull();
    expect(editorTotals([line(1, 9e13, 0), line(1, 9e13, 0)])).toBeNull();
    expect(lineToStore(line(1e300, 1))).toBeNull();
  });

  it('stores what it shows: the cents of the price, and the total from them', () => {
    expect(lineToStore(line(3, 0.333, 21, 'Pennen'))).toEqual({
      description: 'Pennen',
      quantity: 3,
      unit_price: 33,
      vat_rate: 21,
      total: 99,
    });
    const stored = { id: 'l1', description: 'Pennen', quantity: 3, unit_price: 33, vat_rate: 21, total: 99, created_at: null };
    expect(lineToStore(editorLineOf(stored))).toEqual(lineToStore(line(3, 0.333, 21, 'Pennen')));
  });
});

describe('isSavableLine', () => {
  it.each([
    [line(1, 1, 21, 'Papier'), true],
    [line(1, 1, 21, '   '), false],
    [line(0, 1, 21, 'Papier'), false],
    [line(1, 0, 21, 'Papier'), false],
  ])('%o → %s', (l, expected) => {
    expect(isSavableLine(l)).toBe(expected);
  });
});
