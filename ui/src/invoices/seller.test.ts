import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMPANY } from '../api/testing/records';
import { missingSellerText } from './seller';

const complete = { ...COMPANY, address: 'Werkstraat 1', kvk_number: '12345678', vat_number: 'NL1B01', iban: 'NL91' };

interface GoldenCase {
  case: string;
  company: Partial<typeof complete>;
  document: string;
  text: string | null;
}
const golden = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/fixtures/seller_lacks.json'), 'utf8')) as {
  complete: Partial<typeof complete>;
  cases: GoldenCase[];
};

describe('the golden table of what a document lacks of its seller', () => {
  it.each(golden.cases.map((c) => [c.case, c] as const))('%s', (_, c) => {
    expect(missingSellerText({ ...COMPANY, ...golden.complete, ...c.company }, c.document)).toBe(c.text);
  });
});

describe('missingSellerText', () => {
  it.each([
    [
      'a company with its name only',
      { address: '-', kvk_number: null, vat_number: null, iban: null },
      'Op deze factuur ontbreken: adres, KvK-nummer, btw-id en IBAN van uw bedrijf. Vul ze aan bij Instellingen.',
    ],
    ['an empty IBAN', { iban: '' }, 'Op deze factuur ontbreekt het IBAN van uw bedrijf. Vul het aan bij Instellingen.'],
    [
      'the KOR, which asks no VAT id',
      { is_kor: true, vat_number: null, kvk_number: '  ' },
      'Op deze factuur ontbreekt het KvK-nummer van uw bedrijf. Vul het aan bij Instellingen.',
    ],
    ['everything named', {}, null],
  ])('%s', (_, over, text) => {
    expect(missingSellerText({ ...complete, ...over }, 'factuur')).toBe(text);
  });
});
