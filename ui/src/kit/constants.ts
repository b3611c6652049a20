// The statuses of invoices, credit notes and quotes with their Dutch labels and tones, the payment
// methods and the quote's built-in texts. Calls no command.
// The statuses themselves are the core's (src/commands/invoices.h and offertes.h); these are their names on screen.
import type { BadgeTone } from './Badge';

export const InvoiceStatus = {
  DRAFT: 'draft',
  SENT: 'sent',
  PAID: 'paid',
  OVERDUE: 'overdue',
  CANCELLED: 'cancelled',
} as const;
export type InvoiceStatus = (typeof InvoiceStatus)[keyof typeof InvoiceStatus];

export const PaymentMethod = {
  BANK_TRANSFER: 'bank_transfer',
  CASH: 'cash',
  CARD: 'card',
  OTHER: 'other',
} as const;
export type PaymentMethod = (typeof PaymentMethod)[keyof typeof PaymentMethod];

export interface StatusLabel {
  label: string;
  tone: BadgeTone;
}

export const INVOICE_STATUS_LABELS: Record<InvoiceStatus, StatusLabel> = {
  draft: { label: 'Concept', tone: 'neutral' },
  sent: { label: 'Verzonden', tone: 'info' },
  paid: { label: 'Betaald', tone: 'success' },
  overdue: { label: 'Verlopen', tone: 'danger' },
  cancelled: { label: 'Geannuleerd', tone: 'neutral' },
};

export type OfferteStatus = 'concept' | 'verstuurd' | 'geaccepteerd' | 'afgewezen' | 'verlopen';

export const OFFERTE_STATUS_LABELS: Record<OfferteStatus, StatusLabel> = {
  concept: { label: 'Concept', tone: 'neutral' },
  verstuurd: { label: 'Verstuurd', tone: 'info' },
  geaccepteerd: { label: 'Geaccepteerd', tone: 'success' },
  afgewezen: { label: 'Afgewezen', tone: 'danger' },
  verlopen: { label: 'Verlopen', tone: 'warning' },
};

export type CreditNoteStatus = 'draft' | 'sent';

export const CREDIT_NOTE_STATUS_LABELS: Record<CreditNoteStatus, StatusLabel> = {
  draft: { label: 'Concept', tone: 'neutral' },
  sent: { label: 'Verzonden', tone: 'purple' },
};

export const BUILTIN_OFFERTE_INTRO =
  'Hartelijk dank voor uw interesse in onze diensten. Naar aanleiding van uw aanvraag hebben wij met plezier de volgende offerte voor u opgesteld. Wij streven ernaar u een duidelijk en volledig overzicht te bieden van de werkzaamheden en de bijbehorende kosten.';

export const BUILTIN_OFFERTE_OUTRO = [
  'Het totaalbedrag is inclusief btw, tenzij anders aangegeven. Deze offerte is geldig tot de hierboven vermelde datum.',
  'Bij akkoord vernemen wij dat graag van u, waarna wij de samenwerking zo spoedig mogelijk kunnen opstarten. Heeft u vragen of wenst u aanpassingen? Neem dan gerust contact met ons op \u2014 wij helpen u graag verder.',
  'Wij hopen op een prettige samenwerking.',
].join('\n\n');
