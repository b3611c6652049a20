import { ArrowLeft, Briefcase, Mail, Phone, Settings, User } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { FormEvent } from 'react';
import { createBusinessContact, updateBusinessContact } from '../api/contacts';
import type { BusinessContact } from '../api/contacts';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { Field, IconInput, INPUT_CLASS } from '../kit/Field';
import { useEditorKeys } from '../kit/useEditorKeys';
import { GENDER_LABELS } from './genders';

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
  const [form, setForm] = useState<ContactForm>(() => formFor(contact));
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    setForm(formFor(contact));
  }, [contact]);

  const set = <K extends keyof ContactForm>(key: K, value: ContactForm[K]) =>
    setForm((f) => ({ ...f, [key]: value }));
  const text = (key: 'first_name' | 'middle_name' | 'last_name' | 'role' | 'email' | 'phone') => ({
    id: `contact-${key}`,
    value: form[key],
    onChange: (event: { target: { value: string } }) => set(key, event.target.value),
  });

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
    setSaving(true);
    try {
      const record = contactToSend(form, contact, businessId);
      if (contact) await updateBusinessContact(record);
      else await createBusinessContact(record);
      onSave();
    } catch (error) {
      console.error('Failed to save:', error);
      alert(typeof error === 'string' ? error : 'Fout bij opslaan');
    } finally {
      setSaving(false);
    }
  };

  // Ctrl+S submits the form as its save button does, with the web view's own checks first.
  useEditorKeys({
    save: saving ? null : () => (document.getElementById('contact-form') as HTMLFormElement | null)?.requestSubmit(),
    leave: onClose,
  });

  return (
    <div className="flex min-h-full flex-col bg-bg">
      <div className="flex flex-wrap items-center justify-between gap-3 border-b border-border bg-surface px-6 py-3">
        <div className="flex items-center gap-3">
          <button type="button" className="btn-secondary" onClick={onClose}>
            <ArrowLeft size={16} aria-hidden="true" />
            Terug
          </button>
          <h1 className="text-xl font-bold text-text-primary">{contact ? 'Contact Bewerken' : 'Nieuw Contact'}</h1>
        </div>
        <button type="submit" form="contact-form" className="btn-primary" disabled={saving}>
          {saving ? 'Opslaan...' : 'Opslaan'}
        </button>
      </div>

      <div className="flex-1 overflow-y-auto">
        <form id="contact-form" onSubmit={(e) => void submit(e)} className="mx-auto max-w-4xl space-y-6 p-6">
          <Card>
            <CardTitle icon={<User size={18} aria-hidden="true" />}>Persoonlijke gegevens</CardTitle>
            <div className="space-y-4">
              <fieldset>
                <legend className="mb-1 block text-sm font-medium text-text-primary">Geslacht</legend>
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
                <Field label="Voornaam" htmlFor="contact-first_name">
                  <input type="text" required className={INPUT_CLASS} placeholder="Jan" {...text('first_name')} />
                </Field>
                <Field label="Tussenvoegsel" htmlFor="contact-middle_name">
                  <input type="text" className={INPUT_CLASS} placeholder="van de" {...text('middle_name')} />
                </Field>
                <Field label="Achternaam" htmlFor="contact-last_name">
                  <input type="text" required className={INPUT_CLASS} placeholder="Jansen" {...text('last_name')} />
                </Field>
              </div>
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Briefcase size={18} aria-hidden="true" />}>Contactgegevens</CardTitle>
            <div className="grid gap-4 md:grid-cols-2">
              <Field label="Functie" htmlFor="contact-role">
                <IconInput
                  type="text"
                  icon={<Briefcase size={16} aria-hidden="true" />}
                  placeholder="Bijv. Marketing Manager"
                  {...text('role')}
                />
              </Field>
              <Field label="Direct e-mailadres" htmlFor="contact-email">
                <IconInput
                  type="email"
                  icon={<Mail size={16} aria-hidden="true" />}
                  placeholder="jan@voorbeeld.nl"
                  {...text('email')}
                />
              </Field>
              <Field label="Mobiel nummer" htmlFor="contact-phone">
                <IconInput
                  type="tel"
                  icon={<Phone size={16} aria-hidden="true" />}
                  placeholder="06 123 456 78"
                  {...text('phone')}
                />
              </Field>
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
