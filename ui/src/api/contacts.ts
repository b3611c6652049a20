// The client of a relation's contact persons: the BusinessContact record.
// Commands: get_business_contacts, create_business_contact, update_business_contact, delete_business_contact.
// Their rules live in the core, src/commands/contacts.cpp; the contract test holds the keys to its table.
import { defineCommands } from './client';

export interface BusinessContact {
  id: string;
  business_id: string;
  gender: string | null;
  first_name: string;
  middle_name: string | null;
  last_name: string;
  role: string | null;
  email: string | null;
  phone: string | null;
  is_primary: boolean;
  receives_invoices: boolean;
  notes: string | null;
  created_at: string | null;
}

export const contactCommands = defineCommands({
  get_business_contacts: ['businessId'],
  create_business_contact: ['contact'],
  update_business_contact: ['contact'],
  delete_business_contact: ['id'],
});

export const getBusinessContacts = (businessId: string) =>
  contactCommands.get_business_contacts.call<BusinessContact[]>({ businessId });
export const createBusinessContact = (contact: BusinessContact) =>
  contactCommands.create_business_contact.call<BusinessContact>({ contact });
export const updateBusinessContact = (contact: BusinessContact) =>
  contactCommands.update_business_contact.call<BusinessContact>({ contact });
export const deleteBusinessContact = (id: string) =>
  contactCommands.delete_business_contact.call<null>({ id });
