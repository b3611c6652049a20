// The shared line editor on its own; its typing rules are exercised through
// the expense editor's tests (expenses/ExpenseEditor.test.tsx).
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatMoney, formatNumber, formatQuantity } from '../../domain/format';
import { linesProblem } from '../../domain/lineMath';
import type { EditorLine } from '../../domain/lineMath';
import { LineItemsEditor } from './LineItemsEditor';
import { lineField } from './testing';

// The number formatting as it is, counted: each row draws its amount and two numbers.
vi.mock('../../domain/format', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../domain/format')>();
  return {
    ...actual,
    formatMoney: vi.fn(actual.formatMoney),
    formatNumber: vi.fn(actual.formatNumber),
    formatQuantity: vi.fn(actual.formatQuantity),
  };
});

afterEach(cleanup);

const LINES: EditorLine[] = [
  { description: 'Uren', quantity: 1.5, unit_price_euros: 10.03, vat_rate: 21 },
  { description: 'Reis', quantity: 1, unit_price_euros: 2.5, vat_rate: 0 },
];
const shownTotals = () =>
  ['subtotal', 'vat', 'total'].map((t) => document.querySelector(`[data-total="${t}"]`)!.textContent);
const lineTotals = () => [...document.querySelectorAll('[data-line-total]')].map((c) => c.textContent);

describe('LineItemsEditor', () => {
  it.each([
    ['net', ['€ 15,05', '€ 2,50'], 'TOTAAL'],
    ['withVat', ['€ 18,21', '€ 2,50'], 'TOTAAL INCL. BTW'],
  ] as const)('shows each line %s and the document totals of the one rule', (lineTotal, expected, heading) => {
    render(
      <LineItemsEditor title="Factuurregels" lines={LINES} onChange={() => {}} descriptionPlaceholder="" lineTotal={lineTotal} />,
    );
    expect(lineTotals()).toEqual(expected);
    // The heading says whether the lines' totals hold their VAT.
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent).filter((t) => t?.startsWith('TOTAAL'))).toEqual([heading]);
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
    expect(onChange).toHaveBeenLastCalledWith([...LINES, { description: '', quantity: 1, unit_price_euros: 0, vat_rate: 21 }]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Regel verwijderen' })[0]!);
    expect(onChange).toHaveBeenLastCalledWith([LINES[1]]);
  });
});

/** The editor with its lines held as an owner holds them. */
function Owned({ start, seen }: { start: EditorLine[]; seen: (lines: EditorLine[]) => void }) {
  const [lines, setLines] = useState(start);
  return (
    <LineItemsEditor
      title="Regels"
      lines={lines}
      onChange={(next) => {
        seen(next);
        setLines(next);
      }}
      descriptionPlaceholder=""
      lineTotal="net"
    />
  );
}

const NEW: EditorLine = { description: 'Uren', quantity: 1, unit_price_euros: 0, vat_rate: 21 };

