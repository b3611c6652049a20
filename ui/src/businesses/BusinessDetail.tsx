// A relation's page: its details, this year's and last year's invoicing, the outstanding
// balance, its contact persons and latest invoices. Calls get_business_contacts, get_invoices and get_credit_notes
// with the relation's id. Its figures are worked out in ./detailFigures.ts.
import {
  Building2,
  Clock,
  FileText,
  Info,
  Mail,
  MapPin,
  Pencil,
  Phone,
  ReceiptEuro,
  TrendingUp,
  UserPlus,
  Users,
} from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import type { Business } from '../api/businesses';
import { getBusinessContacts } from '../api/contacts';
import type { BusinessContact } from '../api/contacts';
import { getRelationCreditNotes } from '../api/creditNotes';
import type { CreditNote } from '../api/creditNotes';
import { getRelationInvoices } from '../api/invoices';
import type { Invoice } from '../api/invoices';
import { formatDate, formatMoney, formatPercent, joinName } from '../domain/format';
import { Badge } from '../kit/Badge';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { countOf } from '../kit/counts';
import { invoiceStanding } from '../kit/invoiceStanding';
import { Loading, LOADING_TEXT } from '../kit/Loading';
import { initials, latestInvoices, outstanding, primaryContact, yearFigures } from './detailFigures';
import { EditButton, Labelled, ScreenBar } from './ScreenBar';

export interface BusinessDetailProps {
  business: Business;
  onClose: () => void;
  onEdit: (business: Business) => void;
  onAddContact: (businessId: string) => void;
  onViewContact: (contact: BusinessContact, business: Business) => void;
  onEditContact: (contact: BusinessContact, businessId: string) => void;
}

const NO_ADDRESS = 'Geen adres opgegeven';


const websiteHref = (website: string) => (website.startsWith('http') ? website : `https://${website}`);
const mapsHref = (address: string) => `https://www.google.com/maps?q=${encodeURIComponent(address)}`;

function YearChange({ thisYear, lastYear, change }: { thisYear: number; lastYear: number; change: number }) {
  if (lastYear > 0) {
    const less = change < 0;
    return (
      <div className={`mt-2 flex items-center gap-1 text-sm ${less ? 'text-danger' : 'text-success'}`}>
        <TrendingUp size={16} aria-hidden="true" className={less ? 'rotate-180' : ''} />
        {`${formatPercent(Math.abs(change))} ${less ? 'minder' : 'meer'} dan vorig jaar`}
      </div>
    );
  }
  if (lastYear === 0 && thisYear > 0) {
    return (
      <div className="mt-2 flex items-center gap-1 text-sm text-success">
        <TrendingUp size={16} aria-hidden="true" />
        Nieuw dit jaar
      </div>
    );
  }
  if (lastYear === 0 && thisYear === 0) {
    return <div className="mt-2 text-sm text-text-secondary">Geen data beschikbaar</div>;
  }
  return null;
}

