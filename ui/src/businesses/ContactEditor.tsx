// Edits one contact person of a relation: names, gender, role, e-mail, phone, primary mark.
// Calls create_business_contact and update_business_contact.
// The form's state and its leave guard come from ./useRecordForm.ts; the gender labels from ./genders.ts.
import { Briefcase, Mail, Phone, Settings, User } from 'lucide-react';
import type { FormEvent } from 'react';
import { createBusinessContact, updateBusinessContact } from '../api/contacts';
import type { BusinessContact } from '../api/contacts';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { FIELD_LABEL, TextField } from '../kit/Field';
import { GENDER_LABELS } from './genders';
import { SaveButton, ScreenBar } from './ScreenBar';
import { useRecordForm } from './useRecordForm';

export interface ContactEditorProps {
  contact: BusinessContact | null;
  businessId: string;
  onClose: () => void;
  onSave: () => void;
}

interface ContactForm {
  gender: string;
  first_name: string;
  middle_name: string;
  last_name: string;
  role: string;
  email: string;
  phone: string;
  is_primary: boolean;
  receives_invoices: boolean;
  notes: string;
}

function formFor(contact: BusinessContact | null): ContactForm {
  return {
    gender: contact?.gender ?? '',
    first_name: contact?.first_name ?? '',
    middle_name: contact?.middle_name ?? '',
    last_name: contact?.last_name ?? '',
    role: contact?.role ?? '',
    email: contact?.email ?? '',
    phone: contact?.phone ?? '',
    is_primary: contact?.is_primary ?? false,
    receives_invoices: contact?.receives_invoices ?? false,
    notes: contact?.notes ?? '',
  };
}

/** The record to send, in field order; empty optional texts are left out and `created_at` never goes. */
function contactToSend(form: ContactForm, contact: BusinessContact | null, businessId: string): BusinessContact {
  const optional = (value: string) => (value === '' ? undefined : value);
  const record: Record<string, unknown> = {
    id: contact?.id ?? '',
    business_id: businessId,
    gender: optional(form.gender),
    first_name: form.first_name.trim(),
    middle_name: optional(form.middle_name),
    last_name: form.last_name.trim(),
    role: optional(form.role),
    email: optional(form.email),
    phone: optional(form.phone),
    is_primary: form.is_primary,
    receives_invoices: form.receives_invoices,
    notes: optional(form.notes),
  };
  for (const key of Object.keys(record)) if (record[key] === undefined) delete record[key];
  return record as unknown as BusinessContact;
}

const GENDER_CHOICES: { value: string; label: string }[] = [
  { value: '', label: 'Geen voorkeur' },
  ...Object.entries(GENDER_LABELS).map(([value, label]) => ({ value, label })),
];

export function ContactEditor({ contact, businessId, onClose, onSave }: ContactEditorProps) {
  const { form, set, text, saving, save, close } = useRecordForm(contact, formFor, 'contact', onClose);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (form.first_name.trim() === '' || form.last_name.trim() === '') {
      alert('Vul een voor- en achternaam in.');
      return;
    }
    if (form.receives_invoices && form.email.trim() === '') {
      alert('Vul een e-mailadres in om facturen te kunnen ontvangen.');
      return;
    }
    await save(async () => {
      const record = contactToSend(form, contact, businessId);
      if (contact) await updateBusinessContact(record);
      else await createBusinessContact(record);
      onSave();
    });
  };

  return (
    <div className="flex min-h-full flex-col bg-bg">
      <ScreenBar title={contact ? 'Contact Bewerken' : 'Nieuw Contact'} onBack={close}>
        <SaveButton form="contact-form" saving={saving} />
      </ScreenBar>

      <div className="flex-1 overflow-y-auto">
        <form id="contact-form" onSubmit={(e) => void submit(e)} className="mx-auto max-w-4xl space-y-6 p-6">
          <Card>
            <CardTitle icon={<User size={18} aria-hidden="true" />}>Persoonlijke gegevens</CardTitle>
            <div className="space-y-4">
              <fieldset>
                <legend className={FIELD_LABEL}>Geslacht</legend>
                <div className="flex flex-wrap gap-4">
                  {GENDER_CHOICES.map((choice) => (
                    <label key={choice.value} className="inline-flex items-center gap-2 text-sm text-text-primary">
                      <input
                        type="radio"
                        name="gender"
                        value={choice.value}
                        checked={form.gender === choice.value}
                        onChange={() => set('gender', choice.value)}
                      />
                      {choice.label}
                    </label>
                  ))}
                </div>
              </fieldset>
              <div className="grid gap-4 md:grid-cols-3">
                <TextField label="Voornaam" type="text" required placeholder="Jan" {...text('first_name')} />
                <TextField label="Tussenvoegsel" type="text" placeholder="van de" {...text('middle_name')} />
                <TextField label="Achternaam" type="text" required placeholder="Jansen" {...text('last_name')} />
              </div>
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Briefcase size={18} aria-hidden="true" />}>Contactgegevens</CardTitle>
            <div className="grid gap-4 md:grid-cols-2">
              <TextField
                label="Functie"
                type="text"
                icon={Briefcase}
                placeholder="Bijv. Marketing Manager"
                {...text('role')}
              />
              <TextField label="Direct e-mailadres" type="email" icon={Mail} placeholder="jan@voorbeeld.nl" {...text('email')} />
              <TextField label="Mobiel nummer" type="tel" icon={Phone} placeholder="06 123 456 78" {...text('phone')} />
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Settings size={18} aria-hidden="true" />}>Voorkeuren</CardTitle>
            <div className="space-y-4">
              <label className="flex items-start gap-3">
                <input
                  type="checkbox"
                  className="mt-1"
                  checked={form.is_primary}
                  onChange={(e) => set('is_primary', e.target.checked)}
                />
                <span>
                  <span className="block text-sm font-medium text-text-primary">Primaire contactpersoon</span>
                  <span className="block text-xs text-text-secondary">
                    Deze persoon is het eerste aanspreekpunt voor deze relatie.
                  </span>
                </span>
              </label>
              <label className="flex items-start gap-3">
                <input
                  type="checkbox"
                  className="mt-1"
                  checked={form.receives_invoices}
                  onChange={(e) => set('receives_invoices', e.target.checked)}
                />
                <span>
                  <span className="block text-sm font-medium text-text-primary">Ontvangt facturen</span>
                  <span className="block text-xs text-text-secondary">
                    Stuur facturen en betalingsherinneringen direct naar dit e-mailadres.
                  </span>
                </span>
              </label>
            </div>
          </Card>
        </form>
      </div>
    </div>
  );
}