describe('typing a number with Dutch separators', () => {
  const COMMA = 'Gebruik een komma voor decimalen, bijvoorbeeld 49,95.';
  it.each([
    // A point that groups no three digits is not dropped: the text stays with the hint.
    ['49.95', 'unit_price_euros', null, '49.95', COMMA],
    ['10.03', 'unit_price_euros', null, '10.03', COMMA],
    ['1.5', 'quantity', null, '1.5', COMMA],
    ['1.234', 'unit_price_euros', 1234, '1.234,00', null],
    ['1.234,56', 'unit_price_euros', 1234.56, '1.234,56', null],
    ['1 500,00', 'unit_price_euros', 1500, '1.500,00', null],
    ['€ 85', 'unit_price_euros', 85, '85,00', null],
    ['1,5', 'quantity', 1.5, '1,50', null],
    // A value the books do not take stays as typed, with the reason.
    ['-3', 'quantity', null, '-3', 'Het aantal moet groter dan 0 zijn.'],
    ['0', 'quantity', null, '0', 'Het aantal moet groter dan 0 zijn.'],
    ['-10,00', 'unit_price_euros', null, '-10,00', 'Een prijs kan niet negatief zijn.'],
  ] as const)('%j in %s', (text, field, value, shown, hint) => {
    let last: EditorLine[] = [NEW];
    render(<Owned start={[NEW]} seen={(l) => (last = l)} />);
    const el = screen.getByLabelText(field === 'quantity' ? 'Aantal' : 'Prijs per stuk') as HTMLInputElement;
    fireEvent.focus(el);
    fireEvent.change(el, { target: { value: text } });
    fireEvent.blur(el);
    expect(el.value).toBe(shown);
    const shownHint = document.querySelector(`[data-line-hint="${field === 'quantity' ? 'quantity' : 'unit_price'}"]`);
    expect(shownHint?.textContent ?? null).toBe(hint);
    expect(el.getAttribute('aria-invalid')).toBe(hint ? 'true' : null);
    if (value !== null) expect(last[0]![field]).toBe(value);
    else expect(last[0]![field]).toBe(NEW[field]);
    // The owner cannot save a line whose number was not read.
    expect(linesProblem(last) !== null).toBe(hint !== null);
  });

  it('drops the hint once the text is mended', () => {
    let last: EditorLine[] = [NEW];
    render(<Owned start={[NEW]} seen={(l) => (last = l)} />);
    const el = screen.getByLabelText('Prijs per stuk') as HTMLInputElement;
    for (const text of ['49.95', '49,95']) {
      fireEvent.focus(el);
      fireEvent.change(el, { target: { value: text } });
      fireEvent.blur(el);
    }
    expect(document.querySelector('[data-line-hint]')).toBeNull();
    expect(last[0]).toEqual({ ...NEW, unit_price_euros: 49.95 });
    expect(linesProblem(last)).toBeNull();
  });
});

describe('a line that counts in the totals without a description', () => {
  it.each([
    ['priced, no description', { description: '  ', quantity: 2, unit_price_euros: 10 }, true],
    ['described', { description: 'Werk', quantity: 2, unit_price_euros: 10 }, false],
    ['new and empty', { description: '', quantity: 1, unit_price_euros: 0 }, false],
    ['no quantity', { description: '', quantity: 0, unit_price_euros: 10 }, false],
  ])('%s', (_, over, marked) => {
    const line = { ...NEW, ...over };
    render(<LineItemsEditor title="Regels" lines={[line]} onChange={() => {}} descriptionPlaceholder="" lineTotal="net" />);
    const row = within(document.querySelector('[data-line-index="0"]') as HTMLElement);
    expect(row.queryByText('Vul een omschrijving in of verwijder deze regel.') !== null).toBe(marked);
    expect(linesProblem([line])).toBe(marked ? 'Regel 1 heeft geen omschrijving: vul die in of verwijder de regel.' : null);
  });
});

