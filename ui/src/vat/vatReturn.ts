// The VAT return of one quarter or month, computed from the records the core
// sends: every sales line is sorted into the rubrics of the Dutch return
// (1a, 1b, 3a, 3b), expenses give the input VAT (5b), and whatever cannot be
// sorted lands in "unclassified" with a warning. Pure: the same data and
// period always give the same result.
import type { Business } from '../api/businesses';
import type { Company } from '../api/company';
import type { ExpenseCategory } from '../api/expenseCategories';
import type { DocumentLine } from '../api/lines';
import type { PrintedSaleParty, VatCreditNote, VatExpense, VatInvoice, VatLine } from '../api/vat';
import { resolveCategoryName } from '../domain/categoryLabels';
import { isRealDay } from '../domain/dates';
import { formatMoney } from '../domain/format';
import { documentTotals, lineVatCents } from '../domain/lineMath';
import type { PricedLine } from '../domain/lineMath';
import { invoiceIssued } from '../kit/invoiceStanding';

/** Member states with their VAT country codes; Greece is EL, the Netherlands is home. */
export const EU_VAT_COUNTRIES: readonly string[] = Object.freeze([
  'AT', 'BE', 'BG', 'HR', 'CY', 'CZ', 'DK', 'EE', 'FI', 'FR', 'DE', 'EL', 'HU',
  'IE', 'IT', 'LV', 'LT', 'LU', 'MT', 'PL', 'PT', 'RO', 'SK', 'SI', 'ES', 'SE',
]);
export const KOR_THRESHOLD_CENTS = 2_000_000;
export const VAT_LIST_LIMIT = 50;
export const VAT_WARNING_LIMIT = 12;
/** A computed and a stored VAT amount that differ by this much or more are reported. */
const MISMATCH_CENTS = 2;

export const MONTH_NAMES: readonly string[] = Object.freeze([
  'Januari', 'Februari', 'Maart', 'April', 'Mei', 'Juni',
  'Juli', 'Augustus', 'September', 'Oktober', 'November', 'December',
]);

export interface VatPeriod {
  year: number;
  type: 'quarter' | 'month';
  quarter: number;
  month: number;
}

export interface VatPeriodRange {
  from: string;
  to: string;
  label: string;
}

/**
 * A line as the return reads it; whole lines (with their quantity and price)
 * also let the stored amounts be checked here when the core did not.
 */
export type VatDataLine = VatLine & Partial<Pick<DocumentLine, 'quantity' | 'unit_price'>>;

/** What a document's lines add up to; null when too large to compute. */
export type LinesFigures = { subtotal: number; vatTotal: number } | null;

export interface VatData {
  company: Company;
  businesses: Business[];
  invoices: VatInvoice[];
  invoice_lines_by_invoice_id: Record<string, VatDataLine[]>;
  credit_notes: VatCreditNote[];
  credit_note_lines_by_credit_note_id: Record<string, VatDataLine[]>;
  expenses: VatExpense[];
  expense_lines_by_expense_id: Record<string, VatDataLine[]>;
  expense_categories: ExpenseCategory[];
  /**
   * As the core worked it out, by "{source_type}:{id}": the documents whose
   * stored amounts are not what their lines add up to, with the lines'
   * figures. Absent, they are worked out here from whole lines.
   */
  differing_totals_by_document?: Record<string, LinesFigures>;
  /**
   * The relation each sent invoice and credit note was sent with, by document
   * id; such a document is classified by it, whatever its relation says now.
   */
  printed_parties_by_document_id?: Record<string, PrintedSaleParty>;
}

export interface VatSourceRef {
  source_type: 'invoice' | 'credit_note' | 'expense';
  source_id: string;
  source_number: string | null;
  source_date: string;
  business_id: string | null;
  business_country: string | null;
  business_vat_number: string | null;
}

export interface VatContribution {
  ref: VatSourceRef;
  line_description: string;
  vat_rate: number;
  base_cents: number;
  vat_cents: number;
  classification: string;
}

