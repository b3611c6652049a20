import { List, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { FocusEvent } from 'react';
import type { FormattingSettings } from '../../api/company';
import { formatMoney, formatNumber, parseNumber } from '../format';
import { AMOUNT_TOO_LARGE, editorLineAmounts, editorTotals, newEditorLine } from './lineMath';
import type { EditorLine } from './lineMath';

export interface LineItemsEditorProps {
  /** The card's title ("Uitgaveregels", "Factuurregels", …). */
  title: string;
  lines: EditorLine[];
  onChange: (lines: EditorLine[]) => void;
  /** Every field disabled, no adding or removing. */
  readOnly?: boolean;
  descriptionPlaceholder: string;
  /** What a line's "TOTAAL" shows: its total without VAT, or with its VAT. */
  lineTotal: 'net' | 'withVat';
  settings?: FormattingSettings | undefined;
  /** Without the totals box, for a screen that shows its totals in a card of its own. */
  hideTotals?: boolean;
}

const INPUT =
  'w-full rounded-lg border border-border bg-surface px-3 py-2 text-sm text-text-primary focus:outline-none focus:ring-2 focus:ring-accent-primary disabled:cursor-not-allowed disabled:opacity-60';

type NumberField = 'quantity' | 'unit_price';

interface Typing {
  index: number;
  field: NumberField;
  text: string;
}

/**
 * The lines of a document: description, quantity, unit price, VAT rate and
 * the line's amount, then the totals box. Quantity and price are typed in the
 * company's number format and read when the field is left; an empty, invalid
 * or negative text counts as 0. At least one line always remains.
 */
export function LineItemsEditor({
  title,
  lines,
  onChange,
  readOnly = false,
  descriptionPlaceholder,
  lineTotal,
  settings,
  hideTotals = false,
}: LineItemsEditorProps) {
  const [typing, setTyping] = useState<Typing | null>(null);

  const updateLine = (index: number, change: Partial<EditorLine>) =>
    onChange(lines.map((l, i) => (i === index ? { ...l, ...change } : l)));

  const shownNumber = (index: number, field: NumberField, value: number) => {
    if (typing && typing.index === index && typing.field === field) return typing.text;
    return value === 0 ? '' : formatNumber(value, 2, settings);
  };

  const startTyping = (index: number, field: NumberField, value: number, e: FocusEvent<HTMLInputElement>) => {
    setTyping({ index, field, text: shownNumber(index, field, value) });
    e.target.select();
  };

  const commitTyping = (index: number, field: NumberField) => {
    if (!typing || typing.index !== index || typing.field !== field) return;
    const text = typing.text.trim();
    let value = text === '' ? 0 : parseNumber(text, settings);
    if (!Number.isFinite(value) || value < 0) value = 0;
    updateLine(index, { [field]: value });
    setTyping(null);
  };

  const shownAmount = (line: EditorLine) => {
    const amounts = editorLineAmounts(line);
    if (amounts === null) return '–';
    return formatMoney(lineTotal === 'net' ? amounts.total : amounts.total + amounts.vat, settings);
  };

  const totals = editorTotals(lines);

  return (
    <>
      <div className="mb-4 flex items-center justify-between">
        <h2 className="flex items-center gap-2 text-lg font-semibold text-text-primary">
          <List size={18} aria-hidden="true" />
          {title}
        </h2>
        {!readOnly && (
          <button
            type="button"
            className="btn-secondary !px-3 !py-1.5"
            onClick={() => onChange([...lines, newEditorLine()])}
          >
            <Plus size={16} aria-hidden="true" />
            <span>Regel toevoegen</span>
          </button>
        )}
      </div>
      <div className="overflow-x-auto">
        <table className="w-full text-sm">
          <thead>
            <tr className="border-b border-border text-left text-xs text-text-secondary">
              <th className="px-2 py-2 font-medium">OMSCHRIJVING</th>
              <th className="px-2 py-2 text-right font-medium">AANTAL</th>
              <th className="px-2 py-2 text-right font-medium">PRIJS PER STUK</th>
              <th className="px-2 py-2 font-medium">BTW</th>
              <th className="px-2 py-2 text-right font-medium">TOTAAL</th>
              <th className="px-2 py-2" />
            </tr>
          </thead>
          <tbody>
            {lines.map((line, index) => (
              <tr key={index} data-line-index={index} className="border-b border-border last:border-0">
                <td className="px-2 py-2">
                  <input
                    className={INPUT}
                    aria-label="Omschrijving"
                    placeholder={descriptionPlaceholder}
                    value={line.description}
                    disabled={readOnly}
                    onChange={(e) => updateLine(index, { description: e.target.value })}
                  />
                </td>
                {(['quantity', 'unit_price'] as const).map((field) => (
                  <td key={field} className="w-32 px-2 py-2">
                    <input
                      className={`${INPUT} text-right`}
                      inputMode="decimal"
                      aria-label={field === 'quantity' ? 'Aantal' : 'Prijs per stuk'}
                      placeholder="0"
                      value={shownNumber(index, field, line[field])}
                      disabled={readOnly}
                      onFocus={(e) => startTyping(index, field, line[field], e)}
                      onChange={(e) => setTyping({ index, field, text: e.target.value })}
                      onBlur={() => commitTyping(index, field)}
                    />
                  </td>
                ))}
                <td className="w-24 px-2 py-2">
                  <select
                    className={INPUT}
                    aria-label="BTW"
                    value={String(line.vat_rate)}
                    disabled={readOnly}
                    onChange={(e) => updateLine(index, { vat_rate: Number(e.target.value) })}
                  >
                    <option value="21">21%</option>
                    <option value="9">9%</option>
                    <option value="0">0%</option>
                  </select>
                </td>
                <td className="whitespace-nowrap px-2 py-2 text-right" data-line-total>
                  {shownAmount(line)}
                </td>
                <td className="w-10 px-2 py-2">
                  {!readOnly && lines.length > 1 && (
                    <button
                      type="button"
                      title="Regel verwijderen"
                      aria-label="Regel verwijderen"
                      className="rounded p-1.5 text-danger hover:bg-danger/10"
                      onClick={() => onChange(lines.filter((_, i) => i !== index))}
                    >
                      <Trash2 size={16} aria-hidden="true" />
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {!hideTotals && (
        <div className="mt-4 flex justify-end">
          <dl className="w-64 space-y-1 rounded-lg bg-bg p-4 text-sm" data-totals>
            {totals === null ? (
              <p className="text-danger" role="alert">
                {AMOUNT_TOO_LARGE}
              </p>
            ) : (
              <>
                <div className="flex justify-between">
                  <dt>Subtotaal:</dt>
                  <dd data-total="subtotal">{formatMoney(totals.subtotal, settings)}</dd>
                </div>
                <div className="flex justify-between">
                  <dt>BTW:</dt>
                  <dd data-total="vat">{formatMoney(totals.vatTotal, settings)}</dd>
                </div>
                <div className="flex justify-between border-t border-border pt-1 font-bold">
                  <dt>Totaal:</dt>
                  <dd data-total="total">{formatMoney(totals.total, settings)}</dd>
                </div>
              </>
          )}
        </dl>
      </div>
      )}
    </>
  );
}
