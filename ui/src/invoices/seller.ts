// What a Dutch invoice must name of its seller, as the core's export notice says it
// (src/pdf/export.cpp): both are held to one golden table, tests/fixtures/seller_lacks.json.
import type { Company } from '../api/company';

// Blank as the core reads it: blanks, tabs, line breaks and dashes only.
const blank = (text: string | null | undefined) => text == null || /^[ \t\n\r-]*$/.test(text);

/**
 * "Op deze factuur ontbreken: adres, KvK-nummer, btw-id en IBAN van uw bedrijf. Vul ze aan bij
 * Instellingen." for the fields the company leaves out (no VAT id is asked under the KOR), or
 * null when none is missing. `document` is the noun: "factuur", "creditnota".
 */
export function missingSellerText(company: Company, document: string): string | null {
  const missing: string[] = [];
  if (blank(company.address)) missing.push('adres');
  if (blank(company.kvk_number)) missing.push('KvK-nummer');
  if (!company.is_kor && blank(company.vat_number)) missing.push('btw-id');
  if (blank(company.iban)) missing.push('IBAN');
  if (missing.length === 0) return null;
  if (missing.length === 1) {
    return `Op deze ${document} ontbreekt het ${missing[0]} van uw bedrijf. Vul het aan bij Instellingen.`;
  }
  const list = `${missing.slice(0, -1).join(', ')} en ${missing[missing.length - 1]}`;
  return `Op deze ${document} ontbreken: ${list} van uw bedrijf. Vul ze aan bij Instellingen.`;
}
