// What the invoice editor says above its cards: where a sent invoice stands beside its
// heading, what its PDF would lack of the seller, and the quote it was made from.
// Calls no command. The standing is the core's (kit/invoiceStanding.ts); the seller's gaps, ./seller.ts.
import type { Company, FormattingSettings } from '../api/company';
import type { Invoice } from '../api/invoices';
import type { OfferteForInvoice } from '../api/offertes';
import { formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { Badge } from '../kit/Badge';
import { invoiceStanding } from '../kit/invoiceStanding';
import { partlyOpen } from './invoiceActions';
import { missingSellerText } from './seller';

/** A sent invoice's standing, and what of it is still to be paid when credit notes took part. */
export function InvoiceStandingBadges({ invoice, settings }: { invoice: Invoice; settings: FormattingSettings | undefined }) {
  const standing = invoiceStanding(invoice);
  const left = partlyOpen(invoice);
  return (
    <>
      <Badge tone={standing.label.tone}>{standing.label.label}</Badge>
      {left !== null && (
        <span className="text-sm text-text-secondary" data-outstanding>
          Nog {formatMoney(left, settings)} te betalen van {formatMoney(invoice.total, settings)}
        </span>
      )}
    </>
  );
}

/** What the PDF will lack of the seller, said before it is exported; nothing when it lacks nothing. */
export function SellerMissingBanner({ company }: { company: Company | null }) {
  const missing = company ? missingSellerText(company, 'factuur') : null;
  if (missing === null) return null;
  return (
    <AlertBanner variant="warning">
      <span data-seller-missing>{missing}</span>
    </AlertBanner>
  );
}

/** "Omgezet van offerte …" with the button that opens that quote. */
export function SourceOfferteStrip({ offerte, onOpen }: { offerte: OfferteForInvoice; onOpen: (offerteId: string) => void }) {
  return (
    <div
      className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-warning/40 bg-warning/10 px-4 py-3 text-sm text-warning"
      data-source-offerte
    >
      <span>Omgezet van offerte {offerte.offerte_number}</span>
      <button type="button" className="btn-secondary !px-3 !py-1.5" onClick={() => onOpen(offerte.offerte_id)}>
        Offerte openen
      </button>
    </div>
  );
}
