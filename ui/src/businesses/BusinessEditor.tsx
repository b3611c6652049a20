// Edits one relation (new or stored): name, address, identifiers, payment term, kind.
// Calls get_company, get_businesses (for a name taken), create_business and update_business.
// The address is split and joined in ./address.ts; the KvK and VAT checks live in domain/identity.ts.
import { Building2, FileText, Globe, Mail, MapPin, Phone } from 'lucide-react';
import type { FormEvent } from 'react';
import { createBusiness, getBusinesses, updateBusiness } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import { recordFeature } from '../api/telemetry';
import { kvkWarning, vatIdWarning } from '../domain/identity';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { Field, FIELD_LABEL, INPUT_CLASS, TextField } from '../kit/Field';
import { KVK_NUMBER_PATTERN, VAT_ID_PATTERN, formatAddress, parseAddress, splitPastedAddress } from './address';
import { SaveButton, ScreenBar } from './ScreenBar';
import { useRecordForm } from './useRecordForm';

export interface BusinessEditorProps {
  business: Business | null;
  onClose: () => void;
  /** The relation as it was stored. */
  onSave: (saved: Business) => void;
}

/**
 * The relation as the core keeps it after an update (it tidies the name, for
 * one); the record sent when it cannot be read again.
 */
async function storedRelation(sent: Business): Promise<Business> {
  try {
    const all = await getBusinesses({ includeInactive: true });
    return all.find((b) => b.id === sent.id) ?? sent;
  } catch (error) {
    console.error('Failed to read the saved relation:', error);
    return sent;
  }
}

const COUNTRIES: { code: string; label: string }[] = [
  { code: 'NL', label: 'Nederland (NL)' },
  { code: 'BE', label: 'België (BE)' },
  { code: 'DE', label: 'Duitsland (DE)' },
  { code: 'FR', label: 'Frankrijk (FR)' },
  { code: 'GB', label: 'Verenigd Koninkrijk (GB)' },
  { code: 'US', label: 'Verenigde Staten (US)' },
];

interface BusinessForm {
  kvk_number: string;
  name: string;
  is_customer: boolean;
  is_supplier: boolean;
  street: string;
  house_number: string;
  postal_code: string;
  city: string;
  country: string;
  vat_number: string;
  website: string;
  email: string;
  phone: string;
}

function formFor(business: Business | null): BusinessForm {
  if (!business) {
    return {
      kvk_number: '',
      name: '',
      is_customer: true,
      is_supplier: false,
      street: '',
      house_number: '',
      postal_code: '',
      city: '',
      country: 'NL',
      vat_number: '',
      website: '',
      email: '',
      phone: '',
    };
  }
  const country = business.country || 'NL';
  return {
    kvk_number: business.kvk_number ?? '',
    name: business.name,
    is_customer: business.is_customer ?? true,
    is_supplier: business.is_supplier ?? false,
    ...parseAddress(business.address),
    country: country === 'Nederland' ? 'NL' : country,
    vat_number: business.vat_number ?? '',
    website: business.website ?? '',
    email: business.email ?? '',
    phone: business.phone ?? '',
  };
}

/** The first check the form fails, as the message for the user, or null. */
function checkForm(form: BusinessForm): string | null {
  if (form.name.trim() === '') return 'Vul een bedrijfsnaam in.';
  if (!form.is_customer && !form.is_supplier) {
    return 'Selecteer ten minste één relatietype (Klant of Leverancier).';
  }
  const kvk = form.kvk_number.replace(/\s/g, '');
  if (kvk !== '' && !KVK_NUMBER_PATTERN.test(kvk)) return 'KvK-nummer moet uit 8 cijfers bestaan.';
  const vat = form.vat_number.replace(/\s/g, '').toUpperCase();
  if (vat !== '' && !VAT_ID_PATTERN.test(vat)) {
    return 'Btw-identificatienummer heeft een ongeldig formaat (bijv. NL000000000B01).';
  }
  return null;
}

type EditedFields = Pick<
  Business,
  'name' | 'kvk_number' | 'vat_number' | 'website' | 'email' | 'phone' | 'address' | 'country' | 'is_customer' | 'is_supplier'
>;
const OPTIONAL_EDITED = ['kvk_number', 'vat_number', 'website', 'email', 'phone', 'address'] as const;

/** Puts the form into `base`; an empty optional field is left out, so it is stored as NULL. */
function withForm(base: Partial<Business>, form: BusinessForm): Business {
  const values: Record<(typeof OPTIONAL_EDITED)[number], string> = {
    kvk_number: form.kvk_number.replace(/\s/g, ''),
    vat_number: form.vat_number.replace(/\s/g, '').toUpperCase(),
    website: form.website,
    email: form.email,
    phone: form.phone,
    address: formatAddress(form),
  };
  const result: Partial<Business> = { ...base };
  for (const key of OPTIONAL_EDITED) {
    if (values[key] === '') delete result[key];
    else result[key] = values[key];
  }
  const fixed: Omit<EditedFields, (typeof OPTIONAL_EDITED)[number]> = {
    name: form.name.trim(),
    country: form.country || 'NL',
    is_customer: form.is_customer,
    is_supplier: form.is_supplier,
  };
  return { ...result, ...fixed } as Business;
}

