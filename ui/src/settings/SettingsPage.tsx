// The settings page: the company profile, the invoicing defaults with the
// quote texts, the display formatting and the privacy switch, in four tabs
// that share one state. The invoice appearance fields are edited elsewhere and
// are saved back here exactly as they were loaded.
import { Building2, Palette, ReceiptEuro, RotateCcw, ShieldCheck } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { getCompany, updateCompany } from '../api/company';
import type { Company } from '../api/company';
import { getOfferteDefaults, updateOfferteDefaults } from '../api/offertes';
import { setFormattingSettings } from '../domain/format';
import { ibanWarning, kvkWarning, vatIdWarning } from '../domain/identity';
import { AlertBanner } from '../kit/AlertBanner';
import { Card } from '../kit/Card';
import { BUILTIN_OFFERTE_INTRO, BUILTIN_OFFERTE_OUTRO } from '../kit/constants';
import { Field, SETTINGS_INPUT } from '../kit/Field';
import { Loading } from '../kit/Loading';
import { PageHeading } from '../kit/PageHeading';
import { SaveControls, useSaveStatus } from '../kit/SaveStatus';
import { useLeaveGuard } from '../kit/unsaved';
import { formatPreviewAmount, formatPreviewDate } from './preview';
import { PrivacyCard } from './PrivacyCard';

interface Option {
  value: string;
  label: string;
}

export const LEGAL_FORM_LABELS: readonly Option[] = [
  { value: 'sole_proprietor', label: 'Eenmanszaak' },
  { value: 'bv', label: 'B.V.' },
  { value: 'nv', label: 'N.V.' },
  { value: 'vof', label: 'V.O.F.' },
  { value: 'other', label: 'Overig' },
];

export type SettingsTabId = 'company' | 'invoicing' | 'formatting' | 'privacy';

export const SETTINGS_TABS: readonly { id: SettingsTabId; label: string; icon: LucideIcon }[] = [
  { id: 'company', label: 'Bedrijf', icon: Building2 },
  { id: 'invoicing', label: 'Facturatie', icon: ReceiptEuro },
  { id: 'formatting', label: 'Opmaak', icon: Palette },
  { id: 'privacy', label: 'Privacy', icon: ShieldCheck },
];

const DATE_FORMATS: readonly Option[] = [
  { value: 'DD-MM-YYYY', label: 'DD-MM-YYYY (31-12-2024)' },
  { value: 'MM-DD-YYYY', label: 'MM-DD-YYYY (12-31-2024)' },
  { value: 'YYYY-MM-DD', label: 'YYYY-MM-DD (2024-12-31)' },
  { value: 'DD/MM/YYYY', label: 'DD/MM/YYYY (31/12/2024)' },
  { value: 'MM/DD/YYYY', label: 'MM/DD/YYYY (12/31/2024)' },
];

const CURRENCIES: readonly Option[] = [
  { value: 'EUR', label: 'EUR (€)' },
  { value: 'USD', label: 'USD ($)' },
  { value: 'GBP', label: 'GBP (£)' },
  { value: 'JPY', label: 'JPY (¥)' },
  { value: 'CHF', label: 'CHF' },
];

export const CURRENCY_SYMBOLS: Readonly<Record<string, string>> = {
  EUR: '€',
  USD: '$',
  GBP: '£',
  JPY: '¥',
  CHF: 'CHF',
};

const DECIMAL_SEPARATORS: readonly Option[] = [
  { value: ',', label: 'Komma (,) — 1.234,56' },
  { value: '.', label: 'Punt (.) — 1,234.56' },
];

const THOUSANDS_SEPARATORS: readonly Option[] = [
  { value: '.', label: 'Punt (.) — 1.234,56' },
  { value: ',', label: 'Komma (,) — 1,234.56' },
  { value: ' ', label: 'Spatie ( ) — 1 234,56' },
  { value: '', label: 'Geen — 1234,56' },
];

