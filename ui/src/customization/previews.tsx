// HTML renditions of the six PDF layouts of an invoice, filled with the
// company's own details and the sample document. They follow the PDF block
// for block; tints are the colour text with a two-digit opacity added, so a
// colour is shown exactly as typed, also when it is not a valid one.
import type { CSSProperties, ReactNode } from 'react';
import type { Company } from '../api/company';
import { formatDate, formatMoney } from '../kit/format';
import {
  SAMPLE_INVOICE,
  SAMPLE_NOTES,
  SAMPLE_VAT_ROWS,
  VENDOR_WEB_ADDRESS,
  sampleInvoiceNumber,
  vatRateText,
} from './appearance';
import type { InvoiceColors, TemplateId } from './appearance';

export type LogoAlignment = 'left' | 'center' | 'right';

export interface PreviewProps {
  company: Company;
  colors: InvoiceColors;
  logo: string | null;
  logoSize: number;
  logoAlignment: LogoAlignment;
  hideCompanyName: boolean;
  dates: { today: string; dueDate: string };
}

const WHITE_DIM = 'rgba(255, 255, 255, 0.9)';

/** The colour text with a two-digit opacity, as the preview's lighter tints. */
const tint = (color: string, opacity: string) => `${color}${opacity}`;

function present(text: string | null | undefined): text is string {
  return typeof text === 'string' && text !== '';
}

function companyLines(c: Company, list: 'standard' | 'studio'): string[] {
  const entries: [string | null | undefined, string][] =
    list === 'standard'
      ? [
          [c.address, ''],
          [c.phone, 'Tel: '],
          [c.email, 'Email: '],
          [c.kvk_number, 'KvK: '],
          [c.vat_number, 'BTW: '],
        ]
      : [
          [c.address, ''],
          [c.phone, 'Tel: '],
          [c.email, ''],
          [c.vat_number, 'BTW nr.: '],
          [c.kvk_number, 'KvK: '],
          [c.iban, 'IBAN: '],
        ];
  return entries.filter(([value]) => present(value)).map(([value, prefix]) => `${prefix}${value}`);
}

function footerSentence(c: Company): string {
  return c.is_kor
    ? 'Vrijgesteld van btw op grond van de kleineondernemersregeling (KOR)'
    : 'Hartelijk dank voor uw opdracht';
}

const CREDIT_LINE = `Gemaakt met ${VENDOR_WEB_ADDRESS}`;

function Lines({ lines }: { lines: readonly ReactNode[] }) {
  return (
    <>
      {lines.map((line, i) => (
        <div key={i}>{line}</div>
      ))}
    </>
  );
}

/** What every layout needs, worked out once from the page's state. */
function docOf(p: PreviewProps) {
  const c = p.company;
  const name = p.hideCompanyName ? '' : c.name;
  const money = (cents: number) => formatMoney(cents, c);
  const due = formatDate(p.dates.dueDate, c);
  const number = sampleInvoiceNumber(p.dates.today);
  const labels = [
    ['Factuurdatum', formatDate(p.dates.today, c)],
    ['Vervaldatum', due],
    ['Betalingstermijn', `${c.default_payment_term} dagen`],
  ] as const;
  return { c, name, money, due, labels, number };
}

type Doc = ReturnType<typeof docOf>;

function Logo({ p, maxWidth }: { p: PreviewProps; maxWidth: number | string }) {
  if (!p.logo) return null;
  return (
    <img
      src={p.logo}
      alt="Logo"
      style={{ maxHeight: p.logoSize, maxWidth, objectFit: 'contain', display: 'inline-block' }}
    />
  );
}

function SenderBlock({ d }: { d: Doc }) {
  return (
    <>
      {d.name !== '' && <div style={{ fontWeight: 700 }}>{d.name}</div>}
      <Lines lines={companyLines(d.c, 'standard')} />
    </>
  );
}

function RecipientBlock() {
  const r = SAMPLE_INVOICE.customer;
  return (
    <>
      <div style={{ fontWeight: 700 }}>{r.name}</div>
      <div>{r.address}</div>
      <div>BTW: {r.vat_number}</div>
    </>
  );
}

