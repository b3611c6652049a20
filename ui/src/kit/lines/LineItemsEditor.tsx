import { List, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { FocusEvent } from 'react';
import type { FormattingSettings } from '../../api/company';
import { AutoGrowTextarea } from '../AutoGrowTextarea';
import { INPUT } from '../Field';
import { formatMoney, formatNumber } from '../format';
import { readTypedNumber } from '../typedNumber';
import { AMOUNT_TOO_LARGE, centsOfEuros, editorLineAmounts, editorTotals, korRateWarning, lacksDescription, newEditorLine, newLineRate } from './lineMath';
import type { EditorLine } from './lineMath';

/** The column headings and field names of the line table. */
export interface LineColumns {
  description: string;
  quantity: string;
  unitPrice: string;
  vat: string;
  total: string;
}

/** The headings of the invoice, credit-note and expense tables. */
export const DOCUMENT_COLUMNS: LineColumns = {
  description: 'OMSCHRIJVING',
  quantity: 'AANTAL',
  unitPrice: 'PRIJS PER STUK',
  vat: 'BTW',
  total: 'TOTAAL',
};

/** The headings of the quote's table. */
export const QUOTE_COLUMNS: LineColumns = {
  description: 'Omschrijving',
  quantity: 'Aantal',
  unitPrice: 'Prijs (€)',
  vat: 'BTW %',
  total: 'Totaal',
};

/** Said after the total's heading where a line's total includes its VAT (the expense lines). */
const WITH_VAT = 'INCL. BTW';

export const NEEDS_DESCRIPTION = 'Vul een omschrijving in of verwijder deze regel.';

export interface LineItemsEditorProps {
  /** The card's title ("Uitgaveregels", "Factuurregels", …). */
  title: string;
  lines: EditorLine[];
  onChange: (lines: EditorLine[]) => void;
  /** No editing, no adding or removing. */
  readOnly?: boolean;
  /** Read-only lines shown as text ("€ 10,03", "21%") instead of disabled fields. */
  readOnlyAsText?: boolean;
  descriptionPlaceholder: string;
  /** The description as a text area that grows with its content and keeps line breaks. */
  multilineDescription?: boolean;
  /** What a line's "TOTAAL" shows: its total without VAT, or with its VAT. */
  lineTotal: 'net' | 'withVat';
  settings?: FormattingSettings | undefined;
  /** Without the totals box, for a screen that shows its totals in a card of its own. */
  hideTotals?: boolean;
  columns?: LineColumns;
  /** A quantity or price of 0 shown as "0,00" rather than left empty. */
  showZero?: boolean;
  /** The company is under the small-business scheme: new lines at 0 %, another rate marked. */
  kor?: boolean;
}

const INVALID = '!border-danger';

type NumberField = 'quantity' | 'unit_price';

interface Typing {
  index: number;
  field: NumberField;
  text: string;
}

/**
 * The lines of a document: description, quantity, unit price, VAT rate and
 * the line's amount, then the totals box. Quantity and price are typed in the
 * company's number format and read when the field is left (readTypedNumber);
 * a text that cannot be read, a negative price or a quantity that is not above
 * 0 stays in its field with the reason beside it, and the line cannot be
 * saved until it is mended. A line that
 * counts in the totals without a description is marked. At least one line
 * always remains.
 */
export function LineItemsEditor({
  title,
  lines,
  onChange,
  readOnly = false,
  readOnlyAsText = false,
  descriptionPlaceholder,
  multilineDescription = false,
  lineTotal,
  settings,
  hideTotals = false,
  columns = DOCUMENT_COLUMNS,
  showZero = false,
  kor = false,
}: LineItemsEditorProps) {
  const [typing, setTyping] = useState<Typing | null>(null);
  const asText = readOnly && readOnlyAsText;

  const updateLine = (index: number, change: Partial<EditorLine>) =>
    onChange(lines.map((l, i) => (i === index ? { ...l, ...change } : l)));

  const shownNumber = (index: number, field: NumberField) => {
    if (typing && typing.index === index && typing.field === field) return typing.text;
    const line = lines[index]!;
    const kept = line.typed?.[field];
    if (kept !== undefined) return kept;
    const value = line[field];
    return value === 0 && !showZero ? '' : formatNumber(value, 2, settings);
  };

  const startTyping = (index: number, field: NumberField, e: FocusEvent<HTMLInputElement>) => {
    setTyping({ index, field, text: shownNumber(index, field) });
    e.target.select();
  };

  const commitTyping = (index: number, field: NumberField) => {
    if (!typing || typing.index !== index || typing.field !== field) return;
    const text = typing.text.trim();
    const line = lines[index]!;
    const { [field]: _dropped, ...otherTyped } = line.typed ?? {};
    const typed = Object.keys(otherTyped).length > 0 ? otherTyped : undefined;
    setTyping(null);
    const read = readTypedNumber(text, kindOf(field), settings);
    if (!('value' in read)) {
      // Kept as typed: the number beside it stays, and the line cannot be saved until mended.
      updateLine(index, { typed: { ...otherTyped, [field]: text } });
      return;
    }
    const value = read.value;
    const next: EditorLine = { ...line, [field]: value };
    if (typed) next.typed = typed;
    else delete next.typed;
    onChange(lines.map((l, i) => (i === index ? next : l)));
  };

  const shownAmount = (line: EditorLine) => {
    const amounts = editorLineAmounts(line);
    if (amounts === null) return '–';
    return formatMoney(lineTotal === 'net' ? amounts.total : amounts.total + amounts.vat, settings);
  };

  const totals = editorTotals(lines);

  const descriptionCell = (line: EditorLine, index: number) => {
    if (asText) {
      return (
        <span className="whitespace-pre-line" data-line-text="description">
          {line.description.trim() === '' ? '-' : line.description}
        </span>
      );
    }
    const missing = !readOnly && lacksDescription(line);
    const hintId = `line-${index}-description-hint`;
    const common = {
      className: `${INPUT} ${missing ? INVALID : ''}`.trim(),
      'aria-label': labelOf(columns.description),
      'aria-invalid': missing || undefined,
      'aria-describedby': missing ? hintId : undefined,
      placeholder: descriptionPlaceholder,
      value: line.description,
      disabled: readOnly,
    };
    return (
      <>
        {multilineDescription ? (
          <AutoGrowTextarea
            {...common}
            rows={1}
            className={`${common.className} resize-none`}
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => updateLine(index, { description: e.target.value })}
          />
        ) : (
          <input {...common} onChange={(e) => updateLine(index, { description: e.target.value })} />
        )}
        {missing && (
          <p id={hintId} className="mt-1 text-xs text-danger" data-line-hint="description">
            {NEEDS_DESCRIPTION}
          </p>
        )}
      </>
    );
  };

  const numberCell = (line: EditorLine, index: number, field: NumberField) => {
    if (asText) {
      return (
        <span className="block text-right" data-line-text={field}>
          {field === 'quantity' ? formatNumber(line.quantity, 2, settings) : shownMoneyOfEuros(line.unit_price, settings)}
        </span>
      );
    }
    const kept = typing && typing.index === index && typing.field === field ? undefined : line.typed?.[field];
    const read = kept !== undefined ? readTypedNumber(kept, kindOf(field), settings) : null;
    const hint = read && !('value' in read) ? read.problem : null;
    const hintId = `line-${index}-${field}-hint`;
    return (
      <>
        <input
          className={`${INPUT} text-right ${hint ? INVALID : ''}`.trim()}
          inputMode="decimal"
          aria-label={field === 'quantity' ? labelOf(columns.quantity) : labelOf(columns.unitPrice)}
          aria-invalid={hint ? true : undefined}
          aria-describedby={hint ? hintId : undefined}
          placeholder="0"
          value={shownNumber(index, field)}
          disabled={readOnly}
          onFocus={(e) => startTyping(index, field, e)}
          onChange={(e) => setTyping({ index, field, text: e.target.value })}
          onBlur={() => commitTyping(index, field)}
        />
        {hint && (
          <p id={hintId} className="mt-1 text-left text-xs text-danger" data-line-hint={field}>
            {hint}
          </p>
        )}
      </>
    );
  };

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
            onClick={() => onChange([...lines, newEditorLine(newLineRate(kor))])}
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
              <th className="px-2 py-2 font-medium">{columns.description}</th>
              <th className="px-2 py-2 text-right font-medium">{columns.quantity}</th>
              <th className="px-2 py-2 text-right font-medium">{columns.unitPrice}</th>
              <th className="px-2 py-2 font-medium">{columns.vat}</th>
              <th className="px-2 py-2 text-right font-medium">
                {lineTotal === 'withVat' ? `${columns.total} ${WITH_VAT}` : columns.total}
              </th>
              {!asText && <th className="px-2 py-2" />}
            </tr>
          </thead>
          <tbody>
            {lines.map((line, index) => (
              <tr key={index} data-line-index={index} className="border-b border-border align-top last:border-0">
                <td className="px-2 py-2">{descriptionCell(line, index)}</td>
                {(['quantity', 'unit_price'] as const).map((field) => (
                  <td key={field} className="w-32 px-2 py-2">
                    {numberCell(line, index, field)}
                  </td>
                ))}
                <td className="w-24 px-2 py-2">
                  {asText ? (
                    <span data-line-text="vat_rate">{line.vat_rate}%</span>
                  ) : (
                    <select
                      className={INPUT}
                      aria-label={labelOf(columns.vat)}
                      value={String(line.vat_rate)}
                      disabled={readOnly}
                      onChange={(e) => updateLine(index, { vat_rate: Number(e.target.value) })}
                    >
                      <option value="21">21%</option>
                      <option value="9">9%</option>
                      <option value="0">0%</option>
                    </select>
                  )}
                  {kor && !readOnly && line.vat_rate !== 0 && (
                    <p className="mt-1 text-xs text-warning" data-line-hint="vat_rate">
                      {korRateWarning(line.vat_rate)}
                    </p>
                  )}
                </td>
                <td className="whitespace-nowrap px-2 py-2 text-right" data-line-total>
                  {shownAmount(line)}
                </td>
                {!asText && (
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
                )}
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

const kindOf = (field: NumberField) => (field === 'quantity' ? 'quantity' : 'price');

/** The field name of a column: the invoice table's capitals in ordinary writing. */
function labelOf(heading: string): string {
  if (heading === DOCUMENT_COLUMNS.description) return 'Omschrijving';
  if (heading === DOCUMENT_COLUMNS.quantity) return 'Aantal';
  if (heading === DOCUMENT_COLUMNS.unitPrice) return 'Prijs per stuk';
  return heading;
}

/** A price held in euros, shown as money of its whole cents. */
function shownMoneyOfEuros(euros: number, settings: FormattingSettings | undefined): string {
  const cents = centsOfEuros(euros);
  return cents === null ? '–' : formatMoney(cents, settings);
}
