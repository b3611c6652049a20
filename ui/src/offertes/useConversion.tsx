// Converting an accepted quote into an invoice: the question of its due date, and the step.
// Calls convert_offerte_to_invoice. The due date a new invoice gets: ./offerteDates.ts.
import { useState } from 'react';
import type { MutableRefObject } from 'react';
import type { Business } from '../api/businesses';
import type { Company } from '../api/company';
import type { Invoice } from '../api/invoices';
import { convertOfferteToInvoice } from '../api/offertes';
import type { Offerte } from '../api/offertes';
import { termDaysOf } from '../domain/documentDates';
import { dateProblem } from '../kit/DateField';
import { refusalOr } from '../kit/refusal';
import { conversionDue, presetDueDate } from './offerteDates';
import type { DuePreset } from './offerteDates';
import { ConvertDialog } from './QuoteForm';

export interface ConversionOptions {
  /** The stored quote as the latest step left it. */
  stored: MutableRefObject<Offerte | null>;
  /** The quote as shown. */
  record: Offerte | null;
  setRecord: (offerte: Offerte) => void;
  /** Held while a step of the editor runs: the question does not open then. */
  busy: MutableRefObject<boolean>;
  /** Runs the step alone (see useExclusiveSteps). */
  exclusive: (step: () => Promise<void>) => Promise<void>;
  businesses: Business[];
  company: Company | null;
  /** The relation chosen in the form, for a quote whose record holds none. */
  businessId: string;
  onError: (text: string) => void;
  /** After the invoice was made: the frame told, the editor closed and the invoice opened. */
  onConverted: (invoice: Invoice) => void;
}

/** `openConvert`, the `dialog` it opens (to be drawn by the editor) and `converting` while the core works. */
export function useConversion(options: ConversionOptions) {
  const { stored, record, setRecord, busy, exclusive, businesses, company, businessId, onError, onConverted } = options;
  const [converting, setConverting] = useState(false);
  const [open, setOpen] = useState(false);
  const [preset, setPreset] = useState<DuePreset>('1month');
  const [dueDate, setDueDate] = useState(() => presetDueDate('1month') ?? '');

  const openConvert = () => {
    if (busy.current) return;
    // The same due date a new invoice to this customer would get.
    const customer = businesses.find((b) => b.id === (record?.business_id ?? businessId));
    const start = conversionDue(termDaysOf(customer, company));
    setPreset(start.preset);
    setDueDate(start.dueDate);
    setOpen(true);
  };

  const convert = () =>
    exclusive(async () => {
      const target = stored.current;
      if (!target || target.invoice_id || dateProblem(dueDate) !== null) return;
      setOpen(false);
      setConverting(true);
      try {
        const invoice = await convertOfferteToInvoice(target.id, dueDate);
        // Held at once: whatever follows, this editor never converts this quote again.
        setRecord({ ...target, invoice_id: invoice.id });
        onConverted(invoice);
      } catch (e) {
        console.error('Failed to convert offerte:', e);
        onError(refusalOr('Omzetten mislukt.')(e));
      } finally {
        setConverting(false);
      }
    });

  const dialog = open ? (
    <ConvertDialog
      preset={preset}
      dueDate={dueDate}
      onPreset={setPreset}
      onDueDate={setDueDate}
      onCancel={() => setOpen(false)}
      onConvert={() => void convert()}
    />
  ) : null;

  return { converting, openConvert, dialog };
}