/** A line's rate as its cell shows it: "21%", "5,5%". */
const rateCell = (rate: number) => `${vatRateText(rate)}%`;

const cell: CSSProperties = { padding: '8pt', textAlign: 'left' };
const right: CSSProperties = { ...cell, textAlign: 'right' };

function LinesTable({ d, headerStyle }: { d: Doc; headerStyle: CSSProperties }) {
  const head = ['Omschrijving', 'Aantal', 'Prijs', 'BTW', 'Totaal\u00a0'];
  return (
    <table style={{ width: '100%', borderCollapse: 'collapse' }}>
      <thead>
        <tr style={headerStyle}>
          {head.map((h) => (
            <th key={h} style={{ ...cell, fontWeight: 700, width: h === 'Omschrijving' ? '100%' : undefined }}>
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {SAMPLE_INVOICE.lines.map((l) => (
          <tr key={l.description}>
            <td style={cell}>{l.description}</td>
            <td style={cell}>{l.quantity}</td>
            <td style={{ ...right, whiteSpace: 'nowrap' }}>{d.money(l.unit_price)}</td>
            <td style={{ ...cell, whiteSpace: 'nowrap' }}>{rateCell(l.vat_rate)}</td>
            <td style={{ ...right, whiteSpace: 'nowrap', fontWeight: 700 }}>{d.money(l.total)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function TotalsGrid({ d, subtotalLabel = 'Subtotaal (excl. BTW):\u00a0' }: { d: Doc; subtotalLabel?: string }) {
  return (
    <div style={{ display: 'grid', gridTemplateColumns: '1fr auto', rowGap: '4pt' }}>
      <span>{subtotalLabel}</span>
      <span style={{ textAlign: 'right', fontWeight: 700 }}>{d.money(SAMPLE_INVOICE.subtotal)}</span>
      {SAMPLE_VAT_ROWS.map((row) => (
        <Pair
          key={row.rate}
          label={`BTW ${vatRateText(row.rate)}% over\u00a0${d.money(row.base)}:\u00a0`}
          value={d.money(row.amount)}
        />
      ))}
    </div>
  );
}

function Pair({ label, value }: { label: string; value: string }) {
  return (
    <>
      <span>{label}</span>
      <span style={{ textAlign: 'right', fontWeight: 700 }}>{value}</span>
    </>
  );
}

/** The totals block: right-aligned, fixed width, the grid and then the total box. */
function TotalsBlock({
  d,
  widthPt,
  box,
  text,
  before,
}: {
  d: Doc;
  widthPt: number;
  box: CSSProperties;
  text: CSSProperties;
  before?: ReactNode;
}) {
  return (
    <div style={{ marginLeft: 'auto', width: `${widthPt}pt` }}>
      {before}
      <TotalsGrid d={d} />
      <div style={{ height: '8pt' }} />
      <div data-total-box style={{ borderRadius: '4pt', display: 'flex', justifyContent: 'space-between', ...box }}>
        <span style={{ fontWeight: 700, ...text }}>Totaal (incl. BTW):{'\u00a0'}</span>
        <span style={{ fontWeight: 700, ...text }}>{d.money(SAMPLE_INVOICE.total)}</span>
      </div>
    </div>
  );
}

function PaymentLines({ d, numberColor }: { d: Doc; numberColor: string }) {
  const c = d.c;
  return (
    <div>
      <div>{present(c.iban) && <>IBAN: <strong>{c.iban}</strong></>}</div>
      {present(c.bic) && (
        <div>
          BIC: <strong>{c.bic}</strong>
        </div>
      )}
      <div>
        Kenmerk: <strong style={{ color: numberColor }}>{d.number}</strong>
      </div>
      <div>
        Gelieve te betalen voor <strong>{d.due}</strong>
      </div>
    </div>
  );
}

function NotesBox({ fill, labelColor, spacePt }: { fill: string; labelColor: string; spacePt: number }) {
  return (
    <div style={{ marginTop: `${spacePt}pt`, background: fill, padding: '12pt', borderRadius: '4pt' }}>
      <div style={{ fontSize: '9pt', fontWeight: 700, color: labelColor }}>Opmerkingen:</div>
      <div style={{ fontSize: '8pt' }}>{SAMPLE_NOTES}</div>
    </div>
  );
}

function Closing({ d, secondary }: { d: Doc; secondary: string }) {
  return (
    <div style={{ textAlign: 'center', fontSize: '8pt' }}>
      <div style={{ color: tint(secondary, '99') }}>{footerSentence(d.c)}</div>
      <div style={{ color: tint(secondary, '73') }}>{CREDIT_LINE}</div>
    </div>
  );
}

const Space = ({ pt }: { pt: number }) => <div style={{ height: `${pt}pt` }} />;
const Rule = ({ widthPt, color }: { widthPt: number; color: string }) => (
  <div style={{ borderTop: `${widthPt}pt solid ${color}` }} />
);

function PaymentTitle({ color, colon = true }: { color: string; colon?: boolean }) {
  return (
    <div style={{ fontSize: '10pt', fontWeight: 700, color }}>Betaalinformatie{colon ? ':' : ''}</div>
  );
}

function TitleBlock({ p, d, maxWidth }: { p: PreviewProps; d: Doc; maxWidth: number }) {
  return (
    <div>
      <Logo p={p} maxWidth={maxWidth} />
      {p.logo && d.name !== '' && <Space pt={8} />}
      {d.name !== '' && <div style={{ fontSize: '18pt', fontWeight: 700 }}>{d.name}</div>}
    </div>
  );
}

export function ModernPreview(p: PreviewProps) {
  const d = docOf(p);
  const { primary: P, secondary: S, accent: A } = p.colors;
  const first = <TitleBlock p={p} d={d} maxWidth={240} />;
  const second = (textAlign: 'left' | 'right') => (
    <div style={{ textAlign }}>
      <div style={{ fontSize: '20pt', fontWeight: 700 }}>FACTUUR</div>
      <div style={{ fontSize: '14pt', color: WHITE_DIM }}>{d.number}</div>
    </div>
  );
  const align = p.logoAlignment;
  return (
    <>
      <div data-header-band style={{ background: P, color: '#ffffff', padding: '15mm 20mm' }}>
        <div style={{ display: 'grid', gap: '20pt', gridTemplateColumns: align === 'right' ? 'auto 1fr' : '1fr auto' }}>
          {align === 'right' ? (
            <>
              {second('left')}
              <div style={{ textAlign: 'right' }}>{first}</div>
            </>
          ) : (
            <>
              <div style={{ textAlign: align === 'center' ? 'center' : 'left' }}>{first}</div>
              {second('right')}
            </>
          )}
        </div>
      </div>
      <div style={{ padding: '0 20mm' }}>
        <Space pt={16} />
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', columnGap: '24pt' }}>
          <div>
            <div style={{ fontSize: '8pt', color: tint(S, 'B3') }}>Van:</div>
            <SenderBlock d={d} />
          </div>
          <div style={{ textAlign: 'right' }}>
            <div style={{ fontSize: '8pt', color: tint(S, 'B3') }}>Factureren aan:</div>
            <RecipientBlock />
          </div>
        </div>
        <Space pt={16} />
        <Rule widthPt={0.5} color={tint(P, '4D')} />
        <Space pt={16} />
        <div style={{ background: tint(A, '1A'), padding: '12pt', borderRadius: '4pt' }}>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', columnGap: '16pt' }}>
            {d.labels.map(([label, value]) => (
              <div key={label}>
                <div style={{ fontSize: '8pt', fontWeight: 700, color: A }}>{label}:</div>
                <div>{value}</div>
              </div>
            ))}
          </div>
        </div>
        <Space pt={16} />
        <LinesTable d={d} headerStyle={{ background: P, color: '#ffffff' }} />
        <Space pt={16} />
        <TotalsBlock d={d} widthPt={200} box={{ background: P, padding: '12pt' }} text={{ color: '#ffffff' }} />
        <Space pt={24} />
        <Rule widthPt={0.5} color={tint(S, '4D')} />
        <Space pt={16} />
        <PaymentTitle color={P} />
        <Space pt={8} />
        <PaymentLines d={d} numberColor={A} />
        <NotesBox fill={tint(A, '14')} labelColor={A} spacePt={12} />
        <Space pt={16} />
        <Closing d={d} secondary={S} />
        <Space pt={16} />
      </div>
    </>
  );
}

function footerLineParts(d: Doc): ReactNode[] {
  const c = d.c;
  const parts: ReactNode[] = [];
  if (d.name !== '') parts.push(<strong key="name">{d.name}</strong>);
  if (present(c.address)) parts.push(c.address);
  if (present(c.phone)) parts.push(`Tel: ${c.phone}`);
  if (present(c.email)) parts.push(c.email);
  if (present(c.kvk_number)) parts.push(`KvK: ${c.kvk_number}`);
  if (present(c.vat_number)) parts.push(`BTW: ${c.vat_number}`);
  if (present(c.iban)) parts.push(`IBAN: ${c.iban}`);
  return parts.flatMap((part, i) => (i === 0 ? [part] : ['  ·  ', part]));
}

export function FooterPreview(p: PreviewProps) {
  const d = docOf(p);
  const { primary: P, secondary: S, accent: A } = p.colors;
  const muted = tint(S, 'A6');
  return (
    <div style={{ padding: '20mm 20mm 0', display: 'flex', flexDirection: 'column', minHeight: '297mm' }}>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr auto', columnGap: '20pt', alignItems: 'center' }}>
        <TitleBlock p={{ ...p, logoAlignment: 'left' }} d={d} maxWidth={240} />
        <div style={{ textAlign: 'right' }}>
          <div style={{ fontSize: '22pt', fontWeight: 700, color: P }}>FACTUUR</div>
          <Space pt={2} />
          <div style={{ fontSize: '11pt', fontWeight: 600, color: A }}>{d.number}</div>
        </div>
      </div>
      <Space pt={12} />
      <Rule widthPt={1} color={P} />
      <Space pt={18} />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr auto', columnGap: '24pt' }}>
        <div>
          <div style={{ fontSize: '8pt', fontWeight: 700, color: muted }}>FACTUREREN AAN</div>
          <Space pt={5} />
          <RecipientBlock />
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: 'auto auto', columnGap: '10pt', rowGap: '5pt', alignSelf: 'start' }}>
          {d.labels.map(([label, value], i) => (
            <Labelled key={label} label={label} value={value} color={muted} strong={i < 2} />
          ))}
        </div>
      </div>
      <Space pt={20} />
      <LinesTable d={d} headerStyle={{ background: P, color: '#ffffff' }} />
      <Space pt={16} />
      <TotalsBlock d={d} widthPt={220} box={{ background: P, padding: '10pt' }} text={{ color: '#ffffff' }} />
      <Space pt={22} />
      <PaymentTitle color={P} colon={false} />
      <Space pt={6} />
      <PaymentLines d={d} numberColor={A} />
      <div style={{ marginTop: 'auto', paddingTop: '24pt', paddingBottom: '10mm' }}>
        <Rule widthPt={0.5} color={tint(S, '66')} />
        <Space pt={5} />
        <div data-page-footer style={{ textAlign: 'center' }}>
          <div style={{ fontSize: '7.5pt', color: tint(S, 'D9') }}>{footerLineParts(d)}</div>
          <div style={{ fontSize: '7pt', color: tint(S, '8C') }}>
            {footerSentence(d.c)} · {CREDIT_LINE}
          </div>
        </div>
      </div>
    </div>
  );
}

function Labelled({ label, value, color, strong }: { label: string; value: string; color: string; strong: boolean }) {
  return (
    <>
      <span style={{ color }}>{label}:</span>
      <span style={{ fontWeight: strong ? 700 : 400, textAlign: 'right' }}>{value}</span>
    </>
  );
}

const textAlignOf = (a: LogoAlignment) => (a === 'center' ? 'center' : a === 'right' ? 'right' : 'left');

export function BoldPreview(p: PreviewProps) {
  const d = docOf(p);
  const { primary: P, secondary: S, accent: A } = p.colors;
  return (
    <div style={{ display: 'grid', gridTemplateColumns: '33% 67%', minHeight: '297mm' }}>
      <div data-side-column style={{ background: P, color: '#ffffff', padding: '20mm', minWidth: 0 }}>
        {p.logo && (
          <>
            <div style={{ textAlign: textAlignOf(p.logoAlignment) }}>
              <Logo p={p} maxWidth="100%" />
            </div>
            <Space pt={16} />
          </>
        )}
        <div style={{ fontSize: '20pt', fontWeight: 700, overflowWrap: 'anywhere' }}>{d.name}</div>
        <Space pt={16} />
        <div style={{ fontSize: '9pt', color: WHITE_DIM, overflowWrap: 'anywhere' }}>
          <Lines lines={companyLines(d.c, 'standard')} />
        </div>
        <Space pt={32} />
        <Rule widthPt={0.5} color="rgba(255, 255, 255, 0.3)" />
        <Space pt={16} />
        <div style={{ fontSize: '12pt', fontWeight: 700 }}>FACTUUR</div>
        <Space pt={8} />
        <div style={{ fontSize: '16pt', fontWeight: 700, color: A }}>{d.number}</div>
      </div>
      <div style={{ padding: '20mm', minWidth: 0 }}>
        <div style={{ fontSize: '9pt', fontWeight: 700, color: P }}>Factureren aan:</div>
        <Space pt={4} />
        <RecipientBlock />
        <Space pt={24} />
        <div style={{ background: tint(A, '26'), padding: '16pt', borderRadius: '4pt' }}>
          <div style={{ borderLeft: `4pt solid ${A}`, paddingLeft: '12pt' }}>
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', columnGap: '16pt' }}>
              {d.labels.map(([label, value]) => (
                <div key={label}>
                  <div style={{ fontSize: '9pt', fontWeight: 600, color: A }}>{label}</div>
                  <div>{value}</div>
                </div>
              ))}
            </div>
          </div>
        </div>
        <Space pt={24} />
        <LinesTable d={d} headerStyle={{ background: tint(S, '1A'), color: P }} />
        <Space pt={16} />
        <TotalsBlock d={d} widthPt={200} box={{ background: A, padding: '12pt' }} text={{ color: '#ffffff' }} />
        <Space pt={24} />
        <PaymentTitle color={P} />
        <Space pt={8} />
        <PaymentLines d={d} numberColor={A} />
        <NotesBox fill={tint(P, '0D')} labelColor={P} spacePt={16} />
        <Space pt={16} />
        <Closing d={d} secondary={S} />
      </div>
    </div>
  );
}

export function ClassicPreview(p: PreviewProps) {
  const d = docOf(p);
  const { primary: P, secondary: S, accent: A } = p.colors;
  const box: CSSProperties = { border: `2pt solid ${tint(P, '66')}`, padding: '16pt', borderRadius: '4pt' };
  return (
    <div style={{ padding: '20mm' }}>
      <div data-company-header style={{ textAlign: textAlignOf(p.logoAlignment) }}>
        <Logo p={p} maxWidth={300} />
        {d.name !== '' && (
          <>
            {p.logo && <Space pt={12} />}
            <div style={{ fontSize: '22pt', fontWeight: 700, color: P }}>{d.name}</div>
            <Space pt={4} />
          </>
        )}
        <div style={{ fontSize: '10pt' }}>{d.c.address}</div>
      </div>
      <Space pt={8} />
      <Rule widthPt={2} color={P} />
      <Space pt={16} />
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'baseline' }}>
        <span style={{ fontSize: '18pt', fontWeight: 700, color: P }}>FACTUUR</span>
        <span style={{ fontSize: '12pt', fontWeight: 600, color: A }}>{d.number}</span>
      </div>
      <Space pt={8} />
      <Rule widthPt={0.5} color={tint(S, '4D')} />
      <Space pt={16} />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', columnGap: '16pt' }}>
        <div style={box}>
          <div style={{ fontSize: '9pt', fontWeight: 700, color: P }}>Van:</div>
          <Space pt={4} />
          <SenderBlock d={d} />
        </div>
        <div style={box}>
          <div style={{ fontSize: '9pt', fontWeight: 700, color: P }}>Factureren aan:</div>
          <Space pt={4} />
          <RecipientBlock />
        </div>
      </div>
      <Space pt={16} />
      <div style={{ background: tint(S, '0D'), padding: '12pt' }}>
        <div style={{ borderLeft: `4pt solid ${A}`, paddingLeft: '12pt' }}>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', columnGap: '24pt' }}>
            {d.labels.map(([label, value]) => (
              <div key={label}>
                <strong>{label}:</strong> {value}
              </div>
            ))}
          </div>
        </div>
      </div>
      <Space pt={16} />
      <LinesTable d={d} headerStyle={{ background: tint(S, '26'), color: P }} />
      <Space pt={16} />
      <TotalsBlock
        d={d}
        widthPt={200}
        box={{ border: `2pt solid ${P}`, padding: '12pt' }}
        text={{ color: P }}
        before={
          <>
            <Rule widthPt={0.5} color={tint(S, '4D')} />
            <Space pt={4} />
          </>
        }
      />
      <Space pt={24} />
      <Rule widthPt={2} color={P} />
      <Space pt={16} />
      <PaymentTitle color={P} />
      <Space pt={8} />
      <PaymentLines d={d} numberColor={A} />
      <NotesBox fill={tint(A, '14')} labelColor={A} spacePt={12} />
      <Space pt={16} />
      <Closing d={d} secondary={S} />
    </div>
  );
}

export function StudioPreview(p: PreviewProps) {
  const d = docOf(p);
  const { primary: P, secondary: S, accent: A } = p.colors;
  // The fill stands on its own, so a colour the tint cannot be made of still fills the band.
  const band = (direction: string): CSSProperties => ({
    backgroundColor: P,
    backgroundImage: `linear-gradient(${direction}, transparent 55%, ${tint(A, '99')} 100%)`,
    color: '#ffffff',
  });
  const companyBlock = (
    <div style={{ textAlign: 'right' }}>
      {d.name !== '' && <div style={{ fontSize: '10pt', fontWeight: 700 }}>{d.name}</div>}
      <div style={{ fontSize: '8pt' }}>
        <Lines lines={companyLines(d.c, 'studio')} />
      </div>
    </div>
  );
  const badge = p.logo ? (
    <div
      data-logo-badge
      style={{
        background: tint(A, '33'),
        padding: '8pt',
        borderRadius: '8pt',
        display: 'inline-block',
        textAlign: textAlignOf(p.logoAlignment),
      }}
    >
      <Logo p={p} maxWidth={p.logoSize} />
    </div>
  ) : (
    <div />
  );
  const logoRight = p.logoAlignment === 'right' && p.logo !== null;
  const c = d.c;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', minHeight: '297mm' }}>
      <div data-header-band style={{ ...band('135deg'), padding: '20mm 20mm 15mm' }}>
        <div
          style={{
            display: 'grid',
            columnGap: '16pt',
            gridTemplateColumns: logoRight ? '1fr auto' : 'auto 1fr',
            alignItems: 'start',
          }}
        >
          {logoRight ? (
            <>
              {companyBlock}
              {badge}
            </>
          ) : (
            <>
              {badge}
              {companyBlock}
            </>
          )}
        </div>
      </div>
      <div style={{ padding: '16mm 20mm' }}>
        <div style={{ fontSize: '28pt', fontWeight: 700, color: S }}>
          FACTUUR {d.number}
        </div>
        <Space pt={16} />
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', columnGap: '32pt' }}>
          <div>
            {d.labels.slice(0, 2).map(([label, value]) => (
              <div key={label}>
                <strong>{label}:</strong> {value}
              </div>
            ))}
          </div>
          <div style={{ textAlign: 'right' }}>
            <RecipientBlock />
          </div>
        </div>
        <Space pt={24} />
        <table style={{ width: '100%', borderCollapse: 'collapse' }}>
          <thead>
            <tr style={{ color: S }}>
              {['Aantal', 'Omschrijving', 'BTW', 'Prijs', 'Totaal\u00a0'].map((h, i) => (
                <th
                  key={h}
                  style={{
                    padding: '12pt',
                    fontWeight: 700,
                    textAlign: i >= 2 ? 'right' : 'left',
                    borderBottom: `0.5pt solid ${tint(S, '33')}`,
                    width: i === 1 ? '100%' : undefined,
                  }}
                >
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {SAMPLE_INVOICE.lines.map((l) => {
              const td = (align: 'left' | 'right'): CSSProperties => ({
                padding: '12pt',
                textAlign: align,
                borderBottom: `0.5pt solid ${tint(S, '33')}`,
                whiteSpace: align === 'right' ? 'nowrap' : undefined,
              });
              return (
                <tr key={l.description}>
                  <td style={td('left')}>{l.quantity}</td>
                  <td style={td('left')}>{l.description}</td>
                  <td style={td('right')}>{rateCell(l.vat_rate)}</td>
                  <td style={td('right')}>{d.money(l.unit_price)}</td>
                  <td style={{ ...td('right'), fontWeight: 700 }}>{d.money(l.total)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <Space pt={24} />
        <div style={{ marginLeft: 'auto', width: '200pt' }}>
          <TotalsGrid d={d} subtotalLabel={'Subtotaal:\u00a0'} />
          <Space pt={8} />
          <div style={{ display: 'flex', justifyContent: 'space-between', fontSize: '10pt', fontWeight: 700, color: S }}>
            <span>Totaal{'\u00a0'}</span>
            <span>{d.money(SAMPLE_INVOICE.total)}</span>
          </div>
        </div>
      </div>
      <div
        data-bottom-band
        style={{ ...band('315deg'), marginTop: 'auto', padding: '15mm 20mm', textAlign: 'center', fontSize: '9pt', fontWeight: 500 }}
      >
        <div>{present(c.iban) ? `IBAN: ${c.iban} ` : '\u00a0'}</div>
        <div>
          Gelieve te betalen voor <strong>{d.due}</strong>
        </div>
        <div>
          Kenmerk: <strong>{d.number}</strong>
        </div>
        <Space pt={8} />
        <div style={{ fontSize: '8pt', color: 'rgba(255, 255, 255, 0.8)' }}>{footerSentence(c)}</div>
        <div style={{ fontSize: '8pt', color: 'rgba(255, 255, 255, 0.6)' }}>{CREDIT_LINE}</div>
      </div>
    </div>
  );
}

export function MinimalPreview(p: PreviewProps) {
  const d = docOf(p);
  const { primary: P, secondary: S, accent: A } = p.colors;
  const c = d.c;
  const border = `0.5pt solid ${tint(S, '40')}`;
  const td = (align: 'left' | 'right', extra: CSSProperties = {}): CSSProperties => ({
    padding: '10pt',
    border,
    textAlign: align,
    ...extra,
  });
  return (
    <div style={{ padding: '20mm' }}>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr auto', columnGap: '16pt', alignItems: 'end' }}>
        <div>
          <div style={{ textAlign: textAlignOf(p.logoAlignment) }}>
            {p.logo ? (
              <Logo p={p} maxWidth={180} />
            ) : (
              <span style={{ fontSize: '8pt', color: tint(S, '99'), textTransform: 'uppercase' }}>Je logo</span>
            )}
          </div>
          <Space pt={8} />
          <div style={{ fontSize: '24pt', fontWeight: 700 }}>FACTUUR</div>
        </div>
        <div style={{ fontSize: '9pt', textAlign: 'right' }}>Nr. {d.number}</div>
      </div>
      <Space pt={16} />
      <div>
        <strong>Datum:</strong> {d.labels[0][1]}
      </div>
      <Space pt={20} />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', columnGap: '24pt' }}>
        <div>
          <strong>Factureren aan:</strong>
          <Space pt={4} />
          <RecipientBlock />
        </div>
        <div style={{ textAlign: 'right' }}>
          <strong>Van:</strong>
          <Space pt={4} />
          <SenderBlock d={d} />
        </div>
      </div>
      <Space pt={24} />
      <table style={{ width: '100%', borderCollapse: 'collapse', tableLayout: 'fixed' }}>
        <colgroup>
          <col style={{ width: '30.3%' }} />
          <col style={{ width: '15.2%' }} />
          <col style={{ width: '19.7%' }} />
          <col style={{ width: '12.1%' }} />
          <col style={{ width: '22.7%' }} />
        </colgroup>
        <thead>
          <tr style={{ background: 'rgb(240, 240, 240)', color: S }}>
            <th style={td('left', { fontWeight: 700 })}>Omschrijving</th>
            <th style={td('right', { fontWeight: 700 })}>Aantal</th>
            <th style={td('right', { fontWeight: 700 })}>Prijs</th>
            <th style={td('right', { fontWeight: 700 })}>BTW</th>
            <th style={td('right', { fontWeight: 700 })}>Bedrag</th>
          </tr>
        </thead>
        <tbody>
          {SAMPLE_INVOICE.lines.map((l) => (
            <tr key={l.description}>
              <td style={td('left')}>{l.description}</td>
              <td style={td('right')}>{l.quantity}</td>
              <td style={td('right')}>{d.money(l.unit_price)}</td>
              <td style={td('right')}>{rateCell(l.vat_rate)}</td>
              <td style={td('right', { fontWeight: 700 })}>{d.money(l.total)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <Space pt={16} />
      <div style={{ marginLeft: 'auto', width: '200pt' }}>
        <TotalsGrid d={d} />
        <Space pt={4} />
        <Rule widthPt={0.5} color={tint(S, '66')} />
        <Space pt={4} />
        <div style={{ fontWeight: 700 }}>
          Totaal (incl. BTW):{'\u00a0'} {d.money(SAMPLE_INVOICE.total)}
        </div>
      </div>
      <Space pt={20} />
      <div style={{ fontSize: '9pt' }}>
        <strong>Betaalmethode:</strong>{' '}
        {present(c.iban) ? `Bankoverschrijving – ${c.iban}` : 'Bankoverschrijving'}
      </div>
      <Space pt={12} />
      <div>
        <strong>Opmerking:</strong> Hartelijk dank voor uw opdracht!
      </div>
      <Space pt={24} />
      <Closing d={d} secondary={S} />
      <Space pt={32} />
      <div style={{ height: '28pt', background: P }} />
      <div style={{ height: '20pt', background: A }} />
    </div>
  );
}

export const PREVIEWS: Record<TemplateId, (p: PreviewProps) => ReactNode> = {
  modern: ModernPreview,
  classic: ClassicPreview,
  bold: BoldPreview,
  studio: StudioPreview,
  minimal: MinimalPreview,
  footer: FooterPreview,
};

/** The white A4 sheet holding the chosen layout, in the chosen font. */
export function InvoicePreview({
  template,
  fontFamily,
  ...props
}: PreviewProps & { template: TemplateId; fontFamily: string | null }) {
  const Layout = PREVIEWS[template];
  return (
    <div
      data-testid="invoice-preview"
      data-template={template}
      className="overflow-hidden bg-white shadow-lg [zoom:0.75] 2xl:[zoom:0.9]"
      style={{
        width: '210mm',
        minHeight: '297mm',
        fontSize: '9pt',
        color: props.colors.secondary,
        borderRadius: template === 'studio' ? 12 : undefined,
        ...(fontFamily ? { fontFamily } : {}),
      }}
    >
      <Layout {...props} />
    </div>
  );
}