export function BusinessEditor({ business, onClose, onSave }: BusinessEditorProps) {
  const { form, set, text, saving, save, close } = useRecordForm(business, formFor, 'business', onClose);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const refusal = checkForm(form);
    if (refusal) {
      alert(refusal);
      return;
    }
    await save(async () => {
      let saved: Business;
      if (business) {
        const sent = withForm(business, form);
        await updateBusiness(sent);
        saved = await storedRelation(sent);
      } else {
        const company = await getCompany();
        saved = await createBusiness(
          withForm(
            { id: '', company_id: company.id, is_active: true, created_at: '' },
            form,
          ),
        );
        recordFeature('business_created');
      }
      onSave(saved);
    });
  };

  const knownCountry = COUNTRIES.some((c) => c.code === form.country);

  return (
    <div className="flex min-h-full flex-col bg-bg">
      <ScreenBar title={business ? 'Relatie Bewerken' : 'Nieuwe Relatie Toevoegen'} onBack={close}>
        <div className="flex items-center gap-2">
          <button type="button" className="btn-secondary" onClick={close}>
            Annuleren
          </button>
          <SaveButton form="business-form" saving={saving} />
        </div>
      </ScreenBar>

      <form id="business-form" onSubmit={(e) => void submit(e)} className="mx-auto w-full max-w-4xl space-y-6 p-6">
        <Card>
          <CardTitle icon={<FileText size={18} aria-hidden="true" />}>Basisgegevens</CardTitle>
          <div className="grid gap-4 md:grid-cols-2">
            <TextField
              label="KvK-nummer"
              warning={kvkWarning(form.kvk_number)}
              type="text"
              placeholder="Bijv. 12345678"
              {...text('kvk_number')}
            />
            <TextField label="Bedrijfsnaam" type="text" required placeholder="Volledige bedrijfsnaam" {...text('name')} />
            <fieldset>
              <legend className={FIELD_LABEL}>Relatietype</legend>
              <div className="flex gap-4 py-2">
                <label className="inline-flex items-center gap-2 text-sm text-text-primary">
                  <input
                    type="checkbox"
                    checked={form.is_customer}
                    onChange={(e) => set('is_customer', e.target.checked)}
                  />
                  Klant
                </label>
                <label className="inline-flex items-center gap-2 text-sm text-text-primary">
                  <input
                    type="checkbox"
                    checked={form.is_supplier}
                    onChange={(e) => set('is_supplier', e.target.checked)}
                  />
                  Leverancier
                </label>
              </div>
            </fieldset>
            <Field
              label="Land (ISO-code)"
              htmlFor="business-country"
              help="Dit veld wordt gebruikt voor BTW-rubrieken (NL/EU/niet-EU). Kies bij voorkeur een 2-letterige landcode."
            >
              <select
                id="business-country"
                className={INPUT_CLASS}
                value={form.country}
                onChange={(e) => set('country', e.target.value)}
              >
                {COUNTRIES.map((c) => (
                  <option key={c.code} value={c.code}>
                    {c.label}
                  </option>
                ))}
                {/* A stored code outside the list shows as itself, so what is saved is what is shown. */}
                {!knownCountry && <option value={form.country}>{form.country}</option>}
              </select>
            </Field>
          </div>
        </Card>

        <Card>
          <CardTitle icon={<MapPin size={18} aria-hidden="true" />}>Adresgegevens</CardTitle>
          <div className="grid gap-4 md:grid-cols-2">
            <TextField
              label="Straat"
              wide
              type="text"
              placeholder="Bijv. Keizersgracht"
              {...text('street')}
              onPaste={(event) => {
                // A whole address with its lines goes into the four fields, never run together.
                const parts = splitPastedAddress(event.clipboardData.getData('text'));
                if (!parts) return;
                event.preventDefault();
                for (const key of ['street', 'house_number', 'postal_code', 'city'] as const) set(key, parts[key]);
              }}
            />
            <TextField label="Huisnummer" type="text" placeholder="Bijv. 124" {...text('house_number')} />
            <TextField label="Postcode" type="text" placeholder="1234 AB" {...text('postal_code')} />
            <TextField label="Plaats" wide type="text" placeholder="Bijv. Amsterdam" {...text('city')} />
          </div>
        </Card>

        <Card>
          <CardTitle icon={<Building2 size={18} aria-hidden="true" />}>Administratie</CardTitle>
          <div className="grid gap-4 md:grid-cols-2">
            <TextField
              label="Btw-identificatienummer"
              warning={vatIdWarning(form.vat_number)}
              type="text"
              placeholder="NL000000000B01"
              {...text('vat_number')}
            />
            <TextField label="Website" type="text" icon={Globe} placeholder="www.voorbeeld.nl" {...text('website')} />
            <TextField
              label="Algemeen e-mailadres"
              help="Algemeen adres van het bedrijf. Wordt gebruikt bij het mailen van facturen, maar niet op de factuur of offerte getoond."
              type="email"
              icon={Mail}
              placeholder="info@voorbeeld.nl"
              {...text('email')}
            />
            <TextField
              label="Algemeen telefoonnummer"
              type="tel"
              icon={Phone}
              placeholder="010 - 123 45 67"
              {...text('phone')}
            />
          </div>
        </Card>
      </form>
    </div>
  );
}