export const MISSING_NAME_OR_ADDRESS =
  'Vul bedrijfsnaam en adres in — deze staan op elke factuur en offerte.';

// Amounts typed with equal separators could not be read back: "1.234.56" has
// no way of telling the decimals from the thousands.
export const EQUAL_SEPARATORS =
  'Het decimaalscheidingsteken en het duizendtalscheidingsteken mogen niet hetzelfde zijn — anders zijn bedragen niet meer goed te lezen. Kies twee verschillende tekens.';


/**
 * What holds the save back, in Dutch, naming the field and the tab it is on
 * (whichever tab is open), with the field to put the cursor in; null when
 * nothing does.
 */
export function saveBlocker(company: Company): { text: string; tab: SettingsTabId; fieldId: string } | null {
  const noName = company.name.trim() === '';
  const noAddress = company.address.trim() === '';
  if (noName || noAddress) {
    const fields = noName && noAddress ? 'de velden „Bedrijfsnaam” en „Adres”' : noName ? 'het veld „Bedrijfsnaam”' : 'het veld „Adres”';
    return {
      text: `Opslaan kan nog niet: vul op het tabblad Bedrijf ${fields} in. Ze staan op elke factuur en offerte.`,
      tab: 'company',
      fieldId: noName ? 'settings-name' : 'settings-address',
    };
  }
  if (company.decimal_separator === company.thousands_separator) {
    return {
      text: 'Opslaan kan nog niet: kies op het tabblad Opmaak een ander „Duizendtalscheidingsteken” dan het „Decimaalscheidingsteken”.',
      tab: 'formatting',
      fieldId: 'settings-thousands',
    };
  }
  return null;
}

type OptionalText =
  | 'trade_name'
  | 'kvk_number'
  | 'vat_number'
  | 'iban'
  | 'bic'
  | 'email'
  | 'phone';
type TextField = 'name' | 'legal_form' | 'address' | 'country' | OptionalText;

/** The payment term is the whole number the text starts with, or 0 without one. */
function leadingWholeNumber(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? 0 : value;
}

/** The options, plus the stored value as its own entry when it is none of them. */
function withCurrent(options: readonly Option[], current: string): readonly Option[] {
  if (options.some((o) => o.value === current)) return options;
  return [...options, { value: current, label: current === '' ? '(leeg)' : current }];
}

