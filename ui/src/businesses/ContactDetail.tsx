import { ArrowLeft, Briefcase, CircleCheckBig, Mail, Phone, Settings, SquarePen, Trash2, User } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import type { Business } from '../api/businesses';
import { deleteBusinessContact, getBusinessContacts } from '../api/contacts';
import type { BusinessContact } from '../api/contacts';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { joinName } from '../kit/format';
import { ask } from '../shell/platform';
import { GENDER_LABELS } from './genders';

export interface ContactDetailProps {
  contact: BusinessContact;
  business: Business;
  onClose: () => void;
  onEdit?: (contact: BusinessContact) => void;
  onDelete?: () => void;
}

function Line({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <div className="text-xs font-medium text-text-secondary">{label}</div>
      <div className="mt-0.5 text-sm text-text-primary">{children}</div>
    </div>
  );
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
    const yes = await ask('Contact verwijderen?', { title: 'Bevestigen', kind: 'warning' });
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
      <div className="flex flex-wrap items-center justify-between gap-3 border-b border-border bg-surface px-6 py-3">
        <div className="flex min-w-0 items-center gap-3">
          <button type="button" className="btn-secondary" onClick={onClose}>
            <ArrowLeft size={16} aria-hidden="true" />
            Terug
          </button>
          <h1 className="truncate text-xl font-bold text-text-primary">
            {joinName(shown.first_name, shown.middle_name, shown.last_name)}
          </h1>
        </div>
        <div className="flex items-center gap-2">
          {onEdit && (
            <button type="button" className="btn-secondary" onClick={() => onEdit(shown)}>
              <SquarePen size={16} aria-hidden="true" />
              Bewerken
            </button>
          )}
          <button
            type="button"
            className="inline-flex items-center gap-2 rounded-lg bg-danger px-5 py-2.5 text-sm font-medium text-on-accent hover:brightness-95"
            onClick={() => void remove()}
          >
            <Trash2 size={16} aria-hidden="true" />
            Verwijderen
          </button>
        </div>
      </div>

      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto max-w-4xl space-y-6 p-6">
          <Card>
            <CardTitle icon={<User size={18} aria-hidden="true" />}>Persoonlijke gegevens</CardTitle>
            <div className="space-y-3">
              {gender && <Line label="GESLACHT">{gender}</Line>}
              <Line label="VOORNAAM">{shown.first_name}</Line>
              {shown.middle_name && <Line label="TUSSENVOEGSEL">{shown.middle_name}</Line>}
              <Line label="ACHTERNAAM">{shown.last_name}</Line>
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Briefcase size={18} aria-hidden="true" />}>Contactgegevens</CardTitle>
            <div className="space-y-3">
              {shown.role && <Line label="FUNCTIE">{shown.role}</Line>}
              {shown.email && (
                <Line label="E-MAILADRES">
                  <a
                    href={`mailto:${shown.email}`}
                    className="inline-flex items-center gap-1 text-accent-primary hover:underline"
                  >
                    <Mail size={14} aria-hidden="true" />
                    {shown.email}
                  </a>
                </Line>
              )}
              {shown.phone && (
                <Line label="TELEFOONNUMMER">
                  <a
                    href={`tel:${shown.phone}`}
                    className="inline-flex items-center gap-1 text-accent-primary hover:underline"
                  >
                    <Phone size={14} aria-hidden="true" />
                    {shown.phone}
                  </a>
                </Line>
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