describe('read-only as text', () => {
  it('shows the values as text, line breaks kept, without fields', () => {
    const lines = [{ ...LINES[0]!, description: 'Uren\nweek 3' }, { ...LINES[1]!, description: '' }];
    render(
      <LineItemsEditor title="Regels" lines={lines} onChange={() => {}} readOnly readOnlyAsText descriptionPlaceholder="" lineTotal="net" />,
    );
    expect(screen.queryAllByRole('textbox')).toHaveLength(0);
    const text = (f: string) => [...document.querySelectorAll(`[data-line-text="${f}"]`)].map((e) => e.textContent);
    expect(text('description')).toEqual(['Uren\nweek 3', '-']);
    expect(text('unit_price')).toEqual(['€ 10,03', '€ 2,50']);
    expect(text('vat_rate')).toEqual(['21%', '0%']);
  });

  it('the description as a growing text area keeps line breaks and selects its text on focus', () => {
    const onChange = vi.fn();
    render(<LineItemsEditor title="Regels" lines={[NEW]} onChange={onChange} multilineDescription descriptionPlaceholder="" lineTotal="net" />);
    const area = screen.getByLabelText('Omschrijving') as HTMLTextAreaElement;
    expect(area.tagName).toBe('TEXTAREA');
    fireEvent.focus(area);
    expect([area.selectionStart, area.selectionEnd]).toEqual([0, 4]);
    fireEvent.change(area, { target: { value: 'Uren\nweek 3' } });
    expect(onChange).toHaveBeenLastCalledWith([{ ...NEW, description: 'Uren\nweek 3' }]);
  });

  it('draws again only the line a key is typed into, however many there are', () => {
    const many: EditorLine[] = Array.from({ length: 40 }, (_, i) => ({
      description: `Regel ${i + 1}`, quantity: 2, unit_price_euros: 12.5, vat_rate: 21,
    }));
    function Owner() {
      const [lines, setLines] = useState(many);
      return (
        <LineItemsEditor title="Regels" lines={lines} onChange={setLines} multilineDescription hideTotals
          descriptionPlaceholder="" lineTotal="net" />
      );
    }
    render(<Owner />);
    const drawn = () =>
      vi.mocked(formatMoney).mock.calls.length +
      vi.mocked(formatNumber).mock.calls.length +
      vi.mocked(formatQuantity).mock.calls.length;
    const clear = () => {
      vi.mocked(formatMoney).mockClear();
      vi.mocked(formatNumber).mockClear();
      vi.mocked(formatQuantity).mockClear();
    };

    clear();
    fireEvent.change(lineField(39, 'Omschrijving'), { target: { value: 'Regel 40, met reis' } });
    expect(lineField(39, 'Omschrijving').value).toBe('Regel 40, met reis');
    expect(drawn()).toBe(3); // the one line: its amount, quantity and price

    clear();
    fireEvent.focus(lineField(0, 'Aantal'));
    fireEvent.change(lineField(0, 'Aantal'), { target: { value: '3' } });
    expect(drawn()).toBeLessThanOrEqual(6);
    fireEvent.blur(lineField(0, 'Aantal'));
    expect(drawn()).toBeLessThanOrEqual(9);
    expect(lineTotals()[0]).toBe('€ 37,50');
    // The other lines kept what they had, the edited one its new text.
    expect(lineTotals()[1]).toBe('€ 25,00');
    expect(lineField(39, 'Omschrijving').value).toBe('Regel 40, met reis');
  });

  it('keeps a long table in order, the rule under every line but the last, as lines are added and removed', () => {
    const many: EditorLine[] = Array.from({ length: 21 }, (_, i) => ({ description: `Regel ${i + 1}`, quantity: 1, unit_price_euros: 10, vat_rate: 21 }));
    function Owner() {
      const [lines, setLines] = useState(many);
      return <LineItemsEditor title="Regels" lines={lines} onChange={setLines} descriptionPlaceholder="" lineTotal="net" />;
    }
    render(<Owner />);
    const rows = () => [...document.querySelectorAll<HTMLTableRowElement>('tbody tr')];
    const shown = () =>
      rows().map((r, i) => {
        expect(r.dataset.lineIndex).toBe(String(i));
        return `${within(r).getByLabelText<HTMLInputElement>('Omschrijving').value}${r.classList.contains('border-b') ? '' : ' (last)'}`;
      });
    const names = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `Regel ${from + i}`);

    expect(shown()).toEqual([...names(1, 20), 'Regel 21 (last)']);
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    expect(shown()).toEqual([...names(1, 21), ' (last)']);
    fireEvent.click(within(rows()[0]!).getByRole('button', { name: 'Regel verwijderen' }));
    expect(shown()).toEqual([...names(2, 21), ' (last)']);
  });
  it('draws every line of a document that arrives with many, in order, then a line added or lines removed at once', () => {
    const line = (n: number): EditorLine => ({ description: `Regel ${n}`, quantity: 1, unit_price_euros: 10, vat_rate: 21 });
    const many = Array.from({ length: 45 }, (_, i) => line(i + 1));
    const table = (lines: EditorLine[]) => (
      <LineItemsEditor title="Regels" lines={lines} onChange={() => {}} descriptionPlaceholder="" lineTotal="net" />
    );
    const shown = () =>
      [...document.querySelectorAll<HTMLTableRowElement>('tbody tr')].map(
        (r) => `${r.dataset.lineIndex} ${within(r).getByLabelText<HTMLInputElement>('Omschrijving').value}`,
      );
    const expected = (lines: EditorLine[]) => lines.map((l, i) => `${i} ${l.description}`);

    // Opened empty, then the stored document's lines arrive.
    const { rerender } = render(table([line(1)]));
    rerender(table(many));
    expect(shown()).toEqual(expected(many));
    expect(lineTotals()).toHaveLength(45);
    rerender(table([...many, line(46)]));
    expect(shown()).toEqual(expected([...many, line(46)]));
    rerender(table(many.slice(0, 3)));
    expect(shown()).toEqual(expected(many.slice(0, 3)));
    // Mounted with many lines at once.
    cleanup();
    render(table(many));
    expect(shown()).toEqual(expected(many));
  });
});
