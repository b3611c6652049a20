// The VAT return: period choice, the small-business gauge, warnings, the rubrics and the
// unclassified items. Calls get_available_years and, through ./vatLoad.ts, get_vat_documents per period;
// an invoice opened from it is read whole (get_invoices).
// The rubrics are computed in ./vatReturn.ts.
import { AlertTriangle, ChevronDown, ChevronRight, RefreshCw } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { getInvoice } from '../api/invoices';
import type { Invoice } from '../api/invoices';
import { getAvailableYears } from '../api/reports';
import { formatDate, formatMoney } from '../domain/format';
import { Card } from '../kit/Card';
import { Loading } from '../kit/Loading';
import { PageHeading } from '../kit/PageHeading';
import { loadVatBasis, loadVatPeriod, vatData, vatReadRange } from './vatLoad';
import type { VatBasis, VatPeriodDocuments } from './vatLoad';
import {
  computeVatReturn,
  KOR_THRESHOLD_CENTS,
  korTurnoverCents,
  MONTH_NAMES,
  storedTotalsWarnings,
  VAT_LIST_LIMIT,
  VAT_WARNING_LIMIT,
} from './vatReturn';
import type { VatContribution, VatPeriod, VatRateBucket, VatWarning } from './vatReturn';

export interface VatPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
}

const selectClass = 'rounded-lg border bg-surface px-3 py-2 text-sm text-text-primary';

function startingPeriod(): VatPeriod {
  const now = new Date();
  return { year: now.getFullYear(), type: 'quarter', quarter: Math.floor(now.getMonth() / 3) + 1, month: now.getMonth() + 1 };
}

const rangeKey = (r: { from: string; to: string }) => `${r.from}/${r.to}`;
const rangeOf = (key: string) => {
  const [from = '', to = ''] = key.split('/');
  return { from, to };
};

