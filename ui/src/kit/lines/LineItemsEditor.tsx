// The lines table of every document editor: description, quantity, price, VAT, total;
// a key redraws only its own group of lines. Calls no command.
// What a line may hold and its total: ../../domain/lineMath.ts; reading a typed number: ../../domain/typedNumber.ts.
import { List, Plus } from 'lucide-react';
import { memo, startTransition, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { FocusEvent } from 'react';
import type { FormattingSettings } from '../../api/company';
import { formatMoney, formatNumber, formatQuantity } from '../../domain/format';
import { AMOUNT_TOO_LARGE, centsOfEuros, editorLineAmounts, editorTotals, korRateWarning, lacksDescription, newEditorLine, newLineRate } from '../../domain/lineMath';
import type { EditorLine } from '../../domain/lineMath';
import { readTypedNumber } from '../../domain/typedNumber';
import { AutoGrowTextarea } from '../AutoGrowTextarea';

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
  /**
   * The company is under the small-business scheme (KOR): it charges no VAT,
   * so new lines start at 0 % and 0 % is the rate on offer; a line that holds
   * another rate keeps it in view, marked, as the core refuses to store it.
   */
  kor?: boolean;
  /** Under the KOR, the rates a line may still carry beside 0 % (a credit note's invoice's own). */
  korRates?: readonly number[];
}

const INVALID = '!border-danger';
/** A line's field, as the editors' other fields (index.css). */
const FIELD = 'line-field';

/**
 * The table is laid out as a grid: every row a grid of the same columns, the
 * description taking what the others leave (.line-row in index.css). Its rows are then laid out each
 * on its own, where the browser's table layout measured every cell of every
 * row again whenever rows were added, and its groups of rows (below) can skip
 * their drawing. As its parts are no longer laid out as a table, each says
 * what it is (role), so a screen reader still reads a table of rows and cells.
 */
const GRID = 'line-row';
/** The read-only table shown as text, without the remove buttons' column. */
const GRID_AS_TEXT = 'line-row line-row-text';

const RATES = [21, 9, 0];

/**
 * The rates a line's field offers: 21, 9 and 0 %; under the KOR 0 % and the
 * rates allowed beside it, and the line's own rate whatever it is, so a
 * stored line is shown as it is and never changed unasked.
 */
function rateChoices(kor: boolean, korRates: string, own: number): { shown: number[]; allowed: number[] } {
  const allowed = kor ? [0, ...korRates.split(',').filter((r) => r !== '').map(Number)] : RATES;
  const shown = [...new Set([...allowed, own])].sort((a, b) => b - a);
  return { shown, allowed };
}

/**
 * The rows are drawn in groups of this many, each group a table body that
 * isolates its drawing: a key typed into one line paints that line's group
 * again and takes the others as they were. A group far from the window skips
 * its style, layout and paint (content-visibility) and holds its height,
 * estimated from a row that was drawn (RowSize) until it has been drawn
 * itself; each is drawn as it comes into view, and all its fields are in the
 * page all along (tab order, labels, search). The first group is always drawn.
 */
const ROWS_PER_GROUP = 10;
const OFF_SCREEN_GROUP = '[content-visibility:auto]';

/**
 * A document that arrives with many lines draws this many first, what the
 * window holds below the editor's head, and more at once if the window is
 * taller (the last row drawn is measured before the first paint); the rest in
 * one render after them while the browser keeps drawing frames (a
 * transition). Making 120 rows' fields at once held one frame for well over
 * 100 ms; off screen a group now costs the making of its fields alone. The
 * rows come in their order, so the tab order is the table's; lines added one
 * at a time are drawn at once.
 */
const FIRST_ROWS = 8;

/**
 * What a group that was never drawn is held at, from a drawn row of one line
 * of description: its height, a line of text, what a text area of more lines
 * leaves out of its height (its border: AutoGrowTextarea fits it to its text
 * and padding) and the rule under a row. A row of more lines, or with the
 * description's hint or the VAT rate's warning under its field, is as tall as
 * the taller of those two cells.
 */
