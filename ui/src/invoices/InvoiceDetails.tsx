// The invoice editor's own parts: its details card (customer, invoice date,
// payment term and due date, or their values once sent), the term the due
// date follows, the company's logo beside them and the card of its credit
// notes. Calls get_logo_base64, and get_company when the window gains focus.
import { FileMinus, FileText } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import type { Dispatch, SetStateAction } from 'react';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import type { CreditNote } from '../api/creditNotes';
import { getLogoBase64 } from '../api/files';
import { PAYMENT_TERMS, addDays, daysBetween, dueDateFor, termDaysOf, termOf } from '../domain/documentDates';
import type { PaymentTerm } from '../domain/documentDates';
import { formatDate, formatMoney } from '../domain/format';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { DateField, dateProblem } from '../kit/DateField';
import { INPUT, LABEL } from '../kit/Field';
import { CreditNoteStatusBadge } from '../kit/StatusBadge';

export interface InvoiceForm {
  business_id: string;
  invoice_date: string;
  due_date: string;
  notes: string;
}

export interface InvoiceTerm {
  /** The term shown: the preset the dates match while they follow a term in days. */
  term: PaymentTerm;
  /** While not null, the due date follows the invoice date by this many days. */
  termDays: number | null;
  /** A loaded invoice: a stored one keeps its dates, a new one follows `days`. */
  resetTerm: (stored: { invoice_date: string; due_date: string } | null, days: number | null) => void;
  changeInvoiceDate: (invoice_date: string) => void;
  changeCustomer: (business_id: string) => void;
  changeTerm: (next: PaymentTerm) => void;
  changeDueDate: (due_date: string) => void;
}

/**
 * The payment term of the form: a new invoice's due date follows its date by
 * the term in days of its customer or the company, until the user picks a
 * term or a date by hand. A date that is not a real day leaves the due date as
 * it was: it never empties unseen.
 */
export function useInvoiceTerm(
  form: InvoiceForm,
  setForm: Dispatch<SetStateAction<InvoiceForm>>,
  customers: readonly Business[],
  company: Company | null,
  isNew: boolean,
): InvoiceTerm {
  const [chosenTerm, setTerm] = useState<PaymentTerm>('1month');
  const [termDays, setTermDays] = useState<number | null>(isNew ? 30 : null);
  const term: PaymentTerm = termDays !== null ? termOf(form.invoice_date, form.due_date) : chosenTerm;
  // Setters only: it keeps its identity, so a load callback may hold it.
  const resetTerm = useCallback((stored: { invoice_date: string; due_date: string } | null, days: number | null) => {
    setTermDays(days);
    setTerm(stored ? termOf(stored.invoice_date, stored.due_date) : 'custom');
  }, []);
  return {
    term,
    termDays,
    resetTerm,
    changeInvoiceDate: (invoice_date) => {
      const real = dateProblem(invoice_date) === null;
      const due = !real ? null : termDays !== null ? addDays(invoice_date, termDays) : dueDateFor(term, invoice_date);
      setForm({ ...form, invoice_date, due_date: due ?? form.due_date });
    },
    changeCustomer: (business_id) => {
      if (termDays === null) {
        setForm({ ...form, business_id });
        return;
      }
      const days = termDaysOf(customers.find((c) => c.id === business_id), company);
      setTermDays(days);
      const due = dateProblem(form.invoice_date) === null ? addDays(form.invoice_date, days) : form.due_date;
      setForm({ ...form, business_id, due_date: due });
    },
    changeTerm: (next) => {
      setTermDays(null);
      setTerm(next);
      const due = dateProblem(form.invoice_date) === null ? dueDateFor(next, form.invoice_date) : null;
      if (due !== null) setForm({ ...form, due_date: due });
    },
    changeDueDate: (due_date) => {
      setTermDays(null);
      setTerm('custom');
      setForm({ ...form, due_date });
    },
  };
}

/** The company's logo as a data address, read again when its path changes; null without one or when it fails. */
export function useLogo(logoPath: string | null): string | null {
  const [logo, setLogo] = useState<string | null>(null);
  useEffect(() => {
    if (!logoPath) {
      setLogo(null);
      return;
    }
    let live = true;
    getLogoBase64(logoPath).then(
      (data) => live && setLogo(data),
      () => live && setLogo(null),
    );
    return () => {
      live = false;
    };
  }, [logoPath]);
  return logo;
}

export interface InvoiceDetailsCardProps {
  locked: boolean;
  form: InvoiceForm;
  terms: InvoiceTerm;
  customers: readonly Business[];
  /** The customer's name as a sent invoice shows it. */
  customerName: string | null;
  logo: string | null;
  settings: Company | undefined;
}

