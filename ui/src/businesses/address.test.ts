import { describe, expect, it } from 'vitest';
import { formatAddress, parseAddress, splitPastedAddress } from './address';

describe('parseAddress', () => {
  it.each([
    ['Keizersgracht 124, 1015 CX Amsterdam', ['Keizersgracht', '124', '1015 CX', 'Amsterdam']],
    ['Dorpsstraat 12a, 1234AB Ons Dorp', ['Dorpsstraat', '12a', '1234AB', 'Ons Dorp']],
    ['Laan van 1940 45, 1234 ab Delft', ['Laan van 1940', '45', '1234 ab', 'Delft']],
    ['  Markt 3 ,  9999 ZZ  ', ['Markt', '3', '9999 ZZ', '']],
    // No comma, or more than one: the whole text is the street.
    ['Postbus 12 Utrecht', ['Postbus 12 Utrecht', '', '', '']],
    ['Hoofdweg 1, 2e verdieping, 1000 AA Amsterdam', ['Hoofdweg 1, 2e verdieping, 1000 AA Amsterdam', '', '', '']],
    // A house number with a range or an addition after a blank keeps the street part whole.
    ['Stationsplein 10-12, 3511 ED Utrecht', ['Stationsplein 10-12', '', '3511 ED', 'Utrecht']],
    ['Kade 7 bis, 1011 AB Amsterdam', ['Kade 7 bis', '', '1011 AB', 'Amsterdam']],
    // A place without a Dutch postcode (a Belgian one) is the place whole.
    ['Grote Markt 1, 1000 Brussel', ['Grote Markt', '1', '', '1000 Brussel']],
    ['Hauptstraße 5, Berlin', ['Hauptstraße', '5', '', 'Berlin']],
    ['', ['', '', '', '']],
  ])('%j', (address, [street, house_number, postal_code, city]) => {
    expect(parseAddress(address)).toEqual({ street, house_number, postal_code, city });
  });

  it('gives empty fields for an absent address', () => {
    expect(parseAddress(null)).toEqual({ street: '', house_number: '', postal_code: '', city: '' });
  });

  it.each([
    'Keizersgracht 124, 1015 CX Amsterdam',
    'Dorpsstraat 12a, 1234AB Ons Dorp',
    'Postbus 12 Utrecht',
    'Hoofdweg 1, 2e verdieping, 1000 AA Amsterdam',
    'Stationsplein 10-12, 3511 ED Utrecht',
    'Grote Markt 1, 1000 Brussel',
  ])('writes %j back unchanged', (address) => {
    expect(formatAddress(parseAddress(address))).toBe(address);
  });
});

describe('formatAddress', () => {
  it.each([
    [['Keizersgracht', '124', '1015 CX', 'Amsterdam'], 'Keizersgracht 124, 1015 CX Amsterdam'],
    [['Keizersgracht', '', '', 'Amsterdam'], 'Keizersgracht, Amsterdam'],
    [['', '', '1015 CX', ''], '1015 CX'],
    [['Keizersgracht', '124', '', ''], 'Keizersgracht 124'],
    [['  ', '', '', ''], ''],
  ])('%j → %j', ([street, house_number, postal_code, city], text) => {
    expect(formatAddress({ street: street!, house_number: house_number!, postal_code: postal_code!, city: city! })).toBe(text);
  });
});

describe('splitPastedAddress', () => {
  it.each([
    ['Keizersgracht 112\n1015 CX Amsterdam', ['Keizersgracht', '112', '1015 CX', 'Amsterdam']],
    ['Keizersgracht 112\r\n1015CX Amsterdam\r\n', ['Keizersgracht', '112', '1015CX', 'Amsterdam']],
    // A country after the place stays with it; an extra street line joins the street.
    ['Keizersgracht 112\n1015 CX Amsterdam\nNederland', ['Keizersgracht', '112', '1015 CX', 'Amsterdam, Nederland']],
    ['Bedrijvenpark\nHal 3 12\n3511 ED Utrecht', ['Bedrijvenpark Hal 3', '12', '3511 ED', 'Utrecht']],
    // No Dutch postcode: the last line is the place.
    ['Grote Markt 1\n1000 Brussel', ['Grote Markt', '1', '', '1000 Brussel']],
    // An attention line and a PO box each stay a line of their own: no number is taken off a PO box.
    ['T.a.v. Crediteurenadministratie\nPostbus 123\n1000 AA Amsterdam', ['T.a.v. Crediteurenadministratie, Postbus 123', '', '1000 AA', 'Amsterdam']],
    ['Postbus 123\n1000 AA Amsterdam', ['Postbus 123', '', '1000 AA', 'Amsterdam']],
    ['t.a.v. de heer Smit\nKeizersgracht 112\n1015 CX Amsterdam', ['t.a.v. de heer Smit, Keizersgracht', '112', '1015 CX', 'Amsterdam']],
    ['Attn: Accounts Payable\nP.O. Box 9\nBedrijvenpark 4\n1000 Brussel', ['Attn: Accounts Payable, P.O. Box 9, Bedrijvenpark', '4', '', '1000 Brussel']],
    ['Antwoordnummer 45\n1000 VB Amsterdam', ['Antwoordnummer 45', '', '1000 VB', 'Amsterdam']],
  ])('%j', (text, [street, house_number, postal_code, city]) => {
    expect(splitPastedAddress(text)).toEqual({ street, house_number, postal_code, city });
  });

  it.each(['Keizersgracht 112', '  Keizersgracht 112\n', ''])('leaves text of one line to the field: %j', (text) => {
    expect(splitPastedAddress(text)).toBeNull();
  });
});