interface RowSize {
  row: number;
  line: number;
  fitted: number;
  rule: number;
}

/** The lines after the first a row's description shows (its own line breaks, in a text area or as text). */
function moreLines(line: EditorLine, multiline: boolean): number {
  let more = 0;
  if (!multiline) return more;
  for (let at = line.description.indexOf('\n'); at >= 0; at = line.description.indexOf('\n', at + 1)) more++;
  return more;
}

/** The height a row holds before it is drawn, without the rule under it. */
function heldRow(size: RowSize, more: number, hint: boolean, rateWarning: boolean): number {
  const description = size.row + (more > 0 ? more * size.line - size.fitted : 0) + (hint ? size.line : 0);
  return Math.max(description, size.row + (rateWarning ? size.line : 0));
}

/** Measures the first drawn row of one line of description with nothing under its fields (`plain`), or nothing. */
function measureRows(table: HTMLTableElement | null, lines: EditorLine[], plain: (line: EditorLine) => boolean): RowSize | null {
  const rows = table?.querySelectorAll<HTMLElement>('tbody:first-of-type > tr') ?? [];
  for (let i = 0; i < rows.length; i++) {
    const source = lines[i];
    const row = rows[i]!;
    if (!source || !plain(source)) continue;
    const text = row.firstElementChild?.firstElementChild;
    if (!(text instanceof HTMLElement)) return null;
    const rule = parseFloat(getComputedStyle(row).borderBottomWidth) || 0;
    const height = row.getBoundingClientRect().height - rule;
    if (height <= 0) return null;
    return {
      row: height,
      line: parseFloat(getComputedStyle(text).lineHeight) || 20,
      fitted: text instanceof HTMLTextAreaElement ? text.offsetHeight - text.clientHeight : 0,
      rule,
    };
  }
  return null;
}

type NumberField = 'quantity' | 'unit_price_euros';
/** The name a number field goes by in the page (its cells' data attributes). */
const FIELD_NAME: Record<NumberField, string> = { quantity: 'quantity', unit_price_euros: 'unit_price' };

interface Typing {
  index: number;
  field: NumberField;
  text: string;
}

/** How every row is shown: the same for all rows, so a row that did not change is not drawn again. */
interface RowView {
  readOnly: boolean;
  asText: boolean;
  multilineDescription: boolean;
  descriptionPlaceholder: string;
  lineTotal: 'net' | 'withVat';
  settings: FormattingSettings | undefined;
  columns: LineColumns;
  showZero: boolean;
  kor: boolean;
  /** Under the KOR, the rates allowed beside 0 %, as text ("21,9"), so the view keeps its identity. */
  korRates: string;
}

