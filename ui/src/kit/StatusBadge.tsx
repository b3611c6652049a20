// The status of an invoice, credit note or quote as a badge: its Dutch label and tone.
// Calls no command.
// Widget only: the statuses are the core's; their names and tones on screen are ./constants.ts's.
import { Badge } from './Badge';
import { CREDIT_NOTE_STATUS_LABELS, INVOICE_STATUS_LABELS, OFFERTE_STATUS_LABELS } from './constants';
import type { OfferteStatus, StatusLabel } from './constants';

const UNKNOWN_STATUS = (status: string): StatusLabel => ({ label: status, tone: 'neutral' });

export function InvoiceStatusBadge({ status }: { status: string }) {
  const s = INVOICE_STATUS_LABELS[status as keyof typeof INVOICE_STATUS_LABELS] ?? UNKNOWN_STATUS(status);
  return <Badge tone={s.tone}>{s.label}</Badge>;
}

export function CreditNoteStatusBadge({ status }: { status: string }) {
  const s = CREDIT_NOTE_STATUS_LABELS[status as keyof typeof CREDIT_NOTE_STATUS_LABELS] ?? UNKNOWN_STATUS(status);
  return <Badge tone={s.tone}>{s.label}</Badge>;
}

/** The badge of a quote's effective status. */
export function OfferteStatusBadge({ status }: { status: string }) {
  const label = OFFERTE_STATUS_LABELS[status as OfferteStatus] ?? { label: status, tone: 'neutral' as const };
  return <Badge tone={label.tone}>{label.label}</Badge>;
}