export function SettingsPage() {
  const [company, setCompany] = useState<Company | null>(null);
  const [introText, setIntroText] = useState('');
  const [outroText, setOutroText] = useState('');
  const [saving, setSaving] = useState(false);
  const [loading, setLoading] = useState(true);
  const saveStatus = useSaveStatus();
  const [activeTab, setActiveTab] = useState<SettingsTabId>('company');
  // Set by a save that was held back: from then on the page says what holds it back.
  const [refused, setRefused] = useState(false);
  // What was loaded or last saved: leaving with anything else asks first.
  const [stored, setStored] = useState<string | null>(null);
  const current = company ? JSON.stringify([company, introText, outroText]) : null;
  useLeaveGuard(stored !== null && current !== stored);

  useEffect(() => {
    let gone = false;
    void (async () => {
      try {
        const [loaded, defaults] = await Promise.all([getCompany(), getOfferteDefaults()]);
        if (gone) return;
        const intro = defaults.intro_text ?? BUILTIN_OFFERTE_INTRO;
        const outro = defaults.outro_text ?? BUILTIN_OFFERTE_OUTRO;
        setCompany(loaded);
        setIntroText(intro);
        setOutroText(outro);
        setStored(JSON.stringify([loaded, intro, outro]));
      } catch (error) {
        console.error('Failed to load settings:', error);
        if (!gone) setCompany(null);
      } finally {
        if (!gone) setLoading(false);
      }
    })();
    return () => {
      gone = true;
    };
  }, []);

  const update = <K extends keyof Company>(field: K, value: Company[K]) => {
    setCompany((current) => (current ? { ...current, [field]: value } : current));
  };

  const save = async () => {
    if (!company) return;
    const blocker = saveBlocker(company);
    if (blocker) {
      setRefused(true);
      window.alert(blocker.tab === 'company' ? MISSING_NAME_OR_ADDRESS : EQUAL_SEPARATORS);
      setActiveTab(blocker.tab);
      // The field that holds the save back, once its tab is shown.
      window.setTimeout(() => document.getElementById(blocker.fieldId)?.focus(), 0);
      return;
    }
    setRefused(false);
    const record = company;
    setSaving(true);
    saveStatus.start();
    try {
      await updateCompany(record);
      await updateOfferteDefaults(introText, outroText);
      setStored(JSON.stringify([record, introText, outroText]));
      setFormattingSettings(record);
      saveStatus.finish('success');
    } catch (error) {
      console.error('Failed to save:', error);
      saveStatus.finish('error');
    } finally {
      setSaving(false);
    }
  };

  // The heading stands at once, before the company and the quote texts are
  // in: only the form and its save button wait for them.
  const heading = (
    <PageHeading title="Instellingen" subtitle="Beheer bedrijfsgegevens en voorkeuren">
      {company && <SaveControls status={saveStatus.status} saving={saving} onSave={() => void save()} />}
    </PageHeading>
  );
  if (loading || !company) {
    return (
      <div className="p-6 space-y-6 max-w-4xl">
        {heading}
        {loading ? <Loading place="line" /> : <p className="text-text-secondary">Geen bedrijf gevonden</p>}
      </div>
    );
  }

  const blocked = refused ? saveBlocker(company) : null;
  const text = (field: TextField) => company[field] ?? '';
  const onText = (field: TextField) => (value: string) => update(field, value);

  return (
    <div className="p-6 space-y-6 max-w-4xl">
      {heading}
      {blocked && (
        <AlertBanner variant="warning">
          <span data-save-blocked>{blocked.text}</span>
        </AlertBanner>
      )}

      <div role="tablist" className="flex gap-1 border-b border-border">
        {SETTINGS_TABS.map(({ id, label, icon: Icon }) => {
          const active = id === activeTab;
          return (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={active}
              onClick={() => setActiveTab(id)}
              className={`-mb-px flex items-center gap-2 border-b-2 px-4 py-2 text-sm font-medium transition-colors ${
                active
                  ? 'border-accent-primary text-accent-primary'
                  : 'border-transparent text-text-secondary hover:text-text-primary'
              }`}
            >
              <Icon size={16} aria-hidden />
              {label}
            </button>
          );
        })}
      </div>

      {activeTab === 'company' && (
        <>
          <Card>
            <div className="mb-6 flex items-center gap-4 border-b border-border pb-6">
              <div className="flex h-16 w-16 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br from-accent-primary to-accent-secondary">
                <Building2 size={32} className="text-on-accent" aria-hidden />
              </div>
              <div>
                <h2 className="text-lg font-semibold text-text-primary">Bedrijfsinformatie</h2>
                <p className="text-sm text-text-secondary">Algemene gegevens</p>
              </div>
            </div>
            <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
              <Field htmlFor="settings-name" label="Bedrijfsnaam *">
                <TextInput id="settings-name" required value={text('name')} onChange={onText('name')} />
              </Field>
              <Field htmlFor="settings-trade-name" label="Handelsnaam">
                <TextInput
                  id="settings-trade-name"
                  value={text('trade_name')}
                  onChange={onText('trade_name')}
                />
              </Field>
              <Field htmlFor="settings-legal-form" label="Rechtsvorm *">
                <Select
                  id="settings-legal-form"
                  options={LEGAL_FORM_LABELS}
                  value={company.legal_form}
                  onChange={onText('legal_form')}
                />
              </Field>
              <Field htmlFor="settings-kvk" label="KvK-nummer" warning={kvkWarning(text('kvk_number'))}>
                <TextInput id="settings-kvk" value={text('kvk_number')} onChange={onText('kvk_number')} />
              </Field>
              <Field htmlFor="settings-vat" label="BTW-nummer" warning={vatIdWarning(text('vat_number'))}>
                <TextInput id="settings-vat" value={text('vat_number')} onChange={onText('vat_number')} />
              </Field>
              <Field htmlFor="settings-country" label="Land">
                <TextInput
                  id="settings-country"
                  placeholder="Nederland"
                  value={text('country')}
                  onChange={onText('country')}
                />
              </Field>
              <Field htmlFor="settings-address" label="Adres *" wide>
                {/* Several lines, kept as typed or pasted: the invoices print them as they stand. */}
                <textarea
                  id="settings-address"
                  required
                  rows={2}
                  value={text('address')}
                  onChange={(e) => onText('address')(e.target.value)}
                  className={`${SETTINGS_INPUT} resize-y`}
                />
              </Field>
              <Field htmlFor="settings-email" label="E-mail">
                <TextInput
                  id="settings-email"
                  type="email"
                  value={text('email')}
                  onChange={onText('email')}
                />
              </Field>
              <Field htmlFor="settings-phone" label="Telefoon">
                <TextInput id="settings-phone" type="tel" value={text('phone')} onChange={onText('phone')} />
              </Field>
            </div>
          </Card>
          <Card>
            <h2 className="mb-4 text-lg font-semibold text-text-primary">Bankgegevens</h2>
            <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
              <Field htmlFor="settings-iban" label="IBAN" warning={ibanWarning(text('iban'))}>
                <TextInput id="settings-iban" mono value={text('iban')} onChange={onText('iban')} />
              </Field>
              <Field htmlFor="settings-bic" label="BIC">
                <TextInput id="settings-bic" mono value={text('bic')} onChange={onText('bic')} />
              </Field>
            </div>
          </Card>
        </>
      )}

      {activeTab === 'invoicing' && (
        <>
          <Card>
            <h2 className="mb-4 text-lg font-semibold text-text-primary">Factuurinstellingen</h2>
            <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
              <Field htmlFor="settings-payment-term" label="Standaard betaaltermijn (dagen)">
                <input
                  id="settings-payment-term"
                  type="number"
                  min={0}
                  value={company.default_payment_term}
                  onChange={(e) => update('default_payment_term', leadingWholeNumber(e.target.value))}
                  className={SETTINGS_INPUT}
                />
              </Field>
              <div className="flex items-center">
                <label className="flex cursor-pointer items-start gap-3">
                  <input
                    type="checkbox"
                    checked={company.is_kor}
                    onChange={(e) => update('is_kor', e.target.checked)}
                    className="mt-1 h-4 w-4 rounded border-border text-accent-primary"
                  />
                  <span>
                    <span className="block font-medium text-text-primary">KOR-regeling</span>
                    <span className="block text-sm text-text-secondary">Kleineondernemersregeling</span>
                  </span>
                </label>
              </div>
            </div>
          </Card>
          <Card>
            <h2 className="text-lg font-semibold text-text-primary">Offerte standaardteksten</h2>
            <p className="mb-4 mt-1 text-sm text-text-secondary">
              De begeleidende tekst waarmee elke nieuwe offerte wordt voorgevuld. Je kunt deze per
              offerte nog aanpassen.
            </p>
            <div className="space-y-4">
              <QuoteText
                id="settings-offerte-intro"
                label="Inleiding"
                rows={4}
                value={introText}
                builtin={BUILTIN_OFFERTE_INTRO}
                onChange={setIntroText}
              />
              <QuoteText
                id="settings-offerte-outro"
                label="Afsluiting"
                rows={6}
                value={outroText}
                builtin={BUILTIN_OFFERTE_OUTRO}
                onChange={setOutroText}
              />
            </div>
          </Card>
        </>
      )}

      {activeTab === 'formatting' && (
        <Card>
          <h2 className="mb-4 text-lg font-semibold text-text-primary">Opmaak &amp; Formaat</h2>
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
            <Field htmlFor="settings-date-format" label="Datumformaat">
              <Select
                id="settings-date-format"
                options={DATE_FORMATS}
                value={company.date_format}
                onChange={(value) => update('date_format', value)}
              />
            </Field>
            <Field htmlFor="settings-currency" label="Valuta">
              <Select
                id="settings-currency"
                options={CURRENCIES}
                value={company.currency}
                onChange={(value) =>
                  setCompany((current) =>
                    current
                      ? {
                          ...current,
                          currency: value,
                          currency_symbol: CURRENCY_SYMBOLS[value] ?? current.currency_symbol,
                        }
                      : current,
                  )
                }
              />
            </Field>
            <Field htmlFor="settings-currency-symbol" label="Valutateken">
              <TextInput
                id="settings-currency-symbol"
                maxLength={3}
                placeholder="€"
                value={company.currency_symbol}
                onChange={(value) => update('currency_symbol', value)}
              />
            </Field>
            <Field htmlFor="settings-decimal" label="Decimaalscheidingsteken">
              <Select
                id="settings-decimal"
                options={DECIMAL_SEPARATORS}
                value={company.decimal_separator}
                onChange={(value) => update('decimal_separator', value)}
              />
            </Field>
            <Field htmlFor="settings-thousands" label="Duizendtalscheidingsteken">
              <Select
                id="settings-thousands"
                options={THOUSANDS_SEPARATORS}
                value={company.thousands_separator}
                onChange={(value) => update('thousands_separator', value)}
              />
            </Field>
            <div data-format-preview className="rounded-lg border border-border bg-bg p-4 md:col-span-2">
              <p className="text-sm text-text-secondary">Voorbeeld:</p>
              <p data-preview-amount className="text-2xl font-semibold text-text-primary">
                {company.currency_symbol} {formatPreviewAmount(company)}
              </p>
              <p data-preview-date className="text-sm text-text-secondary">
                Datum: {formatPreviewDate(company)}
              </p>
            </div>
          </div>
        </Card>
      )}

      {activeTab === 'privacy' && <PrivacyCard />}
    </div>
  );
}