/** What a row asks of the table, by its index; the same functions for the table's whole life. */
interface RowActions {
  update: (index: number, change: Partial<EditorLine>) => void;
  remove: (index: number) => void;
  startTyping: (index: number, field: NumberField, text: string) => void;
  type: (index: number, field: NumberField, text: string) => void;
  commit: (index: number, field: NumberField) => void;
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
 *
 * A key typed into one line draws only that line again (and the totals): the
 * rows are memoized and get the same callbacks on every change, which read the
 * current lines when they are called.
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
  korRates,
}: LineItemsEditorProps) {
  const [typing, setTyping] = useState<Typing | null>(null);
  const asText = readOnly && readOnlyAsText;

  // What the row callbacks read when they are called (after the render that showed it).
  const current = useRef({ lines, onChange, typing, settings });
  useLayoutEffect(() => {
    current.current = { lines, onChange, typing, settings };
  });

  const actions = useMemo<RowActions>(() => {
    const replace = (index: number, next: (line: EditorLine) => EditorLine) => {
      const { lines: all, onChange: change } = current.current;
      change(all.map((l, i) => (i === index ? next(l) : l)));
    };
    return {
      update: (index, change) => replace(index, (l) => ({ ...l, ...change })),
      remove: (index) => {
        const { lines: all, onChange: change } = current.current;
        change(all.filter((_, i) => i !== index));
      },
      startTyping: (index, field, text) => {
        const started = { index, field, text };
        current.current.typing = started;
        setTyping(started);
      },
      type: (index, field, text) => {
        const typed = { index, field, text };
        current.current.typing = typed;
        setTyping(typed);
      },
      commit: (index, field) => {
        const { typing: now, settings: format } = current.current;
        if (!now || now.index !== index || now.field !== field) return;
        current.current.typing = null;
        setTyping(null);
        const text = now.text.trim();
        replace(index, (line) => {
          const { [field]: _dropped, ...otherTyped } = line.typed ?? {};
          const read = readTypedNumber(text, kindOf(field), format);
          // Kept as typed: the number beside it stays, and the line cannot be saved until mended.
          if (!('value' in read)) return { ...line, typed: { ...otherTyped, [field]: text } };
          const next: EditorLine = { ...line, [field]: read.value };
          if (Object.keys(otherTyped).length > 0) next.typed = otherTyped;
          else delete next.typed;
          return next;
        });
      },
    };
  }, []);

  const korRateList = (korRates ?? []).join(',');
  const view = useMemo<RowView>(
    () => ({
      readOnly,
      asText,
      multilineDescription,
      descriptionPlaceholder,
      lineTotal,
      settings,
      columns,
      showZero,
      kor,
      korRates: korRateList,
    }),
    [readOnly, asText, multilineDescription, descriptionPlaceholder, lineTotal, settings, columns, showZero, kor, korRateList],
  );

  // How many rows are drawn, and the number of lines that was seen last.
  const [drawn, setDrawn] = useState(() => Math.min(lines.length, FIRST_ROWS));
  const [seen, setSeen] = useState(lines.length);
  // The first screen's rows were just drawn: they are measured against the window once.
  const [screenDrawn, setScreenDrawn] = useState(() => lines.length > FIRST_ROWS);
  if (lines.length !== seen) {
    setSeen(lines.length);
    // A line added or removed shows at once; many arriving together (a document loaded) a screenful first.
    if (drawn >= seen) {
      const many = lines.length - seen > FIRST_ROWS;
      setDrawn(many ? Math.max(seen, FIRST_ROWS) : lines.length);
      if (many) setScreenDrawn(true);
    }
  }
  const rowCount = Math.min(lines.length, drawn);
  const table = useRef<HTMLTableElement>(null);
  // A description shows its own line breaks in a text area or as text; a missing one a hint under it.
  const multiline = multilineDescription || asText;
  const hints = !readOnly;
  // What a group that was not drawn yet is held at, measured once there is more than one group.
  const [rowSize, setRowSize] = useState<RowSize | null>(null);
  const sizeWanted = rowSize === null && lines.length > ROWS_PER_GROUP;
  const korAllowed = useMemo(() => rateChoices(kor, korRateList, 0).allowed, [kor, korRateList]);
  useLayoutEffect(() => {
    if (sizeWanted) {
      const plain = (line: EditorLine) =>
        moreLines(line, multiline) === 0 && !(hints && (lacksDescription(line) || (kor && !korAllowed.includes(line.vat_rate))));
      const size = measureRows(table.current, lines, plain);
      if (size) setRowSize(size);
    }
    if (!screenDrawn) return;
    setScreenDrawn(false);
    // A window taller than the first rows gets the rows that reach its bottom before it is painted.
    const last = table.current?.querySelector('tbody:last-of-type > tr:last-child')?.getBoundingClientRect();
    if (!last || last.height <= 0 || last.bottom >= window.innerHeight) return;
    const more = Math.ceil((window.innerHeight - last.bottom) / last.height);
    setDrawn((d) => Math.min(lines.length, d + more));
  }, [screenDrawn, sizeWanted, lines, multiline, hints, kor, korAllowed]);
  useEffect(() => {
    if (drawn >= lines.length) return;
    startTransition(() => setDrawn(lines.length));
  }, [drawn, lines.length]);
  const rows = rowCount === lines.length ? lines : lines.slice(0, rowCount);

  // Once per change of the lines, and not at all when the screen shows its totals elsewhere.
  const totals = useMemo(() => (hideTotals ? null : editorTotals(lines)), [hideTotals, lines]);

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
        <table ref={table} role="table" className={`block w-full text-sm ${asText ? 'min-w-[38rem]' : 'min-w-[40.5rem]'}`}>
          <thead role="rowgroup" className="block">
            <tr role="row" className={`${asText ? GRID_AS_TEXT : GRID} border-b border-border text-left text-xs text-text-secondary`}>
              <th role="columnheader" className="font-medium">{columns.description}</th>
              <th role="columnheader" className="text-right font-medium">{columns.quantity}</th>
              <th role="columnheader" className="text-right font-medium">{columns.unitPrice}</th>
              <th role="columnheader" className="font-medium">{columns.vat}</th>
              <th role="columnheader" className="text-right font-medium">
                {lineTotal === 'withVat' ? `${columns.total} ${WITH_VAT}` : columns.total}
              </th>
              {!asText && <th role="columnheader" />}
            </tr>
          </thead>
          {Array.from({ length: Math.ceil(rows.length / ROWS_PER_GROUP) }, (_, group) => {
            const from = group * ROWS_PER_GROUP;
            const groupLines = rows.slice(from, from + ROWS_PER_GROUP);
            let held = 0;
            if (group > 0 && rowSize) {
              for (const line of groupLines) {
                const refused = hints && kor && !korAllowed.includes(line.vat_rate);
                held += heldRow(rowSize, moreLines(line, multiline), hints && lacksDescription(line), refused) + rowSize.rule;
              }
              // The last line has no rule under it.
              if (from + groupLines.length === lines.length) held -= rowSize.rule;
            }
            return (
              <tbody
                key={group}
                role="rowgroup"
                className={held > 0 ? `block isolate ${OFF_SCREEN_GROUP}` : 'block isolate'}
                style={held > 0 ? { containIntrinsicSize: `auto ${held}px` } : undefined}
              >
                {groupLines.map((line, i) => {
                  const index = from + i;
                  return (
                    <LineRow
                      key={index}
                      line={line}
                      index={index}
                      last={index === lines.length - 1}
                      canRemove={lines.length > 1}
                      typingField={typing?.index === index ? typing.field : null}
                      typingText={typing?.index === index ? typing.text : ''}
                      view={view}
                      actions={actions}
                    />
                  );
                })}
              </tbody>
            );
          })}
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

interface LineRowProps {
  line: EditorLine;
  index: number;
  /** The table's last line, drawn without the rule under it. */
  last: boolean;
  canRemove: boolean;
  /** The number field of this row being typed in, with its text. */
  typingField: NumberField | null;
  typingText: string;
  view: RowView;
  actions: RowActions;
}

/** One line of the table; drawn again only when its own props change. */
const LineRow = memo(function LineRow({ line, index, last, canRemove, typingField, typingText, view, actions }: LineRowProps) {
  const { readOnly, asText, multilineDescription, descriptionPlaceholder, lineTotal, settings, columns, showZero, kor } = view;
  const grid = asText ? GRID_AS_TEXT : GRID;
  const rates = rateChoices(kor, view.korRates, line.vat_rate);
  const korRefused = kor && !rates.allowed.includes(line.vat_rate);

  const shownNumber = (field: NumberField) => {
    if (typingField === field) return typingText;
    const kept = line.typed?.[field];
    if (kept !== undefined) return kept;
    const value = line[field];
    if (value === 0 && !showZero) return '';
    return field === 'quantity' ? formatQuantity(value, settings) : formatNumber(value, 2, settings);
  };

  const shownAmount = () => {
    const amounts = editorLineAmounts(line);
    if (amounts === null) return '–';
    return formatMoney(lineTotal === 'net' ? amounts.total : amounts.total + amounts.vat, settings);
  };

  const descriptionCell = () => {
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
      className: missing ? `${FIELD} ${INVALID}` : FIELD,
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
            onChange={(e) => actions.update(index, { description: e.target.value })}
          />
        ) : (
          <input {...common} onChange={(e) => actions.update(index, { description: e.target.value })} />
        )}
        {missing && (
          <p id={hintId} className="mt-1 text-xs text-danger" data-line-hint="description">
            {NEEDS_DESCRIPTION}
          </p>
        )}
      </>
    );
  };

  const numberCell = (field: NumberField) => {
    if (asText) {
      return (
        <span className="block text-right" data-line-text={FIELD_NAME[field]}>
          {field === 'quantity' ? formatQuantity(line.quantity, settings) : shownMoneyOfEuros(line.unit_price_euros, settings)}
        </span>
      );
    }
    const kept = typingField === field ? undefined : line.typed?.[field];
    const read = kept !== undefined ? readTypedNumber(kept, kindOf(field), settings) : null;
    const hint = read && !('value' in read) ? read.problem : null;
    const hintId = `line-${index}-${FIELD_NAME[field]}-hint`;
    return (
      <>
        <input
          className={hint ? `${FIELD} text-right ${INVALID}` : `${FIELD} text-right`}
          inputMode="decimal"
          aria-label={field === 'quantity' ? labelOf(columns.quantity) : labelOf(columns.unitPrice)}
          aria-invalid={hint ? true : undefined}
          aria-describedby={hint ? hintId : undefined}
          placeholder="0"
          value={shownNumber(field)}
          disabled={readOnly}
          onFocus={(e: FocusEvent<HTMLInputElement>) => {
            actions.startTyping(index, field, shownNumber(field));
            e.target.select();
          }}
          onChange={(e) => actions.type(index, field, e.target.value)}
          onBlur={() => actions.commit(index, field)}
        />
        {hint && (
          <p id={hintId} className="mt-1 text-left text-xs text-danger" data-line-hint={FIELD_NAME[field]}>
            {hint}
          </p>
        )}
      </>
    );
  };

  return (
    <tr role="row" data-line-index={index} className={last ? grid : `${grid} border-b border-border`}>
      <td role="cell">{descriptionCell()}</td>
      {(['quantity', 'unit_price_euros'] as const).map((field) => (
        <td key={field} role="cell">
          {numberCell(field)}
        </td>
      ))}
      <td role="cell">
        {asText ? (
          <span data-line-text="vat_rate">{line.vat_rate}%</span>
        ) : (
          <select
            className={FIELD}
            aria-label={labelOf(columns.vat)}
            value={String(line.vat_rate)}
            disabled={readOnly}
            onChange={(e) => actions.update(index, { vat_rate: Number(e.target.value) })}
          >
            {rates.shown.map((rate) => (
              <option key={rate} value={String(rate)}>
                {`${rate}%`}
              </option>
            ))}
          </select>
        )}
        {korRefused && !readOnly && (
          <p className="mt-1 text-xs text-warning" data-line-hint="vat_rate">
            {korRateWarning(line.vat_rate)}
          </p>
        )}
      </td>
      <td role="cell" className="whitespace-nowrap text-right" data-line-total>
        {shownAmount()}
      </td>
      {!asText && (
        <td role="cell">
          {!readOnly && canRemove && (
            <button
              type="button"
              title="Regel verwijderen"
              aria-label="Regel verwijderen"
              className="line-remove"
              onClick={() => actions.remove(index)}
            />
          )}
        </td>
      )}
    </tr>
  );
});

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
