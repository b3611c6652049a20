import { describe, expect, it } from 'vitest';
import { scaleTicks } from './chartScale';

const euros = (v: number) => v * 100;

describe('scaleTicks', () => {
  it.each([
    // The highest month of a busy year: a round step of 40k up to above it.
    { name: 'a year up to € 150.700', values: [euros(52_000), euros(150_700), euros(8_300)], ticks: [0, 40_000, 80_000, 120_000, 160_000] },
    { name: 'an exact round top', values: [euros(2_000)], ticks: [0, 500, 1_000, 1_500, 2_000] },
    { name: 'small amounts', values: [euros(7.5), euros(3)], ticks: [0, 2, 4, 6, 8] },
    // A month whose credit notes exceed its invoices goes below zero.
    { name: 'a negative month', values: [euros(-1_000), euros(3_000)], ticks: [-1_000, 0, 1_000, 2_000, 3_000] },
    { name: 'nothing but zeros', values: [0, 0], ticks: [0, 1, 2, 3, 4] },
  ])('$name', ({ values, ticks }) => {
    expect(scaleTicks(values).map((c) => c / 100)).toEqual(ticks);
  });
});
