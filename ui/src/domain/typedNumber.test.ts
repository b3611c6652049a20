import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { FormattingSettings } from '../api/company';
import { setFormattingSettings } from './format';
import { readTypedNumber } from './typedNumber';
import type { NumberKind } from './typedNumber';

// The table of typed texts (tests/fixtures/typed_numbers.json at the repository root).
interface Table {
  formats: Record<string, FormattingSettings>;
  cases: { text: string; kind: NumberKind; format: string; value?: number; problem?: string; summary?: string; case?: string }[];
}
const table = JSON.parse(
  readFileSync(resolve(__dirname, '../../../tests/fixtures/typed_numbers.json'), 'utf8'),
) as Table;

afterEach(() => setFormattingSettings(null));

describe('the typed-number table', () => {
  it.each(table.cases.map((c) => [JSON.stringify(c.text), c.kind, c.format, c] as const))('%s as %s (%s)', (_t, kind, format, c) => {
    const read = readTypedNumber(c.text, kind, table.formats[format]);
    if (c.value !== undefined) expect(read).toEqual({ value: c.value });
    else expect(read).toEqual({ problem: c.problem, summary: c.summary });
  });
});

describe('readTypedNumber without settings', () => {
  it('reads in the settings last set, else the Dutch defaults', () => {
    expect(readTypedNumber('1.500,00', 'price')).toEqual({ value: 1500 });
    setFormattingSettings(table.formats.us!);
    expect(readTypedNumber('1,500.00', 'price')).toEqual({ value: 1500 });
    expect('value' in readTypedNumber('1.500,00', 'price')).toBe(false);
  });
});