export interface VatRateBucket {
  rate: number;
  turnover_cents: number;
  vat_cents: number;
  contributions: VatContribution[];
}

export interface VatWarning {
  code: string;
  message: string;
  ref: VatSourceRef | null;
}

export interface VatReturn {
  period: VatPeriodRange;
  kor_enabled: boolean;
  rubric1_domestic: { rate21: VatRateBucket; rate9: VatRateBucket; rate0: VatRateBucket };
  rubric2_reverse_charge: { turnover_cents: number; vat_cents: number; contributions: VatContribution[] };
  rubric3: {
    eu_services_reverse_charge_turnover_cents: number;
    eu_services_contributions: VatContribution[];
    non_eu_exports_turnover_cents: number;
    non_eu_exports_contributions: VatContribution[];
  };
  rubric4_input_vat_deductible_cents: number;
  rubric4_contributions: VatContribution[];
  rubric4_non_deductible_cents: number;
  rubric4_non_deductible_contributions: VatContribution[];
  rubric5: { output_vat_cents: number; input_vat_cents: number; payable_cents: number };
  unclassified: { turnover_cents: number; vat_cents: number; contributions: VatContribution[] };
  warnings: VatWarning[];
}

// ---- periods

function two(n: number): string {
  return String(n).padStart(2, '0');
}

function lastDayOfMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** The first and last day (both included) and the label of a period. */
export function vatPeriodRange(period: VatPeriod): VatPeriodRange {
  const { year } = period;
  if (period.type === 'quarter') {
    const q = period.quarter || 1;
    const first = (q - 1) * 3 + 1;
    const last = first + 2;
    return {
      from: `${year}-${two(first)}-01`,
      to: `${year}-${two(last)}-${two(lastDayOfMonth(year, last))}`,
      label: `Q${q} ${year}`,
    };
  }
  const m = period.month || 1;
  return {
    from: `${year}-${two(m)}-01`,
    to: `${year}-${two(m)}-${two(lastDayOfMonth(year, m))}`,
    label: `${year}-${two(m)}`,
  };
}

/** A date lies in the period when its first ten characters, as text, fall within the bounds. */
export function inVatPeriod(date: string, range: VatPeriodRange): boolean {
  const day = date.slice(0, 10);
  return day >= range.from && day <= range.to;
}

// ---- countries

const THREE_LETTER_CODES: Readonly<Record<string, string>> = Object.freeze({
  DEU: 'DE', BEL: 'BE', FRA: 'FR', GBR: 'GB', USA: 'US', ITA: 'IT', ESP: 'ES', PRT: 'PT',
  AUT: 'AT', CHE: 'CH', POL: 'PL', CZE: 'CZ', HUN: 'HU', ROU: 'RO', BGR: 'BG', HRV: 'HR',
  SVK: 'SK', SVN: 'SI', LTU: 'LT', LVA: 'LV', EST: 'EE', FIN: 'FI', SWE: 'SE', DNK: 'DK',
  IRL: 'IE', LUX: 'LU', MLT: 'MT', CYP: 'CY', NOR: 'NO', ISL: 'IS',
});

const COUNTRY_NAMES: Readonly<Record<string, string>> = Object.freeze({
  GERMANY: 'DE', DEUTSCHLAND: 'DE',
  BELGIUM: 'BE', BELGIQUE: 'BE', 'BELGIË': 'BE',
  FRANCE: 'FR',
  'UNITED KINGDOM': 'GB', UK: 'GB', 'GREAT BRITAIN': 'GB',
  'UNITED STATES': 'US', 'UNITED STATES OF AMERICA': 'US',
  ITALY: 'IT', ITALIA: 'IT',
  SPAIN: 'ES', 'ESPAÑA': 'ES',
  PORTUGAL: 'PT',
  AUSTRIA: 'AT', 'ÖSTERREICH': 'AT',
  SWITZERLAND: 'CH', SCHWEIZ: 'CH', SUISSE: 'CH',
  POLAND: 'PL', POLSKA: 'PL',
  'CZECH REPUBLIC': 'CZ', CZECHIA: 'CZ',
  HUNGARY: 'HU', 'MAGYARORSZÁG': 'HU',
  ROMANIA: 'RO',
  BULGARIA: 'BG',
  CROATIA: 'HR', HRVATSKA: 'HR',
  SLOVAKIA: 'SK',
  SLOVENIA: 'SI',
  LITHUANIA: 'LT',
  LATVIA: 'LV',
  ESTONIA: 'EE',
  FINLAND: 'FI', SUOMI: 'FI',
  SWEDEN: 'SE', SVERIGE: 'SE',
  DENMARK: 'DK', DANMARK: 'DK',
  IRELAND: 'IE',
  LUXEMBOURG: 'LU',
  MALTA: 'MT',
  CYPRUS: 'CY',
  NORWAY: 'NO', NORGE: 'NO',
  ICELAND: 'IS',
});

