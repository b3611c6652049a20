import type { Offerte, OfferteLine } from '../api/offertes';

/** A stored quote: a concept of 121,00 unless the test says otherwise. */
export function quote(fields: Partial<Offerte> = {}): Offerte {
  const id = fields.id ?? 'q1';
  return {
    id,
    company_id: 'c1',
    business_id: 'b1',
    contact_id: null,
    offerte_number: 'OFF-2026-001',
    offerte_date: '2026-03-01',
    valid_until: '2026-03-31',
    status: 'concept',
    effective_status: 'concept',
    subject: 'Website',
    intro_text: 'Inleiding',
    outro_text: 'Afsluiting',
    subtotal: 10000,
    vat_total: 2100,
    total: 12100,
    invoice_id: null,
    notes: null,
    archived_at: null,
    created_at: '2026-03-01T09:00:00+00:00',
    updated_at: '2026-03-01T09:00:00+00:00',
    ...fields,
  };
}

export function quoteLine(fields: Partial<OfferteLine> = {}): OfferteLine {
  return {
    id: 'l1',
    offerte_id: 'q1',
    description: 'Ontwerp',
    quantity: 2,
    unit_price: 5000,
    vat_rate: 21,
    total: 10000,
    created_at: '2026-03-01T09:00:00+00:00',
    ...fields,
  };
}
