// One contact person of a relation, read-only, with edit and delete.
// Calls get_business_contacts (to read it again) and delete_business_contact (after a question).
// No rules of its own; the gender labels are in ./genders.ts.
import { Briefcase, CircleCheckBig, Mail, Phone, Settings, Trash2, User } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { Business } from '../api/businesses';
import { deleteBusinessContact, getBusinessContacts } from '../api/contacts';
import type { BusinessContact } from '../api/contacts';
import { joinName } from '../domain/format';
import { askYesNo } from '../kit/ask';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { GENDER_LABELS } from './genders';
import { EditButton, Labelled, ScreenBar } from './ScreenBar';

export interface ContactDetailProps {
  contact: BusinessContact;
  business: Business;
  onClose: () => void;
  onEdit?: (contact: BusinessContact) => void;
  onDelete?: () => void;
}


function Flag({ set, label, help }: { set: boolean; label: string; help: string }) {
  return (
    <div className="flex items-start gap-3" data-flag={label} data-set={set ? 'true' : 'false'}>
      {set ? (
        <CircleCheckBig size={20} className="shrink-0 text-success" aria-label="Ja" />
      ) : (
        <span className="mt-0.5 h-4 w-4 shrink-0 rounded border border-border" aria-label="Nee" />
      )}
      <span>
        <span className="block text-sm font-medium text-text-primary">{label}</span>
        <span className="block text-xs text-text-secondary">{help}</span>
      </span>
    </div>
  );
}

export function ContactDetail({ contact, business, onClose, onEdit, onDelete }: ContactDetailProps) {
  const [shown, setShown] = useState<BusinessContact>(contact);

  // Shows the stored values: after an edit the frame hands a fresh copy of the contact.
  useEffect(() => {
    let current = true;
    setShown(contact);
    getBusinessContacts(business.id).then(
      (list) => {
        const stored = list.find((c) => c.id === contact.id);
        if (current && stored) setShown(stored);
      },
      (error: unknown) => console.error('Failed to load contact:', error),
    );
    return () => {
      current = false;
    };
  }, [contact, business.id]);

  const remove = async () => {
    const yes = await askYesNo('Contact verwijderen?', 'Bevestigen', 'warning');
    if (!yes) return;
    try {
      await deleteBusinessContact(contact.id);
    } catch (error) {
      console.error('Failed to delete:', error);
      alert(typeof error === 'string' ? error : 'Fout bij verwijderen');
      return;
    }
    onDelete?.();
    onClose();
  };

  const gender = shown.gender ? GENDER_LABELS[shown.gender] : undefined;

  return (
    <div className="flex min-h-full flex-col bg-bg">
      <ScreenBar title={joinName(shown.first_name, shown.middle_name, shown.last_name)} onBack={onClose} truncate>
        <div className="flex items-center gap-2">
          {onEdit && <EditButton onClick={() => onEdit(shown)} />}
          <button
            type="button"
            className="inline-flex items-center gap-2 rounded-lg bg-danger px-5 py-2.5 text-sm font-medium text-on-accent hover:brightness-95"
            onClick={() => void remove()}
          >
            <Trash2 size={16} aria-hidden="true" />
            Verwijderen
          </button>
        </div>
      </ScreenBar>

      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto max-w-4xl space-y-6 p-6">
          <Card>
            <CardTitle icon={<User size={18} aria-hidden="true" />}>Persoonlijke gegevens</CardTitle>
            <div className="space-y-3">
              {gender && <Labelled label="GESLACHT">{gender}</Labelled>}
              <Labelled label="VOORNAAM">{shown.first_name}</Labelled>
              {shown.middle_name && <Labelled label="TUSSENVOEGSEL">{shown.middle_name}</Labelled>}
              <Labelled label="ACHTERNAAM">{shown.last_name}</Labelled>
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Briefcase size={18} aria-hidden="true" />}>Contactgegevens</CardTitle>
            <div className="space-y-3">
              {shown.role && <Labelled label="FUNCTIE">{shown.role}</Labelled>}
              {shown.email && (
                <Labelled label="E-MAILADRES">
                  <a
                    href={`mailto:${shown.email}`}
                    className="inline-flex items-center gap-1 text-accent-primary hover:underline"
                  >
                    <Mail size={14} aria-hidden="true" />
                    {shown.email}
                  </a>
                </Labelled>
              )}
              {shown.phone && (
                <Labelled label="TELEFOONNUMMER">
                  <a
                    href={`tel:${shown.phone}`}
                    className="inline-flex items-center gap-1 text-accent-primary hover:underline"
                  >
                    <Phone size={14} aria-hidden="true" />
                    {shown.phone}
                  </a>
                </Labelled>
              )}
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Settings size={18} aria-hidden="true" />}>Voorkeuren</CardTitle>
            <div className="space-y-4">
              <Flag
                set={shown.is_primary}
                label="Primaire contactpersoon"
                help="Deze persoon is het eerste aanspreekpunt voor deze relatie."
              />
              <Flag
                set={shown.receives_invoices}
                label="Ontvangt facturen"
                help="Stuur facturen en betalingsherinneringen direct naar dit e-mailadres."
              />
            </div>
          </Card>

          {shown.notes && (
            <Card>
              <h2 className="mb-4 text-lg font-semibold text-text-primary">Notities</h2>
              <p className="whitespace-pre-wrap text-sm text-text-primary">{shown.notes}</p>
            </Card>
          )}
        </div>
      </div>
    </div>
  );
}