function own(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/**
 * A relation's country as a code ("NL", "EL", "DE", …), or the trimmed text
 * as written when it names no known country, or null when there is none.
 */
export function normalizeCountry(country: string | null | undefined): string | null {
  if (country == null) return null;
  const trimmed = country.trim();
  if (trimmed === '') return null;
  const upper = trimmed.toUpperCase();
  if (['NEDERLAND', 'THE NETHERLANDS', 'NETHERLANDS', 'NL', 'NLD'].includes(upper)) return 'NL';
  if (['GR', 'GRC', 'GREECE', 'EL'].includes(upper)) return 'EL';
  const code = own(THREE_LETTER_CODES, upper) ?? own(COUNTRY_NAMES, upper);
  if (code !== undefined) return code;
  if (/^[A-Z]{2}$/.test(upper)) return upper;
  return trimmed;
}

// ---- rounding

/** A rate rounded to a whole number, halves upward (20.5 → 21). */
export function roundRate(rate: number): number {
  return Math.round(rate);
}

/**
 * The VAT of a line total at a whole rate, by the line rule of the editors
 * and the core (`lineVatCents`): halves away from zero, so a negative amount
 * gives exactly the negated VAT of its positive counterpart (−5250 at 1 % is
 * −53). Stored totals lie within the exact range, where the rule always
 * answers; beyond it a line counts no VAT.
 */
export function roundedVat(amountCents: number, rate: number): number {
  return lineVatCents(amountCents, rate) ?? 0;
}

function isValidRate(r: number): boolean {
  return r === 0 || r === 9 || r === 21;
}

// ---- the computation

function bucket(rate: number): VatRateBucket {
  return { rate, turnover_cents: 0, vat_cents: 0, contributions: [] };
}

function emptyReturn(period: VatPeriodRange, kor: boolean): VatReturn {
  return {
    period,
    kor_enabled: kor,
    rubric1_domestic: { rate21: bucket(21), rate9: bucket(9), rate0: bucket(0) },
    rubric2_reverse_charge: { turnover_cents: 0, vat_cents: 0, contributions: [] },
    rubric3: {
      eu_services_reverse_charge_turnover_cents: 0,
      eu_services_contributions: [],
      non_eu_exports_turnover_cents: 0,
      non_eu_exports_contributions: [],
    },
    rubric4_input_vat_deductible_cents: 0,
    rubric4_contributions: [],
    rubric4_non_deductible_cents: 0,
    rubric4_non_deductible_contributions: [],
    rubric5: { output_vat_cents: 0, input_vat_cents: 0, payable_cents: 0 },
    unclassified: { turnover_cents: 0, vat_cents: 0, contributions: [] },
    warnings: [],
  };
}

interface SalesLine {
  label: string;
  ref: VatSourceRef;
  description: string;
  rate: number;
  base: number;
}

/** Sorts one sales line into its rubric; returns the line's VAT (0 under KOR). */
function classifySalesLine(out: VatReturn, line: SalesLine, country: string | null, hasVatNumber: boolean): number {
  const kor = out.kor_enabled;
  const r = roundRate(line.rate);
  const warn = (code: string, message: string) => out.warnings.push({ code, message, ref: line.ref });
  const contribution = (rate: number, vat: number, classification: string): VatContribution => ({
    ref: line.ref,
    line_description: line.description,
    vat_rate: rate,
    base_cents: line.base,
    vat_cents: vat,
    classification,
  });
  const unclassified = (rate: number, vat: number, classification: string) => {
    out.unclassified.turnover_cents += line.base;
    out.unclassified.vat_cents += vat;
    out.unclassified.contributions.push(contribution(rate, vat, classification));
    return vat;
  };
  const vatAt = (rate: number) => (kor ? 0 : roundedVat(line.base, rate));

  if (!isValidRate(r)) {
    warn(
      'MISSING_VAT_RATE',
      `${line.label}: ongeldig BTW-percentage (${String(line.rate)}%) op regel "${line.description}" — toegevoegd aan ongeclassificeerd.`,
    );
    return unclassified(0, vatAt(r), `Ongeclassificeerd (ongeldig BTW-tarief ${r}%)`);
  }
  if (country === 'NL' && r !== 0) {
    const target = r === 21 ? out.rubric1_domestic.rate21 : out.rubric1_domestic.rate9;
    const vat = vatAt(r);
    target.turnover_cents += line.base;
    target.vat_cents += vat;
    target.contributions.push(contribution(r, vat, `NL binnenland ${r}%`));
    return vat;
  }
  if (country === 'NL') {
    warn(
      'UNCLASSIFIED_VAT_0',
      `${line.label}: 0% BTW binnen NL is niet automatisch te rubriceren (kan o.a. export/ICL/verlegd zijn).`,
    );
    return unclassified(r, 0, 'Ongeclassificeerd (NL 0%)');
  }
  if (r !== 0) {
    warn(
      'INCONSISTENT_VAT_RATE_FOR_FOREIGN',
      `${line.label}: niet-NL relatie met ${r}% BTW — controleer land/BTW-instelling.`,
    );
    return unclassified(r, vatAt(r), 'Ongeclassificeerd (buitenland met BTW%)');
  }
  if (country !== null && EU_VAT_COUNTRIES.includes(country)) {
    if (hasVatNumber) {
      out.rubric3.eu_services_reverse_charge_turnover_cents += line.base;
      out.rubric3.eu_services_contributions.push(contribution(0, 0, 'EU B2B (verlegd) — omzet'));
      return 0;
    }
    warn(
      'MISSING_BUSINESS_VAT_NUMBER',
      `${line.label}: EU transactie zonder BTW-nummer — kan niet als EU B2B worden gerubriceerd.`,
    );
    return unclassified(0, 0, 'Ongeclassificeerd (EU zonder BTW-nummer)');
  }
  if (country !== null) {
    out.rubric3.non_eu_exports_turnover_cents += line.base;
    out.rubric3.non_eu_exports_contributions.push(contribution(0, 0, 'Niet-EU export — omzet'));
    return 0;
  }
  return unclassified(0, 0, 'Ongeclassificeerd (land onbekend)');
}

/** A document's source with the relation it is classified by. */
interface DocumentSource {
  ref: VatSourceRef;
  /** The normalised country, null when unknown. */
  country: string | null;
  hasVatNumber: boolean;
}

type SourceOf = (
  source_type: VatSourceRef['source_type'],
  source_id: string,
  source_number: string | null,
  source_date: string,
  business_id: string | null,
) => DocumentSource;

/**
 * The one rule for a document's relation: a sent invoice or credit note is
 * classified by the country and VAT number it was sent with (its printed
 * parties), every other document by today's relation. The ref holds the
 * normalised country of a sale and the stored country of an expense.
 */
function sourcesOf(data: VatData): SourceOf {
  const businesses = new Map(data.businesses.map((b) => [b.id, b]));
  const printed = data.printed_parties_by_document_id ?? {};
  return (source_type, source_id, source_number, source_date, business_id) => {
    const sale = source_type !== 'expense';
    const copy = sale && Object.prototype.hasOwnProperty.call(printed, source_id) ? printed[source_id] : undefined;
    const business = business_id == null ? undefined : businesses.get(business_id);
    const stored = copy ? copy.business_country : business?.country ?? null;
    const vatNumber = (copy ? copy.business_vat_number : business?.vat_number) ?? null;
    const country = normalizeCountry(stored);
    return {
      ref: {
        source_type,
        source_id,
        source_number,
        source_date,
        business_id,
        business_country: sale ? country : stored ?? null,
        business_vat_number: vatNumber,
      },
      country,
      hasVatNumber: vatNumber != null && vatNumber !== '',
    };
  };
}

/**
 * Documents stored without a real date fall in no period, so they would drop
 * out of every return unseen: each period lists them among the unclassified
 * items, at their stored totals, with a warning that names them.
 */
function addUndatedDocuments(out: VatReturn, data: VatData, sourceOf: SourceOf): void {
  const add = (
    ref: VatSourceRef,
    label: string,
    dateName: string,
    base: number,
    vat: number,
    sales: boolean,
  ) => {
    const shown = ref.source_date === '' ? 'leeg' : `"${ref.source_date}"`;
    out.warnings.push({
      code: 'UNDATED_DOCUMENT',
      message: `${label}: de ${dateName} (${shown}) is geen bestaande datum, dus telt het in geen enkele periode mee. Geef het een echte datum.`,
      ref,
    });
    if (sales) {
      out.unclassified.turnover_cents += base;
      out.unclassified.vat_cents += vat;
    }
    out.unclassified.contributions.push({
      ref,
      line_description: label,
      vat_rate: base !== 0 ? Math.round((vat / base) * 100) : 0,
      base_cents: base,
      vat_cents: vat,
      classification: 'geen geldige datum',
    });
  };
  for (const i of data.invoices) {
    if (!invoiceIssued(i) || isRealDay(i.invoice_date)) continue;
    const { ref } = sourceOf('invoice', i.id, i.invoice_number, i.invoice_date ?? '', i.business_id);
    add(ref, `Factuur ${i.invoice_number}`, 'factuurdatum', i.subtotal, i.vat_total, true);
  }
  for (const c of data.credit_notes) {
    if (c.status !== 'sent' || isRealDay(c.credit_note_date)) continue;
    const { ref } = sourceOf('credit_note', c.id, c.credit_note_number, c.credit_note_date ?? '', c.business_id);
    add(ref, `Creditnota ${c.credit_note_number}`, 'creditnotadatum', -c.subtotal, -c.vat_total, true);
  }
  for (const e of data.expenses) {
    if (isRealDay(e.date)) continue;
    const { ref } = sourceOf('expense', e.id, null, e.date ?? '', e.business_id);
    add(ref, `Uitgave ${e.description}`, 'datum', e.amount, e.vat_amount, false);
  }
}

/** The VAT return of `period` from `data`. */
export function computeVatReturn(data: VatData, period: VatPeriod): VatReturn {
  const range = vatPeriodRange(period);
  const kor = data.company.is_kor;
  const out = emptyReturn(range, kor);
  const general = (code: string, message: string) => out.warnings.push({ code, message, ref: null });
  const sourceOf = sourcesOf(data);

  general(
    'RUBRIC2_NOT_CALCULATED',
    'Rubriek 2 (btw verlegd naar u) wordt niet automatisch berekend. Heb je inkoopfacturen met "btw verlegd" ontvangen (bijv. bouw-onderaanneming), vul deze rubriek dan handmatig aan in de belastingaangifte.',
  );
  general(
    'RUBRIC4_NOT_CALCULATED',
    'Rubriek 4 (prestaties vanuit het buitenland, bijv. diensten of goederen van een EU-leverancier of import van buiten de EU) wordt niet automatisch berekend. Heb je hiermee te maken, vul rubriek 4a/4b dan handmatig aan in de belastingaangifte.',
  );
  if (kor) {
    general(
      'KOR_ENABLED',
      'KOR is ingeschakeld. De app toont nog steeds berekeningen, maar BTW-afdracht/voorbelasting kan afwijken. Controleer dit handmatig.',
    );
  }

  addUndatedDocuments(out, data, sourceOf);

  // Invoices: sent, paid and overdue ones dated in the period.
  for (const invoice of data.invoices) {
    if (!invoiceIssued(invoice)) continue;
    if (!inVatPeriod(invoice.invoice_date, range)) continue;
    const rel = sourceOf('invoice', invoice.id, invoice.invoice_number, invoice.invoice_date, invoice.business_id);
    const { ref } = rel;
    if (rel.country === null) {
      out.warnings.push({
        code: 'MISSING_BUSINESS_COUNTRY',
        message: `Factuur ${invoice.invoice_number}: land ontbreekt bij relatie — kan niet betrouwbaar rubriceren (NL/EU/non-EU).`,
        ref,
      });
    }
    const lines = data.invoice_lines_by_invoice_id[invoice.id] ?? [];
    let vat = 0;
    for (const line of lines) {
      vat += classifySalesLine(
        out,
        { label: `Factuur ${invoice.invoice_number}`, ref, description: line.description, rate: line.vat_rate, base: line.total },
        rel.country,
        rel.hasVatNumber,
      );
    }
    if (lines.length > 0 && !kor && Math.abs(vat - invoice.vat_total) >= MISMATCH_CENTS) {
      out.warnings.push({
        code: 'INVOICE_VAT_MISMATCH',
        message: `Factuur ${invoice.invoice_number}: berekende BTW (${vat}ct) wijkt af van opgeslagen BTW (${invoice.vat_total}ct).`,
        ref,
      });
    }
  }

  // Sent credit notes dated in the period lower the rubric of each line.
  for (const note of data.credit_notes) {
    if (note.status !== 'sent' || !inVatPeriod(note.credit_note_date, range)) continue;
    const rel = sourceOf('credit_note', note.id, note.credit_note_number, note.credit_note_date, note.business_id);
    const { ref } = rel;
    const invoiceRates = [
      ...new Set((data.invoice_lines_by_invoice_id[note.original_invoice_id] ?? []).map((l) => roundRate(l.vat_rate))),
    ].sort((a, b) => b - a);
    const lines = data.credit_note_lines_by_credit_note_id[note.id] ?? [];
    const label = `Creditnota ${note.credit_note_number}`;
    let vat = 0;
    for (const line of lines) {
      const r = roundRate(line.vat_rate);
      if (invoiceRates.length > 0 && !invoiceRates.includes(r)) {
        out.warnings.push({
          code: 'CREDIT_NOTE_RATE_NOT_ON_INVOICE',
          message: `Creditnota ${note.credit_note_number}: regel "${line.description}" crediteert tegen ${r}% BTW, maar dat tarief staat niet op de gecrediteerde factuur (${invoiceRates.join('%, ')}%). Controleer het BTW-tarief.`,
          ref,
        });
      }
      vat += classifySalesLine(
        out,
        { label, ref, description: `${label}: ${line.description}`, rate: line.vat_rate, base: -line.total },
        rel.country,
        rel.hasVatNumber,
      );
    }
    if (lines.length > 0 && !kor && Math.abs(-vat - note.vat_total) >= MISMATCH_CENTS) {
      out.warnings.push({
        code: 'CREDIT_NOTE_VAT_MISMATCH',
        message: `Creditnota ${note.credit_note_number}: berekende BTW (${-vat}ct) wijkt af van opgeslagen BTW (${note.vat_total}ct).`,
        ref,
      });
    }
  }

  // Expenses dated in the period, paid or not: the input VAT.
  for (const expense of data.expenses) {
    if (!inVatPeriod(expense.date, range)) continue;
    const { ref } = sourceOf('expense', expense.id, null, expense.date, expense.business_id);
    const warn = (code: string, message: string) => out.warnings.push({ code, message, ref });
    const name = resolveCategoryName(expense.category, data.expense_categories);
    const category = data.expense_categories.find((c) => c.name === name);
    // As the expense was marked when stored or last changed: a later edit of its category
    // moves no quarter already past.
    const deductible =
      typeof expense.vat_deductible === 'boolean'
        ? expense.vat_deductible
        : category === undefined || category.is_vat_deductible;
    const subject = `Uitgave "${expense.description}"`;
    if (category === undefined && deductible && expense.vat_amount > 0) {
      warn(
        'MISSING_CATEGORY_RULE',
        `${subject}: categorie "${expense.category}" niet gevonden — BTW wordt als aftrekbaar behandeld.`,
      );
    }
    if (!deductible && expense.vat_amount > 0) {
      warn(
        'EXPENSE_NONDEDUCTIBLE_WITH_VAT',
        `${subject}: categorie "${expense.category}" is niet BTW-aftrekbaar — ${expense.vat_amount}ct BTW wordt niet meegeteld als voorbelasting.`,
      );
    }
    const record = (description: string, rate: number, base: number, vat: number, deductibleLabel: string) => {
      if (kor) return; // under KOR no input VAT is listed
      const c: VatContribution = {
        ref,
        line_description: description,
        vat_rate: rate,
        base_cents: base,
        vat_cents: vat,
        classification: deductible ? deductibleLabel : `Voorbelasting niet-aftrekbaar (${expense.category})`,
      };
      if (deductible) {
        out.rubric4_input_vat_deductible_cents += vat;
        out.rubric4_contributions.push(c);
      } else {
        out.rubric4_non_deductible_cents += vat;
        out.rubric4_non_deductible_contributions.push(c);
      }
    };
    const lines = data.expense_lines_by_expense_id[expense.id] ?? [];
    if (lines.length > 0) {
      let computed = 0;
      for (const line of lines) {
        const r = roundRate(line.vat_rate);
        if (!isValidRate(r)) {
          warn(
            'MISSING_VAT_RATE',
            `${subject}: ongeldig BTW-percentage (${String(line.vat_rate)}%) op regel "${line.description}".`,
          );
          computed += roundedVat(line.total, r);
          continue;
        }
        const vat = kor ? 0 : roundedVat(line.total, r);
        computed += vat;
        record(line.description, r, line.total, vat, 'Voorbelasting aftrekbaar');
      }
      if (!kor && Math.abs(computed - expense.vat_amount) >= MISMATCH_CENTS) {
        warn(
          'EXPENSE_VAT_MISMATCH',
          `${subject}: berekende BTW (${computed}ct) wijkt af van opgeslagen BTW (${expense.vat_amount}ct).`,
        );
      }
    } else if (expense.vat_amount > 0) {
      warn(
        'MISSING_VAT_RATE',
        `${subject}: geen regelopsplitsing — BTW-tarief aangenomen als 21%. Voeg regels toe voor nauwkeurige rubricering.`,
      );
      record(expense.description, 21, expense.amount, kor ? 0 : expense.vat_amount, 'Voorbelasting aftrekbaar (geen regels, 21% aangenomen)');
    }
  }

  if (!kor) {
    const d = out.rubric1_domestic;
    const output = d.rate21.vat_cents + d.rate9.vat_cents + d.rate0.vat_cents + out.rubric2_reverse_charge.vat_cents;
    const input = out.rubric4_input_vat_deductible_cents;
    out.rubric5 = { output_vat_cents: output, input_vat_cents: input, payable_cents: output - input };
  }
  return out;
}

/**
 * Turnover of a calendar year against the small-business limit: subtotals of
 * invoices that are neither draft nor cancelled dated in that year, less sent
 * credit notes dated in it.
 */
export function korTurnoverCents(
  invoices: readonly VatInvoice[],
  creditNotes: readonly VatCreditNote[],
  year: number,
): number {
  const prefix = String(year);
  let total = 0;
  for (const i of invoices) {
    if (invoiceIssued(i) && i.invoice_date.startsWith(prefix)) total += i.subtotal;
  }
  for (const c of creditNotes) {
    if (c.status === 'sent' && c.credit_note_date.startsWith(prefix)) total -= c.subtotal;
  }
  return total;
}

/**
 * What a document's lines add up to by the one line rule when that is not
 * its stored subtotal and VAT (stored so before the core computed them from
 * the lines); undefined when they agree or it has no lines.
 */
function differingFigures(
  data: VatData,
  key: string,
  lines: readonly VatDataLine[],
  stored: { subtotal: number; vat: number },
): LinesFigures | undefined {
  const fromCore = data.differing_totals_by_document;
  if (fromCore) return Object.prototype.hasOwnProperty.call(fromCore, key) ? fromCore[key] : undefined;
  if (lines.length === 0) return undefined;
  // Without the core's figures the lines are whole ones, with their quantity and price.
  const computed = documentTotals(lines as readonly PricedLine[]);
  if (computed !== null && computed.subtotal === stored.subtotal && computed.vatTotal === stored.vat) return undefined;
  return computed && { subtotal: computed.subtotal, vatTotal: computed.vatTotal };
}

/** The warning for a document whose stored amounts are not what its lines add up to (`computed`). */
function storedTotalsWarning(
  label: string,
  computed: LinesFigures,
  stored: { subtotal: number; vat: number },
  company: Company,
): string {
  const money = (cents: number) => formatMoney(cents, company);
  const fromLines =
    computed === null
      ? 'niet uit te rekenen (te groot)'
      : `${money(computed.subtotal)} + ${money(computed.vatTotal)} BTW`;
  return `${label}: opgeslagen bedrag ${money(stored.subtotal)} + ${money(stored.vat)} BTW wijkt af van de regels (${fromLines}). Controleer dit document; de aangifte telt de regels.`;
}

/**
 * One warning, naming the document, for every invoice, credit note and
 * expense of the period whose stored amounts differ from what its lines add
 * up to. The core computes them from the lines now; a document stored
 * before keeps what it had, and the return counts its lines.
 */
export function storedTotalsWarnings(data: VatData, period: VatPeriod): VatWarning[] {
  const range = vatPeriodRange(period);
  const out: VatWarning[] = [];
  const push = (
    ref: VatSourceRef,
    label: string,
    lines: readonly VatDataLine[],
    stored: { subtotal: number; vat: number },
  ) => {
    const computed = differingFigures(data, `${ref.source_type}:${ref.source_id}`, lines, stored);
    if (computed !== undefined) {
      out.push({ code: 'STORED_TOTALS_DIFFER', message: storedTotalsWarning(label, computed, stored, data.company), ref });
    }
  };
  const sourceOf = sourcesOf(data);
  for (const i of data.invoices) {
    if (!invoiceIssued(i) || !inVatPeriod(i.invoice_date, range)) continue;
    push(
      sourceOf('invoice', i.id, i.invoice_number, i.invoice_date, i.business_id).ref,
      `Factuur ${i.invoice_number}`,
      data.invoice_lines_by_invoice_id[i.id] ?? [],
      { subtotal: i.subtotal, vat: i.vat_total },
    );
  }
  for (const n of data.credit_notes) {
    if (n.status !== 'sent' || !inVatPeriod(n.credit_note_date, range)) continue;
    push(
      sourceOf('credit_note', n.id, n.credit_note_number, n.credit_note_date, n.business_id).ref,
      `Creditnota ${n.credit_note_number}`,
      data.credit_note_lines_by_credit_note_id[n.id] ?? [],
      { subtotal: n.subtotal, vat: n.vat_total },
    );
  }
  for (const e of data.expenses) {
    if (!inVatPeriod(e.date, range)) continue;
    push(
      sourceOf('expense', e.id, null, e.date, e.business_id).ref,
      `Uitgave "${e.description}" van ${e.date}`,
      data.expense_lines_by_expense_id[e.id] ?? [],
      { subtotal: e.amount, vat: e.vat_amount },
    );
  }
  return out;
}
