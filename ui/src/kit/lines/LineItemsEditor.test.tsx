// The shared line editor on its own; its typing rules are exercised through
// the expense editor's tests (expenses/ExpenseEditor.test.tsx).
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LineItemsEditor } from './LineItemsEditor';
import type { EditorLine } from './lineMath';

afterEach(cleanup);

const LINES: EditorLine[] = [
  { description: 'Uren', quantity: 1.5, unit_price: 10.03, vat_rate: 21 },
  { description: 'Reis', quantity: 1, unit_price: 2.5, vat_rate: 0 },
];
const shownTotals = () =>
  ['subtotal', 'vat', 'total'].map((t) => document.querySelector(`[data-total="${t}"]`)!.textContent);
const lineTotals = () => [...document.querySelectorAll('[data-line-total]')].map((c) => c.textContent);

describe('LineItemsEditor', () => {
  it.each([
    ['net', ['€ 15,05', '€ 2,50']],
    ['withVat', ['€ 18,21', '€ 2,50']],
  ] as const)('shows each line %s and the document totals of the one rule', (lineTotal, expected) => {
    render(
      <LineItemsEditor title="Factuurregels" lines={LINES} onChange={() => {}} descriptionPlaceholder="" lineTotal={lineTotal} />,
    );
    expect(lineTotals()).toEqual(expected);
    expect(shownTotals()).toEqual(['€ 17,55', '€ 3,16', '€ 20,71']);
  });

  it('read-only: fields disabled, nothing to add or remove', () => {
    render(
      <LineItemsEditor title="Regels" lines={LINES} onChange={() => {}} readOnly descriptionPlaceholder="" lineTotal="net" />,
    );
    expect(screen.queryByRole('button', { name: 'Regel toevoegen' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Regel verwijderen' })).toBeNull();
    expect(screen.getAllByLabelText('Omschrijving').every((f) => (f as HTMLInputElement).disabled)).toBe(true);
  });

  it('hands the changed lines to its owner', () => {
    const onChange = vi.fn();
    render(<LineItemsEditor title="Regels" lines={LINES} onChange={onChange} descriptionPlaceholder="" lineTotal="net" />);
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    expect(onChange).toHaveBeenLastCalledWith([...LINES, { description: '', quantity: 1, unit_price: 0, vat_rate: 21 }]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Regel verwijderen' })[0]!);
    expect(onChange).toHaveBeenLastCalledWith([LINES[1]]);
  });
});
