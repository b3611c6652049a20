// A relation keeps its address as one line of text: "street number, postcode place".
// The editor splits it into four fields and joins them again on save.

export interface AddressParts {
  street: string;
  house_number: string;
  postal_code: string;
  city: string;
}

/** Exactly eight digits. */
export const KVK_NUMBER_PATTERN = /^\d{8}$/;
/** Two capitals, then 2 to 12 digits or capitals. */
export const VAT_ID_PATTERN = /^[A-Z]{2}[0-9A-Z]{2,12}$/;

// Some text, white space, and at the end a number with at most one letter behind it.
const STREET_WITH_NUMBER = /^(.+?)\s+(\d+[a-zA-Z]?)$/;
// A Dutch postcode (four digits, at most one blank, two letters) opening the place
// part. The letters must end there, so "1000 Brussel" stays a place name whole
// instead of losing "Br" to the postcode.
const POSTCODE_AND_PLACE = /^(\d{4}\s?[a-zA-Z]{2})(?![a-zA-Z])(.*)$/s;

export function parseAddress(address: string | null | undefined): AddressParts {
  const parts: AddressParts = { street: '', house_number: '', postal_code: '', city: '' };
  if (!address) return parts;
  const comma = address.indexOf(',');
  if (comma < 0) {
    parts.street = address.trim();
    return parts;
  }
  const streetPart = address.slice(0, comma).trim();
  const placePart = address.slice(comma + 1).trim();
  if (placePart.includes(',')) {
    parts.street = address.trim();
    return parts;
  }

  const street = STREET_WITH_NUMBER.exec(streetPart);
  if (street) {
    parts.street = street[1]!.trim();
    parts.house_number = street[2]!;
  } else {
    parts.street = streetPart;
  }

  const place = POSTCODE_AND_PLACE.exec(placePart);
  if (place) {
    parts.postal_code = place[1]!.trim();
    parts.city = place[2]!.trim();
  } else {
    parts.city = placePart;
  }
  return parts;
}

const joinNonEmpty = (pieces: string[], separator: string) =>
  pieces.map((p) => p.trim()).filter((p) => p !== '').join(separator);

/** "street number, postcode place", leaving out empty pieces; "" when all are empty. */
export function formatAddress(parts: AddressParts): string {
  return joinNonEmpty(
    [
      joinNonEmpty([parts.street, parts.house_number], ' '),
      joinNonEmpty([parts.postal_code, parts.city], ' '),
    ],
    ', ',
  );
}

// A line that names no street and number and stands on its own: an
// attention line ("T.a.v. Crediteurenadministratie", "Attn: …") or a PO box
// ("Postbus 123", "Antwoordnummer 45", "P.O. Box 9").
const OWN_LINE = /^(t\.?\s?a\.?\s?v\.?(\s|:|$)|ter attentie|attn\.?(\s|:|$)|attention|postbus\b|antwoordnummer\b|p\.?\s?o\.?\s?box\b|postfach\b)/i;

/**
 * The street lines of a pasted address as the street field and the number
 * take them: lines that stand on their own (OWN_LINE) each a piece of their
 * own, separated by ", ", the others run together as one street; the number
 * is split off the last piece only when that is a street.
 */
function streetOf(lines: readonly string[]): Pick<AddressParts, 'street' | 'house_number'> {
  const pieces: { text: string; own: boolean }[] = [];
  for (const line of lines) {
    const own = OWN_LINE.test(line);
    const last = pieces[pieces.length - 1];
    if (!own && last && !last.own) last.text += ` ${line}`;
    else pieces.push({ text: line, own });
  }
  const last = pieces[pieces.length - 1];
  let house_number = '';
  if (last && !last.own) {
    const street = STREET_WITH_NUMBER.exec(last.text);
    if (street) {
      last.text = street[1]!.trim();
      house_number = street[2]!;
    }
  }
  return { street: pieces.map((p) => p.text).join(', '), house_number };
}

/**
 * An address pasted with its lines ("Keizersgracht 112⏎1015 CX Amsterdam")
 * into the street field, split into the four fields: the line that opens with
 * a postcode gives postcode and place, the lines before it street and number,
 * the lines after it (a country) go with the place. An attention line or a PO
 * box keeps its own place among the street lines, never run together with
 * another. Null for text of one line, which the field takes as typed.
 */
export function splitPastedAddress(text: string): AddressParts | null {
  const lines = text
    .split(/\r\n|\r|\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '');
  if (!/[\r\n]/.test(text.trim()) || lines.length < 2) return null;
  const at = lines.findIndex((l, i) => i > 0 && POSTCODE_AND_PLACE.test(l));
  const placeAt = at > 0 ? at : lines.length - 1;
  const parts: AddressParts = { ...streetOf(lines.slice(0, placeAt)), postal_code: '', city: '' };
  const placeLines = lines.slice(placeAt);
  const place = POSTCODE_AND_PLACE.exec(placeLines[0]!);
  if (place) {
    parts.postal_code = place[1]!.trim();
    parts.city = [place[2]!.trim(), ...placeLines.slice(1)].filter((p) => p !== '').join(', ');
  } else {
    parts.city = placeLines.join(', ');
  }
  return parts;
}
