// The credit-note editor's own parts: the strip naming the invoice it
// credits and its details card (customer, date, reference and what may still
// be credited on that invoice). Calls no command.
import { FileMinus } from 'lucide-react';
import type { Company } from '../api/company';
import type { Invoice } from '../api/invoices';
import { formatDate, formatMoney } from '../domain/format';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { DateField } from '../kit/DateField';
import { INPUT, LABEL } from '../kit/Field';

/** "Creditering op factuur …" with the way to that invoice. */
export function CreditedInvoiceStrip({ number, onOpen }: { number: string; onOpen: () => void }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-border bg-surface px-4 py-3 text-sm">
      <span>Creditering op factuur {number}</span>
      <button type="button" className="btn-secondary !px-3 !py-1.5" onClick={onOpen}>
        Factuur openen
      </button>
    </div>
  );
}

export interface CreditNoteDetailsCardProps {
  relationName: string | null;
  readOnly: boolean;
  date: string;
  onDate: (date: string) => void;
  invoice: Invoice | null;
  /** What the invoice's credit notes credit, this one included. */
  credited: number;
  /** What may still be credited on the invoice; null while it is not known. */
  remaining: number | null;
  overLimit: boolean;
  settings: Company | undefined;
}

/** "Creditnotagegevens". */
export function CreditNoteDetailsCard({
  relationName,
  readOnly,
  date,
  onDate,
  invoice,
  credited,
  remaining,
  overLimit,
  settings,
}: CreditNoteDetailsCardProps) {
  return (
    <Card>
      <CardTitle icon={<FileMinus size={18} aria-hidden="true" />}>Creditnotagegevens</CardTitle>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <div>
          <span className={LABEL}>Klant</span>
          <p className="mt-1 py-2 text-sm text-text-primary" data-relation>
            {relationName ?? '-'}
          </p>
        </div>
        {readOnly ? (
          <div>
            <span className={LABEL}>Creditnotadatum</span>
            <p className="mt-1 py-2 text-sm text-text-primary" data-locked-date>
              {formatDate(date, settings)}
            </p>
          </div>
        ) : (
          <label className={LABEL}>
            Creditnotadatum *
            <DateField
              required
              className={`${INPUT} mt-1`}
              value={date}
              onChange={onDate}
            />
          </label>
        )}
        <div>
          <span className={LABEL}>Referentie</span>
          <p className="mt-1 py-2 text-sm text-text-primary">
            {invoice ? `Factuur ${invoice.invoice_number}` : '-'}
          </p>
        </div>
      </div>
      {invoice && remaining !== null && (
        <p className="mt-4 text-sm text-text-secondary" data-credit-limit>
          Factuurbedrag {formatMoney(invoice.total, settings)}
          {credited > 0 && ` · al gecrediteerd ${formatMoney(credited, settings)}`}
          {' · nog te crediteren '}
          <span className={overLimit ? 'font-semibold text-danger' : ''} data-remaining>
            {formatMoney(remaining, settings)}
          </span>
        </p>
      )}
    </Card>
  );
}