/** "Factuurgegevens": the fields of a draft, the values of a sent invoice. */
export function InvoiceDetailsCard({ locked, form, terms, customers, customerName, logo, settings }: InvoiceDetailsCardProps) {
  const { term, termDays } = terms;
  const days = daysBetween(form.invoice_date, form.due_date);
  const customerKnown = customers.some((c) => c.id === form.business_id);
  return (
    <Card>
      <div className="mb-4 flex items-start justify-between gap-4">
        <CardTitle icon={<FileText size={18} aria-hidden="true" />}>Factuurgegevens</CardTitle>
        {logo && <img src={logo} alt="Bedrijfslogo" className="max-h-16 max-w-[10rem] object-contain" />}
      </div>
      {locked ? (
        <dl className="grid grid-cols-1 gap-4 md:grid-cols-3" data-locked-fields>
          <div>
            <dt className={LABEL}>Klant</dt>
            <dd className="mt-1 py-2 text-sm text-text-primary">{customerName ?? '-'}</dd>
          </div>
          <div>
            <dt className={LABEL}>Factuurdatum</dt>
            <dd className="mt-1 py-2 text-sm text-text-primary">{formatDate(form.invoice_date, settings)}</dd>
          </div>
          <div>
            <dt className={LABEL}>Vervaldatum</dt>
            <dd className="mt-1 py-2 text-sm text-text-primary">
              {formatDate(form.due_date, settings)}
              {days !== null && <span className="ml-2 text-text-muted">({days} dagen)</span>}
            </dd>
          </div>
        </dl>
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
          <label className={LABEL}>
            Klant *
            <select
              aria-label="Klant *"
              className={`${INPUT} mt-1`}
              value={customerKnown ? form.business_id : ''}
              onChange={(e) => terms.changeCustomer(e.target.value)}
            >
              <option value="">Selecteer klant</option>
              {customers.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
          <label className={LABEL}>
            Factuurdatum *
            <DateField required className={`${INPUT} mt-1`} value={form.invoice_date} onChange={terms.changeInvoiceDate} />
          </label>
          <div>
            <span className={LABEL} id="due-date-label">
              Vervaldatum *
            </span>
            <div className="mt-1 flex gap-2">
              <select
                aria-label="Betalingstermijn"
                className={`${INPUT} !w-auto`}
                value={term}
                onChange={(e) => terms.changeTerm(e.target.value as PaymentTerm)}
              >
                {PAYMENT_TERMS.map((t) => (
                  <option key={t.value} value={t.value}>
                    {t.label}
                  </option>
                ))}
              </select>
              <div className="min-w-0 flex-1">
                <DateField
                  required
                  aria-labelledby="due-date-label"
                  className={`${INPUT} min-w-0`}
                  value={form.due_date}
                  disabled={term !== 'custom'}
                  onChange={terms.changeDueDate}
                />
              </div>
            </div>
            {(term !== 'custom' || termDays !== null) && days !== null && (
              <p className="mt-1 text-xs text-text-muted" data-term-days>
                {days} dagen
              </p>
            )}
          </div>
        </div>
      )}
    </Card>
  );
}

/** The invoice's credit notes, each opening its own editor. */
export function InvoiceCreditNotesCard({
  creditNotes,
  settings,
  onOpen,
}: {
  creditNotes: readonly CreditNote[];
  settings: Company | undefined;
  onOpen: (creditNote: CreditNote) => void;
}) {
  if (creditNotes.length === 0) return null;
  return (
    <Card data-credit-notes>
      <CardTitle icon={<FileMinus size={18} aria-hidden="true" />}>Creditnota's</CardTitle>
      <ul className="divide-y divide-border">
        {creditNotes.map((c) => (
          <li key={c.id}>
            <button
              type="button"
              className="flex w-full flex-wrap items-center justify-between gap-3 py-2 text-left text-sm hover:bg-bg"
              onClick={() => onOpen(c)}
            >
              <span className="font-medium">{c.credit_note_number}</span>
              <span className="text-text-secondary">{formatDate(c.credit_note_date, settings)}</span>
              <CreditNoteStatusBadge status={c.status} />
              <span className="font-medium">{formatMoney(c.total, settings)}</span>
            </button>
          </li>
        ))}
      </ul>
    </Card>
  );
}

/** Reads the company again each time the window gains focus: its settings may change in another window. */
export function useCompanyOnFocus(setCompany: (company: Company) => void) {
  useEffect(() => {
    const onFocus = () => {
      getCompany().then(setCompany, (e: unknown) => console.error('Failed to reload company:', e));
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [setCompany]);
}
