import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatPreviewAmount, formatPreviewDate } from './preview';

describe('formatPreviewAmount', () => {
  it.each([
    ['.', ',', '1.234,56'],
    [',', '.', '1,234.56'],
    [' ', ',', '1 234,56'],
    ['', ',', '1234,56'],
    // A separator of more than one character is inserted as it stands.
    ["'", '.', "1'234.56"],
  ])('thousands "%s" and decimal "%s" give %s', (thousands_separator, decimal_separator, shown) => {
    expect(formatPreviewAmount({ thousands_separator, decimal_separator })).toBe(shown);
  });
});

describe('formatPreviewDate', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['DD-MM-YYYY', '31-12-2024'],
    ['MM-DD-YYYY', '12-31-2024'],
    ['YYYY-MM-DD', '2024-12-31'],
    ['DD/MM/YYYY', '31/12/2024'],
    ['MM/DD/YYYY', '12/31/2024'],
    // Only the first of each part is replaced; a "$" in the format stays text.
    ['DD DD $& YYYY', '31 DD $& 2024'],
  ])('%s previews as %s', (date_format, shown) => {
    expect(formatPreviewDate({ date_format })).toBe(shown);
  });

  it('does not depend on today', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2031, 5, 7, 12));
    expect(formatPreviewDate({ date_format: 'DD-MM-YYYY' })).toBe('31-12-2024');
  });
});