function TextInput(props: {
  id: string;
  value: string;
  onChange: (value: string) => void;
  type?: 'text' | 'email' | 'tel';
  placeholder?: string;
  required?: boolean;
  maxLength?: number;
  mono?: boolean;
}) {
  return (
    <input
      id={props.id}
      type={props.type ?? 'text'}
      value={props.value}
      placeholder={props.placeholder}
      required={props.required}
      maxLength={props.maxLength}
      onChange={(e) => props.onChange(e.target.value)}
      className={props.mono ? `${SETTINGS_INPUT} font-mono` : SETTINGS_INPUT}
    />
  );
}

function Select(props: {
  id: string;
  options: readonly Option[];
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <select
      id={props.id}
      value={props.value}
      onChange={(e) => props.onChange(e.target.value)}
      className={SETTINGS_INPUT}
    >
      {withCurrent(props.options, props.value).map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

function QuoteText(props: {
  id: string;
  label: string;
  rows: number;
  value: string;
  builtin: string;
  onChange: (value: string) => void;
}) {
  return (
    <div>
      <div className="mb-1 flex items-center justify-between gap-2">
        <label htmlFor={props.id} className="text-sm font-medium text-text-primary">
          {props.label}
        </label>
        <button
          type="button"
          title="Herstel de standaardtekst"
          disabled={props.value === props.builtin}
          onClick={() => props.onChange(props.builtin)}
          className="flex items-center gap-1 text-sm text-accent-primary hover:underline disabled:cursor-not-allowed disabled:text-text-muted disabled:no-underline"
        >
          <RotateCcw size={14} aria-hidden />
          Herstel standaardtekst
        </button>
      </div>
      <textarea
        id={props.id}
        rows={props.rows}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        className={`${SETTINGS_INPUT} resize-y`}
      />
    </div>
  );
}