export function VatPage({ onOpenInvoice }: VatPageProps) {
  const [period, setPeriod] = useState<VatPeriod>(startingPeriod);
  const [years, setYears] = useState<number[]>([]);
  // Whether the stored years have answered: the period may still move to the newest of them.
  const [yearsKnown, setYearsKnown] = useState(false);
  const [basis, setBasis] = useState<VatBasis | null>(null);
  // The documents last read, with the days they cover; until they cover the
  // chosen period the page shows "Laden...".
  const [documents, setDocuments] = useState<{ key: string; read: VatPeriodDocuments } | null>(null);
  const [failed, setFailed] = useState(false);
  const [generation, setGeneration] = useState(0);
  // Periods read before, by their days: choosing one again reads nothing.
  const seen = useRef(new Map<string, VatPeriodDocuments>());
  const request = useRef(0);

  useEffect(() => {
    getAvailableYears().then(
      (list) => {
        setYears(list);
        if (list.length > 0) setPeriod((p) => ({ ...p, year: list[0] ?? p.year }));
        setYearsKnown(true);
      },
      (e: unknown) => {
        console.error('Failed to load available years:', e);
        setYearsKnown(true);
      },
    );
  }, []);

  useEffect(() => {
    let live = true;
    request.current++;
    seen.current = new Map();
    setBasis(null);
    setDocuments(null);
    setFailed(false);
    loadVatBasis().then(
      (b) => {
        if (live) setBasis(b);
      },
      (e: unknown) => {
        console.error('Failed to load VAT data:', e);
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [generation]);

  // The days the chosen period needs, as one text: read again only when they
  // change, and not before the starting year is settled.
  const key = basis && yearsKnown ? rangeKey(vatReadRange(period, basis.company.is_kor)) : null;
  useEffect(() => {
    if (key === null) return;
    const mine = ++request.current;
    const known = seen.current.get(key);
    if (known) {
      setDocuments({ key, read: known });
      return;
    }
    loadVatPeriod(rangeOf(key)).then(
      (read) => {
        seen.current.set(key, read);
        // Only the latest period's answer is shown.
        if (mine === request.current) setDocuments({ key, read });
      },
      (e: unknown) => {
        console.error('Failed to load VAT documents:', e);
        if (mine === request.current) setFailed(true);
      },
    );
  }, [key]);

  const ready = basis !== null && documents !== null && documents.key === key;
  const read = ready ? documents.read : null;
  const result = useMemo(() => (basis && read ? computeVatReturn(vatData(basis, read), period) : null), [basis, read, period]);
  const differing = useMemo(
    () => (basis && read ? storedTotalsWarnings(vatData(basis, read), period) : []),
    [basis, read, period],
  );
  const invoiceIds = useMemo(() => new Set((read?.invoices ?? []).map((i) => i.id)), [read]);
  // The page holds what the return reads of an invoice; the editor gets it whole.
  const openFor = (c: VatContribution) => {
    if (c.ref.source_type !== 'invoice' || !invoiceIds.has(c.ref.source_id)) return undefined;
    const id = c.ref.source_id;
    return () => {
      getInvoice(id).then(
        (invoice) => {
          if (invoice) onOpenInvoice(invoice);
        },
        (e: unknown) => console.error('Failed to open invoice:', e),
      );
    };
  };

  if (failed) {
    return <div className="p-6 text-danger">Kon BTW-gegevens niet laden</div>;
  }

  const yearOptions = years.length > 0 ? years : [period.year];
  return (
    <div className="space-y-6 p-6">
      <PageHeading
        title="BTW Voorbereiding"
        subtitle={
          <>
            Overzicht volgens de rubrieken van de aangifte • Periode:{' '}
            <strong data-testid="vat-period">{result?.period.label ?? ''}</strong>
          </>
        }
      >
        <button
          type="button"
          className="flex items-center gap-2 rounded-lg border px-3 py-2 text-sm hover:bg-bg"
          onClick={() => setGeneration((g) => g + 1)}
        >
          <RefreshCw size={16} aria-hidden="true" />
          Ververs
        </button>
      </PageHeading>

      <Card>
        <div className="flex flex-wrap gap-4">
          <label className="flex flex-col gap-1 text-sm text-text-secondary">
            Jaar
            <select aria-label="Jaar" className={selectClass} value={period.year} onChange={(e) => setPeriod((p) => ({ ...p, year: Number(e.target.value) }))}>
              {yearOptions.map((y) => (
                <option key={y} value={y}>
                  {y}
                </option>
              ))}
            </select>
          </label>
          <label className="flex flex-col gap-1 text-sm text-text-secondary">
            Periode
            <select
              aria-label="Periode"
              className={selectClass}
              value={period.type}
              onChange={(e) => setPeriod((p) => ({ ...p, type: e.target.value as VatPeriod['type'] }))}
            >
              <option value="quarter">Kwartaal</option>
              <option value="month">Maand</option>
            </select>
          </label>
          {period.type === 'quarter' ? (
            <label className="flex flex-col gap-1 text-sm text-text-secondary">
              Kwartaal
              <select aria-label="Kwartaal" className={selectClass} value={period.quarter} onChange={(e) => setPeriod((p) => ({ ...p, quarter: Number(e.target.value) }))}>
                <option value={1}>Q1 (jan–mrt)</option>
                <option value={2}>Q2 (apr–jun)</option>
                <option value={3}>Q3 (jul–sep)</option>
                <option value={4}>Q4 (okt–dec)</option>
              </select>
            </label>
          ) : (
            <label className="flex flex-col gap-1 text-sm text-text-secondary">
              Maand
              <select aria-label="Maand" className={selectClass} value={period.month} onChange={(e) => setPeriod((p) => ({ ...p, month: Number(e.target.value) }))}>
                {MONTH_NAMES.map((name, i) => (
                  <option key={name} value={i + 1}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
          )}
        </div>
      </Card>

      {!ready ? (
        <Loading place="line" />
      ) : !result || !read ? (
        <div className="text-text-secondary">Geen data</div>
      ) : (
        <>
          {result.kor_enabled && (
            <KorGauge year={period.year} turnover={korTurnoverCents(read.invoices, read.credit_notes, period.year)} />
          )}

          {differing.length > 0 && <DifferingTotals key={key ?? ''} warnings={differing} />}

          {result.warnings.length > 0 && (
            <Card>
              <h2 className="mb-3 flex items-center gap-2 text-lg font-semibold text-warning">
                <AlertTriangle size={18} aria-hidden="true" />
                Waarschuwingen ({result.warnings.length})
              </h2>
              <ul className="space-y-1 text-sm text-text-primary" data-testid="vat-warnings">
                {result.warnings.slice(0, VAT_WARNING_LIMIT).map((w, i) => (
                  // The user reads the Dutch sentence; the code stays for the tests and the console.
                  <li key={i} data-warning-code={w.code}>
                    - {w.message}
                  </li>
                ))}
              </ul>
              {result.warnings.length > VAT_WARNING_LIMIT && (
                <p className="mt-2 text-sm text-text-secondary">… en nog {result.warnings.length - VAT_WARNING_LIMIT} meer</p>
              )}
            </Card>
          )}

          <Card>
            <h2 className="mb-4 text-lg font-semibold text-text-primary">Rubriek 1 — Binnenlandse omzet</h2>
            <div className="grid gap-4 md:grid-cols-2">
              <VatRateBucketCard title="1a — 21%" bucket={result.rubric1_domestic.rate21} openFor={openFor} testId="rubric-1a" />
              <VatRateBucketCard title="1b — 9%" bucket={result.rubric1_domestic.rate9} openFor={openFor} testId="rubric-1b" />
            </div>
          </Card>

          <Card>
            <h2 className="mb-4 text-lg font-semibold text-text-primary">Rubriek 3 — EU / Niet-EU</h2>
            <div className="grid gap-4 md:grid-cols-2">
              <VatTurnoverCard
                title="3a — Niet-EU export omzet"
                turnover={result.rubric3.non_eu_exports_turnover_cents}
                contributions={result.rubric3.non_eu_exports_contributions}
                openFor={openFor}
                testId="rubric-3a"
              />
              <VatTurnoverCard
                title="3b — EU B2B (ICP, verlegd) omzet"
                turnover={result.rubric3.eu_services_reverse_charge_turnover_cents}
                contributions={result.rubric3.eu_services_contributions}
                openFor={openFor}
                testId="rubric-3b"
              />
            </div>
          </Card>

          <InputVatCard
            deductible={result.rubric4_input_vat_deductible_cents}
            deductibleRows={result.rubric4_contributions}
            nonDeductible={result.rubric4_non_deductible_cents}
            nonDeductibleRows={result.rubric4_non_deductible_contributions}
            openFor={openFor}
          />

          <Card>
            <h2 className="mb-4 text-lg font-semibold text-text-primary">Rubriek 5 — Resultaat</h2>
            <div className="grid gap-4 md:grid-cols-3">
              <VatResultTile label="Verschuldigde BTW (BTW over omzet)" cents={result.rubric5.output_vat_cents} testId="rubric-5a" />
              <VatResultTile label="Voorbelasting" cents={result.rubric5.input_vat_cents} testId="rubric-5b" />
              <VatResultTile
                label={
                  result.rubric5.payable_cents > 0
                    ? 'Te betalen aan Belastingdienst'
                    : result.rubric5.payable_cents < 0
                      ? 'Terug te vragen van Belastingdienst'
                      : 'Niets te betalen of terug te vragen'
                }
                cents={Math.abs(result.rubric5.payable_cents)}
                tone={result.rubric5.payable_cents > 0 ? 'danger' : result.rubric5.payable_cents < 0 ? 'success' : 'plain'}
                testId="rubric-5-result"
              />
            </div>
          </Card>

          <UnclassifiedCard
            turnover={result.unclassified.turnover_cents}
            vat={result.unclassified.vat_cents}
            rows={result.unclassified.contributions}
          />
        </>
      )}
    </div>
  );
}

function KorGauge({ year, turnover }: { year: number; turnover: number }) {
  const ratio = turnover / KOR_THRESHOLD_CENTS;
  const level = ratio >= 1 ? 'danger' : ratio >= 0.8 ? 'warning' : 'plain';
  const colour = level === 'danger' ? 'text-danger' : level === 'warning' ? 'text-warning' : 'text-text-primary';
  const bar = level === 'danger' ? 'bg-danger' : level === 'warning' ? 'bg-warning' : 'bg-accent-primary';
  const text =
    level === 'danger'
      ? 'Je bent dit jaar boven de KOR-drempel van €20.000 gekomen. Vanaf het moment van overschrijding vervalt de vrijstelling en moet je weer btw in rekening brengen — controleer je situatie bij de Belastingdienst.'
      : level === 'warning'
        ? 'Je nadert de KOR-drempel van €20.000 omzet dit jaar. Houd dit in de gaten — bij overschrijding vervalt de btw-vrijstelling.'
        : 'Omzet dit kalenderjaar (excl. btw) t.o.v. de KOR-drempel van €20.000.';
  return (
    <Card data-testid="kor-gauge" data-level={level}>
      <div className="flex items-center justify-between gap-2 text-sm">
        <span className="font-medium text-text-primary">KOR-omzetdrempel {year}</span>
        <span className={colour}>
          {formatMoney(turnover)} / {formatMoney(KOR_THRESHOLD_CENTS)}
        </span>
      </div>
      <div className="mt-2 h-2 rounded-full bg-bg">
        <div className={`h-2 rounded-full ${bar}`} style={{ width: `${Math.max(0, Math.min(100, ratio * 100))}%` }} />
      </div>
      <p className={`mt-2 text-sm ${level === 'plain' ? 'text-text-secondary' : colour}`}>{text}</p>
    </Card>
  );
}

// The documents whose stored amounts are not those of their lines: the count,
// the first ones as the warnings show theirs, and the rest when asked for (a
// busy quarter may hold a thousand, too many to read or to draw at once).
function DifferingTotals({ warnings }: { warnings: VatWarning[] }) {
  const [all, setAll] = useState(false);
  const shown = all ? warnings : warnings.slice(0, VAT_WARNING_LIMIT);
  return (
    <Card>
      <h2 className="mb-3 flex items-center gap-2 text-lg font-semibold text-warning">
        <AlertTriangle size={18} aria-hidden="true" />
        Bedragen die niet kloppen met de regels ({warnings.length})
      </h2>
      <ul className="space-y-1 text-sm text-text-primary" data-testid="vat-differing-totals">
        {shown.map((w) => (
          <li key={`${w.ref?.source_type ?? ''}:${w.ref?.source_id ?? ''}`} data-warning-code={w.code}>
            - {w.message}
          </li>
        ))}
      </ul>
      {warnings.length > VAT_WARNING_LIMIT && (
        <button type="button" className="mt-2 text-sm text-accent-primary hover:underline" onClick={() => setAll((a) => !a)} aria-expanded={all}>
          {all ? 'Toon alleen de eerste ' + VAT_WARNING_LIMIT : `… en nog ${warnings.length - VAT_WARNING_LIMIT} meer: toon alle`}
        </button>
      )}
    </Card>
  );
}

function Toggle({ open, onToggle, children }: { open: boolean; onToggle: () => void; children: ReactNode }) {
  return (
    <button type="button" className="flex items-center gap-1 text-sm text-accent-primary" onClick={onToggle} aria-expanded={open}>
      {open ? <ChevronDown size={16} aria-hidden="true" /> : <ChevronRight size={16} aria-hidden="true" />}
      {children}
    </button>
  );
}

function OpenInvoiceButton({ onClick }: { onClick?: () => void }) {
  if (!onClick) return null;
  return (
    <button type="button" className="text-xs text-accent-primary hover:underline" onClick={onClick}>
      Open factuur
    </button>
  );
}

function More({ total, suffix = ' meer posten' }: { total: number; suffix?: string }) {
  if (total <= VAT_LIST_LIMIT) return null;
  return (
    <p className="text-xs text-text-secondary">
      … en nog {total - VAT_LIST_LIMIT}
      {suffix}
    </p>
  );
}

type OpenFor = (c: VatContribution) => (() => void) | undefined;

function BucketHead({ title, turnover, vat, open, onToggle }: { title: string; turnover: number; vat: number; open: boolean; onToggle: () => void }) {
  return (
    <div className="flex items-start justify-between gap-2">
      <div>
        <div className="font-medium text-text-primary">{title}</div>
        <div className="text-sm text-text-secondary" data-testid="head-figures">
          Omzet {formatMoney(turnover)} • BTW {formatMoney(vat)}
        </div>
      </div>
      <Toggle open={open} onToggle={onToggle}>
        <span className="sr-only">{title}</span>
      </Toggle>
    </div>
  );
}

function VatRateBucketCard({ title, bucket, openFor, testId }: { title: string; bucket: VatRateBucket; openFor: OpenFor; testId: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded-lg border p-4" data-testid={testId}>
      <BucketHead title={title} turnover={bucket.turnover_cents} vat={bucket.vat_cents} open={open} onToggle={() => setOpen((o) => !o)} />
      {open && (
        <div className="mt-3 space-y-2">
          {bucket.contributions.length === 0 && <p className="text-sm text-text-secondary">Geen posten.</p>}
          {bucket.contributions.slice(0, VAT_LIST_LIMIT).map((c, i) => (
            <div key={i} className="text-sm">
              <div className="flex justify-between gap-2">
                <span>{c.ref.source_number ?? '-'}</span>
                <span>{formatMoney(c.vat_cents)}</span>
              </div>
              <div className="flex justify-between gap-2 text-xs text-text-secondary">
                <span>
                  {formatDate(c.ref.source_date)} • basis {formatMoney(c.base_cents)} • {c.classification}
                </span>
                <OpenInvoiceButton onClick={openFor(c)} />
              </div>
            </div>
          ))}
          <More total={bucket.contributions.length} />
        </div>
      )}
    </div>
  );
}

interface TurnoverCardProps {
  title: string;
  turnover: number;
  contributions: VatContribution[];
  openFor: OpenFor;
  testId: string;
}

function VatTurnoverCard({ title, turnover, contributions, openFor, testId }: TurnoverCardProps) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded-lg border p-4" data-testid={testId}>
      <BucketHead title={title} turnover={turnover} vat={0} open={open} onToggle={() => setOpen((o) => !o)} />
      {open && (
        <div className="mt-3 space-y-2">
          {contributions.length === 0 && <p className="text-sm text-text-secondary">Geen posten.</p>}
          {contributions.slice(0, VAT_LIST_LIMIT).map((c, i) => (
            <div key={i} className="text-sm">
              <div className="flex justify-between gap-2">
                <span>{c.ref.source_number ?? '-'}</span>
                <span>{formatMoney(c.base_cents)}</span>
              </div>
              <div className="flex justify-between gap-2 text-xs text-text-secondary">
                <span>
                  {formatDate(c.ref.source_date)} • {c.classification}
                </span>
                <OpenInvoiceButton onClick={openFor(c)} />
              </div>
            </div>
          ))}
          <More total={contributions.length} />
        </div>
      )}
    </div>
  );
}

function VatContributionRow({ c, openFor, dimmed = false }: { c: VatContribution; openFor: OpenFor; dimmed?: boolean }) {
  return (
    <div className={`text-sm ${dimmed ? 'opacity-60' : ''}`}>
      <div className="flex justify-between gap-2">
        <span>{c.line_description}</span>
        <span>{formatMoney(c.vat_cents)}</span>
      </div>
      <div className="flex justify-between gap-2 text-xs text-text-secondary">
        <span>
          {formatDate(c.ref.source_date)} • {c.classification} • basis {formatMoney(c.base_cents)}
        </span>
        <OpenInvoiceButton onClick={openFor(c)} />
      </div>
    </div>
  );
}

interface InputVatProps {
  deductible: number;
  deductibleRows: VatContribution[];
  nonDeductible: number;
  nonDeductibleRows: VatContribution[];
  openFor: OpenFor;
}

function InputVatCard({ deductible, deductibleRows, nonDeductible, nonDeductibleRows, openFor }: InputVatProps) {
  const [open, setOpen] = useState(false);
  return (
    <Card data-testid="rubric-5b-card">
      <h2 className="mb-4 text-lg font-semibold text-text-primary">Rubriek 5b — Voorbelasting (aftrekbaar)</h2>
      <div className="flex justify-between text-sm">
        <span>Totaal aftrekbare BTW</span>
        <span className="font-medium" data-testid="input-vat-deductible">
          {formatMoney(deductible)}
        </span>
      </div>
      {nonDeductible > 0 && (
        <div className="mt-1 flex justify-between text-sm text-text-secondary">
          <span>Niet-aftrekbare BTW (ter informatie)</span>
          <span data-testid="input-vat-non-deductible">{formatMoney(nonDeductible)}</span>
        </div>
      )}
      <div className="mt-3">
        <Toggle open={open} onToggle={() => setOpen((o) => !o)}>
          {open ? 'Verberg details' : 'Toon details'}
        </Toggle>
      </div>
      {open && (
        <div className="mt-3 space-y-2">
          {deductibleRows.length === 0 ? (
            <p className="text-sm text-text-secondary">Geen aftrekbare BTW in deze periode.</p>
          ) : (
            deductibleRows.slice(0, VAT_LIST_LIMIT).map((c, i) => <VatContributionRow key={i} c={c} openFor={openFor} />)
          )}
          <More total={deductibleRows.length} />
          {nonDeductible > 0 && (
            <>
              <h3 className="pt-2 text-xs font-semibold uppercase text-text-secondary">Niet-aftrekbaar</h3>
              {nonDeductibleRows.slice(0, VAT_LIST_LIMIT).map((c, i) => (
                <VatContributionRow key={i} c={c} openFor={openFor} dimmed />
              ))}
            </>
          )}
        </div>
      )}
    </Card>
  );
}

function VatResultTile({ label, cents, tone = 'plain', testId }: { label: string; cents: number; tone?: 'danger' | 'success' | 'plain'; testId: string }) {
  const style =
    tone === 'danger' ? 'border-danger text-danger' : tone === 'success' ? 'border-success text-success' : 'text-text-primary';
  return (
    <div className={`rounded-lg border p-4 ${style}`} data-testid={testId}>
      <div className="text-sm">{label}</div>
      <div className="mt-1 text-2xl font-bold" data-testid={`${testId}-amount`}>
        {formatMoney(cents)}
      </div>
    </div>
  );
}

function UnclassifiedCard({ turnover, vat, rows }: { turnover: number; vat: number; rows: VatContribution[] }) {
  const [open, setOpen] = useState(false);
  return (
    <Card data-testid="unclassified">
      <h2 className="mb-4 text-lg font-semibold text-text-primary">Ongeclassificeerd (geen aannames)</h2>
      {vat !== 0 && (
        <div className="mb-3 rounded-lg border border-warning bg-warning/10 px-3 py-2 text-sm text-warning">
          Let op: de BTW op ongeclassificeerde posten ({formatMoney(vat)}) is <strong>niet</strong> meegeteld in Rubriek 5.
          Verwerk deze posten handmatig in uw aangifte.
        </div>
      )}
      <div className="flex items-center justify-between gap-2 text-sm">
        <span data-testid="unclassified-figures">
          Omzet: {formatMoney(turnover)} • BTW: {formatMoney(vat)}
        </span>
        <Toggle open={open} onToggle={() => setOpen((o) => !o)}>
          {open ? 'Verberg' : 'Toon'}
        </Toggle>
      </div>
      {open && (
        <div className="mt-3 space-y-2">
          {rows.length === 0 && <p className="text-sm text-text-secondary">Geen ongeclassificeerde posten.</p>}
          {rows.slice(0, VAT_LIST_LIMIT).map((c, i) => (
            <div key={i} className="text-sm">
              <div className="flex justify-between gap-2">
                <span>{c.ref.source_number ?? c.line_description}</span>
                <span>{formatMoney(c.base_cents)}</span>
              </div>
              <div className="text-xs text-text-secondary">
                {formatDate(c.ref.source_date)} • {c.classification}
              </div>
            </div>
          ))}
          <More total={rows.length} />
        </div>
      )}
    </Card>
  );
}
