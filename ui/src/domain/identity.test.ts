import { describe, expect, it } from 'vitest';
import { IBAN_WARNING, KVK_WARNING, VAT_ID_WARNING, ibanWarning, kvkWarning, vatIdWarning } from './identity';

describe('identity numbers warn, never refuse', () => {
  it.each([
    [kvkWarning, '12345678', null],
    [kvkWarning, ' 1234 5678 ', null],
    [kvkWarning, '', null],
    [kvkWarning, '1234567', KVK_WARNING],
    [kvkWarning, '1234567a', KVK_WARNING],
    [vatIdWarning, 'NL123456789B01', null],
    [vatIdWarning, 'nl 1234.56789b01', VAT_ID_WARNING],
    [vatIdWarning, 'nl123456789b01', null],
    [vatIdWarning, 'NL12345678B01', VAT_ID_WARNING],
    [vatIdWarning, '123456789B01', VAT_ID_WARNING],
    [vatIdWarning, 'BE0123456789', null],
    [ibanWarning, 'NL91ABNA0417164300', null],
    [ibanWarning, 'nl91 abna 0417 1643 00', null],
    [ibanWarning, 'GB82WEST12345698765432', null],
    [ibanWarning, 'NL92ABNA0417164300', IBAN_WARNING],
    [ibanWarning, 'NL91ABNA041716430', IBAN_WARNING],
    [ibanWarning, '', null],
  ])('%o %j → %j', (check, text, warning) => {
    expect(check(text)).toBe(warning);
  });
});
