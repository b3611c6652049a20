// Checks of the numbers that identify a business: a Dutch KvK number, a Dutch
// VAT identification number and an IBAN. They only warn: foreign and old
// numbers exist, so what the user typed is saved all the same.

const compact = (text: string | null | undefined) => (text ?? '').replace(/\s/g, '').toUpperCase();

export const KVK_WARNING = 'Een Nederlands KvK-nummer heeft 8 cijfers.';
export const VAT_ID_WARNING = 'Een Nederlands btw-nummer is NL, 9 cijfers, B en 2 cijfers (bijv. NL123456789B01).';
export const IBAN_WARNING = 'Dit IBAN klopt niet: controleer het nummer.';

export function kvkWarning(text: string | null | undefined): string | null {
  const t = compact(text);
  return t === '' || /^\d{8}$/.test(t) ? null : KVK_WARNING;
}

/** A number of another country (two other letters first) is not checked. */
export function vatIdWarning(text: string | null | undefined): string | null {
  const t = compact(text);
  if (t === '' || /^NL\d{9}B\d{2}$/.test(t)) return null;
  return /^[A-Z]{2}/.test(t) && !t.startsWith('NL') ? null : VAT_ID_WARNING;
}

/** The IBAN's form and its check digits: the number read with its first four characters last is 1 modulo 97. */
export function ibanWarning(text: string | null | undefined): string | null {
  const t = compact(text);
  if (t === '') return null;
  if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(t)) return IBAN_WARNING;
  const moved = t.slice(4) + t.slice(0, 4);
  let rest = 0;
  for (const ch of moved) {
    const value = ch >= 'A' ? ch.charCodeAt(0) - 55 : Number(ch);
    rest = (rest * (value >= 10 ? 100 : 10) + value) % 97;
  }
  return rest === 1 ? null : IBAN_WARNING;
}
