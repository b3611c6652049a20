import { describe, expect, it } from 'vitest';
import { nearestVatRate } from './expenseMath';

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
