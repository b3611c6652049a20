// What one credit note may still credit on its invoice, as the editor holds
// it: the figures last read, the editor's refusal of a total above them, and
// the same asked afresh just before a save. The limit is the core's
// (./creditLimit.ts); reads through ./creditNoteLoad.ts.
import { useState } from 'react';
import type { Company } from '../api/company';
import type { Invoice } from '../api/invoices';
import { creditRoom, overLimitText } from './creditLimit';
import { readCredited } from './creditNoteLoad';
import type { CreditedSoFar } from './creditNoteLoad';

export interface CreditLimit extends CreditedSoFar {
  /** Puts figures just read in place. */
  take: (read: CreditedSoFar) => void;
  /** What the invoice line shows as still to be credited: the core's, every stored credit note counted. */
  shownRemaining: number | null;
  /** The editor's refusal of `total` above what this credit note may credit; null when it fits or is not known. */
  overText: (total: number | null) => string | null;
  /** The same against the figures read afresh, which then are shown. */
  overFresh: (total: number, creditNoteId: string | undefined) => Promise<string | null>;
}

/** The limit of a credit note on `handedOver` (the frame's invoice) until a load gives the core's figures. */
export function useCreditLimit(handedOver: Invoice | null, settings: Company | undefined): CreditLimit {
  const [soFar, setSoFar] = useState<CreditedSoFar>({ invoice: handedOver, credited: 0, ownStored: 0 });

  // This credit note's own stored amount does not count against itself.
  const over = ({ invoice, ownStored }: CreditedSoFar, total: number | null) => {
    const room = creditRoom(invoice, ownStored);
    if (invoice === null || room === null || total === null || total <= room) return null;
    return overLimitText(total, room, invoice.invoice_number, settings);
  };

  const overFresh = async (total: number, creditNoteId: string | undefined) => {
    if (!soFar.invoice) return null;
    const fresh = await readCredited(soFar.invoice.id, soFar.invoice, creditNoteId);
    setSoFar(fresh);
    return over(fresh, total);
  };

  return {
    ...soFar,
    take: setSoFar,
    shownRemaining: soFar.invoice?.creditable ?? null,
    overText: (total) => over(soFar, total),
    overFresh,
  };
}
