// The client of the relation commands: the Business record as the core writes it.
// Commands: get_businesses, create_business, update_business, delete_business, get_printed_relation.
// Their rules live in the core, src/commands/businesses.cpp; the contract test holds the keys to its table.
import { defineCommands } from './client';

export interface Business {
  id: string;
  company_id: string;
  name: string;
  trade_name: string | null;
  legal_form: string | null;
  address: string | null;
  country: string | null;
  vat_number: string | null;
  kvk_number: string | null;
  website: string | null;
  email: string | null;
  phone: string | null;
  payment_term: number | null;
  is_customer: boolean;
  is_supplier: boolean;
  notes: string | null;
  is_active: boolean;
  created_at: string;
}

export const businessCommands = defineCommands({
  get_businesses: ['includeInactive'],
  create_business: ['business'],
  update_business: ['business'],
  delete_business: ['id'],
  get_printed_relation: ['documentId'],
});

/** The active relations; with `includeInactive` the switched-off ones too. */
export const getBusinesses = (options: { includeInactive?: boolean } = {}) =>
  businessCommands.get_businesses.call<Business[]>({ includeInactive: options.includeInactive });
export const createBusiness = (business: Business) =>
  businessCommands.create_business.call<Business>({ business });
export const updateBusiness = (business: Business) =>
  businessCommands.update_business.call<null>({ business });
export const deleteBusiness = (id: string) => businessCommands.delete_business.call<null>({ id });
/** The relation as a sent invoice, credit note or quote printed it; null for a draft. */
export const getPrintedRelation = (documentId: string) =>
  businessCommands.get_printed_relation.call<Business | null>({ documentId });
