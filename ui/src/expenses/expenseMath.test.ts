import { describe, expect, it } from 'vitest';
import { computeExpenseTotals, isSavableLine, nearestVatRate } from './expenseMath';
import type { EditorLine } from './expenseMath';

const line = (quantity: number, unit_price: number, vat_rate = 21, description = 'x'): EditorLine => ({
  description,
  quantity,
  unit_price,
  vat_rate,
});

describe('computeExpenseTotals', () => {
  it.each([
    ['3 × 0,333 at 21 % rounds the product once', [line(3, 0.333)], 100, 21],
    ['a half cent of VAT rounds up', [line(1, 0.5, 9)], 50, 5],
    ['1,005 is taken as the double it is', [line(1, 1.005, 0)], 100, 0],
    ['VAT is rounded per line, not on the sum', [line(1, 0.5, 9), line(1, 0.5, 9)], 100, 10],
    ['a large amount stays exact', [line(2, 123456.78)], 24691356, 5185185],
    ['no lines', [], 0, 0],
  ])('%s', (_, lines, subtotal, vatTotal) => {
    expect(computeExpenseTotals(lines)).toEqual({ subtotal, vatTotal, total: subtotal + vatTotal });
  });
});

describe('nearestVatRate', () => {
  it.each([
    [10000, 2100, 21],
    [10000, 0, 0],
    [10000, 1000, 9],
    [10000, 1500, 9], // halfway between 9 and 21: the lower one
    [10000, 450, 0], // halfway between 0 and 9
    [0, 2100, 0],
    [-10000, -2100, 0],
  ])('amount %i with VAT %i gives %i', (amount, vat, rate) => {
    expect(nearestVatRate(amount, vat)).toBe(rate);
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