export function BusinessDetail({
  business,
  onClose,
  onEdit,
  onAddContact,
  onViewContact,
  onEditContact,
}: BusinessDetailProps) {
  const [invoices, setInvoices] = useState<Invoice[]>([]);
  const [creditNotes, setCreditNotes] = useState<CreditNote[]>([]);
  const [contacts, setContacts] = useState<BusinessContact[]>([]);
  const [loadingInvoices, setLoadingInvoices] = useState(true);
  const [loadingContacts, setLoadingContacts] = useState(true);

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const [relationInvoices, relationCreditNotes] = await Promise.all([
          getRelationInvoices(business.id),
          getRelationCreditNotes(business.id),
        ]);
        if (!current) return;
        setInvoices(relationInvoices);
        setCreditNotes(relationCreditNotes);
      } catch (error) {
        console.error('Failed to load invoices:', error);
      } finally {
        if (current) setLoadingInvoices(false);
      }
    })();
    void (async () => {
      try {
        const list = await getBusinessContacts(business.id);
        if (current) setContacts(list);
      } catch (error) {
        console.error('Failed to load contacts:', error);
      } finally {
        if (current) setLoadingContacts(false);
      }
    })();
    return () => {
      current = false;
    };
  }, [business]);

  const figures = useMemo(() => yearFigures(invoices, creditNotes, new Date()), [invoices, creditNotes]);
  const open = useMemo(() => outstanding(invoices), [invoices]);
  const latest = useMemo(() => latestInvoices(invoices), [invoices]);
  const primary = primaryContact(contacts);
  const address = business.address || '';

  return (
    <div className="flex min-h-full flex-col bg-bg">
      <ScreenBar title={business.name} onBack={onClose} truncate>
        <EditButton onClick={() => onEdit(business)} />
      </ScreenBar>

      <div className="grid gap-6 p-6 lg:grid-cols-5">
        <div className="space-y-6 lg:col-span-2">
          <Card>
            <CardTitle icon={<MapPin size={18} aria-hidden="true" />}>Locatie</CardTitle>
            {address ? (
              <div className="space-y-2 text-sm">
                <p className="text-text-primary">{address}</p>
                <a
                  href={mapsHref(address)}
                  target="_blank"
                  rel="noopener noreferrer"
                  className="text-accent-primary hover:underline"
                >
                  Open in Google Maps
                </a>
              </div>
            ) : (
              <p className="text-sm text-text-secondary">{NO_ADDRESS}</p>
            )}
          </Card>

          <Card>
            <CardTitle icon={<Info size={18} aria-hidden="true" />}>Algemene Informatie</CardTitle>
            <div className="space-y-4">
              <Labelled label="ADRES">
                <span className="inline-flex items-start gap-1">
                  <MapPin size={14} aria-hidden="true" className="mt-0.5 text-text-muted" />
                  {address || NO_ADDRESS}
                </span>
              </Labelled>
              <Labelled label="PRIMAIR CONTACT">
                {loadingContacts ? (
                  LOADING_TEXT
                ) : primary ? (
                  <div className="space-y-1" data-primary-contact="">
                    <div>{joinName(primary.first_name, primary.middle_name, primary.last_name)}</div>
                    {primary.phone && (
                      <div className="flex items-center gap-1 text-text-secondary">
                        <Phone size={14} aria-hidden="true" />
                        {primary.phone}
                      </div>
                    )}
                    {primary.email && (
                      <div className="flex items-center gap-1 text-text-secondary">
                        <Mail size={14} aria-hidden="true" />
                        {primary.email}
                      </div>
                    )}
                  </div>
                ) : (
                  '-'
                )}
              </Labelled>
            </div>
          </Card>

          <Card>
            <CardTitle icon={<Building2 size={18} aria-hidden="true" />}>Administratie</CardTitle>
            <div className="space-y-4">
              {business.kvk_number && <Labelled label="KVK-NUMMER">{business.kvk_number}</Labelled>}
              {business.vat_number && <Labelled label="BTW-ID">{business.vat_number}</Labelled>}
              {business.website && (
                <Labelled label="WEBSITE">
                  <a
                    href={websiteHref(business.website)}
                    target="_blank"
                    rel="noopener noreferrer"
                    className="text-accent-primary hover:underline"
                  >
                    {business.website}
                  </a>
                </Labelled>
              )}
              {business.email && (
                <Labelled label="E-MAIL">
                  <a
                    href={`mailto:${business.email}`}
                    className="inline-flex items-center gap-1 text-accent-primary hover:underline"
                  >
                    <Mail size={14} aria-hidden="true" />
                    {business.email}
                  </a>
                </Labelled>
              )}
              {business.phone && (
                <Labelled label="TELEFOON">
                  <span className="inline-flex items-center gap-1">
                    <Phone size={14} aria-hidden="true" />
                    {business.phone}
                  </span>
                </Labelled>
              )}
              <Labelled label="BRANCHE">-</Labelled>
            </div>
          </Card>
        </div>

        <div className="space-y-6 lg:col-span-3">
          <div className="grid gap-6 md:grid-cols-2">
            <Card>
              <div className="text-sm text-text-secondary">Totaal gefactureerd dit jaar</div>
              <div className="mt-2 text-2xl font-bold text-text-primary" data-figure="ytd">
                {formatMoney(figures.thisYear)}
              </div>
              <YearChange {...figures} />
            </Card>
            <Card>
              <div className="text-sm text-text-secondary">Openstaand Saldo</div>
              <div className="mt-2 text-2xl font-bold text-warning" data-figure="outstanding">
                {formatMoney(open.balance)}
              </div>
              <div className="mt-2 flex items-center gap-1 text-sm text-text-secondary">
                <Clock size={14} aria-hidden="true" />
                {`${countOf(open.openCount, { one: 'factuur', many: 'facturen' })} nog te ontvangen`}
              </div>
            </Card>
          </div>

          <Card>
            <CardTitle
              icon={<Users size={18} aria-hidden="true" />}
              action={
                <button type="button" className="btn-secondary !px-3 !py-1.5" onClick={() => onAddContact(business.id)}>
                  <UserPlus size={16} aria-hidden="true" />
                  Contact Toevoegen
                </button>
              }
            >
              Contactpersonen
            </CardTitle>
            {loadingContacts ? (
              <Loading place="line" />
            ) : contacts.length === 0 ? (
              <div className="flex flex-col items-center gap-2 py-6 text-text-secondary">
                <Users size={32} aria-hidden="true" className="text-text-muted" />
                <p className="text-sm">Geen contactpersonen</p>
                <button
                  type="button"
                  className="text-sm text-accent-primary hover:underline"
                  onClick={() => onAddContact(business.id)}
                >
                  Voeg eerste contact toe
                </button>
              </div>
            ) : (
              <ul className="divide-y divide-border">
                {contacts.map((contact) => (
                  <li
                    key={contact.id}
                    data-contact-row=""
                    className="flex cursor-pointer items-center gap-3 py-3 hover:bg-bg"
                    onClick={() => onViewContact(contact, business)}
                  >
                    <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-accent-primary/10 text-sm font-semibold text-accent-primary">
                      {initials(contact)}
                    </span>
                    <div className="min-w-0 flex-1">
                      <div className="flex flex-wrap items-center gap-2">
                        <span className="font-medium text-text-primary">
                          {joinName(contact.first_name, contact.middle_name, contact.last_name)}
                        </span>
                        {contact.is_primary && <Badge tone="info">Primair</Badge>}
                        {contact.receives_invoices && (
                          <Badge tone="success" icon={<ReceiptEuro size={12} aria-hidden="true" />}>
                            Facturen
                          </Badge>
                        )}
                      </div>
                      {contact.role && <div className="text-xs text-text-secondary">{contact.role}</div>}
                    </div>
                    <div className="flex items-center gap-1">
                      {contact.email && (
                        <a
                          href={`mailto:${contact.email}`}
                          title={contact.email}
                          className="rounded p-1.5 text-text-secondary hover:text-accent-primary"
                          onClick={(event) => event.stopPropagation()}
                        >
                          <Mail size={16} aria-hidden="true" />
                        </a>
                      )}
                      {contact.phone && (
                        <a
                          href={`tel:${contact.phone}`}
                          title={contact.phone}
                          className="rounded p-1.5 text-text-secondary hover:text-accent-primary"
                          onClick={(event) => event.stopPropagation()}
                        >
                          <Phone size={16} aria-hidden="true" />
                        </a>
                      )}
                      <button
                        type="button"
                        title="Bewerken"
                        aria-label="Bewerken"
                        className="rounded p-1.5 text-text-secondary hover:text-accent-primary"
                        onClick={(event) => {
                          event.stopPropagation();
                          onEditContact(contact, business.id);
                        }}
                      >
                        <Pencil size={16} aria-hidden="true" />
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </Card>

          <Card>
            <CardTitle icon={<FileText size={18} aria-hidden="true" />}>Laatste Facturen</CardTitle>
            {loadingInvoices ? (
              <Loading place="line" />
            ) : latest.length === 0 ? (
              <div className="flex flex-col items-center gap-2 py-6 text-text-secondary">
                <FileText size={32} aria-hidden="true" className="text-text-muted" />
                <p className="text-sm">Geen facturen</p>
              </div>
            ) : (
              <table className="w-full text-sm">
                <thead>
                  <tr className="border-b border-border text-left text-xs font-semibold text-text-secondary">
                    <th className="py-2">FACTUURNR.</th>
                    <th className="py-2">DATUM</th>
                    <th className="py-2">BEDRAG</th>
                    <th className="py-2">STATUS</th>
                  </tr>
                </thead>
                <tbody>
                  {latest.map((invoice) => {
                    const status = invoiceStanding(invoice).label;
                    return (
                      <tr key={invoice.id} className="border-b border-border last:border-b-0">
                        <td className="py-2 font-medium text-text-primary">{invoice.invoice_number}</td>
                        <td className="py-2 text-text-secondary">{formatDate(invoice.invoice_date)}</td>
                        <td className="py-2 text-text-primary">{formatMoney(invoice.total)}</td>
                        <td className="py-2">
                          <Badge tone={status.tone}>{status.label}</Badge>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </Card>
        </div>
      </div>
    </div>
  );
}
