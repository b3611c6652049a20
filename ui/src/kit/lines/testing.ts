// How the editors' tests work the line table: as a user does, one field at a time.
import { fireEvent, within } from '@testing-library/react';

/** The queries within line `i` of the table. */
export const lineRow = (i: number) => within(document.querySelector(`[data-line-index="${i}"]`) as HTMLElement);

/** The field of line `i` with the label `label`. */
export const lineField = (i: number, label: string) => lineRow(i).getByLabelText(label) as HTMLInputElement;

/** Types into a number field as a user does: focus, text, leave. */
export function typeNumber(i: number, label: string, text: string) {
  const input = lineField(i, label);
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value: text } });
  fireEvent.blur(input);
}

/** Fills line `i`: its description, then quantity and price as typed numbers. */
export function fillLine(
  i: number,
  description: string,
  quantity: string,
  price: string,
  priceLabel = 'Prijs per stuk',
) {
  fireEvent.change(lineField(i, 'Omschrijving'), { target: { value: description } });
  typeNumber(i, 'Aantal', quantity);
  typeNumber(i, priceLabel, price);
}
