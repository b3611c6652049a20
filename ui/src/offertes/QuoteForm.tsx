// The quote editor's own parts: its form (what is compared for changes, how a
// stored quote fills it and how its dates follow each other), the cards of its
// details, its texts, its lines and its notes, and the question of converting
// it into an invoice. Calls no command.
import { FileText, MessageSquareText, NotebookPen } from 'lucide-react';
import { useRef } from 'react';
import type { Dispatch, SetStateAction } from 'react';
import type { Business } from '../api/businesses';
import type { FormattingSettings } from '../api/company';
import type { Offerte } from '../api/offertes';
import { addDays, daysBetween } from '../domain/documentDates';
import type { EditorLine } from '../domain/lineMath';
import { Card } from '../kit/Card';
import { CardTitle } from '../kit/CardTitle';
import { BUILTIN_OFFERTE_INTRO, BUILTIN_OFFERTE_OUTRO } from '../kit/constants';
import { DateField, dateProblem } from '../kit/DateField';
import { Field, INPUT_CLASS, TextAreaField, TextField } from '../kit/Field';
import { LineItemsEditor, QUOTE_COLUMNS } from '../kit/lines/LineItemsEditor';
import { Modal } from '../kit/Modal';
import { DUE_PRESETS, presetDueDate, todayDate, todayPlus30Days } from './offerteDates';
import type { DuePreset } from './offerteDates';

export interface OfferteForm {
  business_id: string;
  contact_id: string;
  offerte_date: string;
  valid_until: string;
  subject: string;
  intro_text: string;
  outro_text: string;
  notes: string;
}

export const FORM_FIELDS: (keyof OfferteForm)[] = [
  'business_id',
  'contact_id',
  'offerte_date',
  'valid_until',
  'subject',
  'intro_text',
  'outro_text',
  'notes',
];

export function formOf(offerte: Offerte | null): OfferteForm {
  if (!offerte) {
    return {
      business_id: '',
      contact_id: '',
      offerte_date: todayDate(),
      valid_until: todayPlus30Days(),
      subject: '',
      intro_text: BUILTIN_OFFERTE_INTRO,
      outro_text: BUILTIN_OFFERTE_OUTRO,
      notes: '',
    };
  }
  return {
    business_id: offerte.business_id,
    contact_id: offerte.contact_id ?? '',
    offerte_date: offerte.offerte_date,
    valid_until: offerte.valid_until,
    subject: offerte.subject ?? '',
    intro_text: offerte.intro_text ?? '',
    outro_text: offerte.outro_text ?? '',
    notes: offerte.notes ?? '',
  };
}

/** Sets one field of the form. */
export type SetField = (field: keyof OfferteForm) => (value: string) => void;

/**
 * How the form's fields change: one field set as typed, and "Geldig tot"
 * keeping its span from "Offertedatum" until the user sets it by hand.
 * `keptRelation`: an existing quote keeps its relation when it is no longer
 * offered, until another is chosen.
 */
export function useQuoteFields(form: OfferteForm, setForm: Dispatch<SetStateAction<OfferteForm>>, businesses: Business[]) {
  // Days from "Offertedatum" to "Geldig tot" while the user has not set the latter by hand.
  const validSpan = useRef<number | null>(daysBetween(form.offerte_date, form.valid_until));
  const set: SetField = (field) => (value) => setForm((f) => ({ ...f, [field]: value }));
  const changeOfferteDate = (offerte_date: string) =>
    setForm((f) => {
      const span = validSpan.current;
      if (span === null || dateProblem(offerte_date) !== null) return { ...f, offerte_date };
      return { ...f, offerte_date, valid_until: addDays(offerte_date, span) };
    });
  const changeValidUntil = (valid_until: string) => {
    validSpan.current = null;
    setForm((f) => ({ ...f, valid_until }));
  };
  const keptRelation =
    form.business_id !== '' && !businesses.some((b) => b.id === form.business_id) ? form.business_id : null;
  return { set, changeOfferteDate, changeValidUntil, keptRelation };
}

interface CardProps {
  form: OfferteForm;
  set: SetField;
  readOnly: boolean;
}

/** "Offertegegevens": relation, subject and the two dates. */
export function QuoteDetailsCard({
  form,
  set,
  businesses,
  keptRelation,
  readOnly,
  onOfferteDate,
  onValidUntil,
}: CardProps & {
  businesses: readonly Business[];
  /** A stored quote's relation that is no longer offered, kept until another is chosen. */
  keptRelation: string | null;
  onOfferteDate: (date: string) => void;
  onValidUntil: (date: string) => void;
}) {
  return (
    <Card>
      <CardTitle icon={<FileText size={18} aria-hidden="true" />}>Offertegegevens</CardTitle>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <Field label="Relatie *" htmlFor="offerte-business">
          <select
            id="offerte-business"
            className={INPUT_CLASS}
            value={form.business_id}
            disabled={readOnly}
            onChange={(e) => set('business_id')(e.target.value)}
          >
            <option value="">Selecteer een relatie...</option>
            {keptRelation !== null && <option value={keptRelation}>Relatie niet beschikbaar</option>}
            {businesses.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
        </Field>
        <TextField
          id="offerte-subject"
          label="Onderwerp"
          placeholder="Bijv. Websiteproject Q3 2026"
          value={form.subject}
          disabled={readOnly}
          onChange={(e) => set('subject')(e.target.value)}
        />
        <Field label="Offertedatum" htmlFor="offerte-date">
          <DateField
            id="offerte-date"
            className={INPUT_CLASS}
            value={form.offerte_date}
            disabled={readOnly}
            onChange={onOfferteDate}
          />
        </Field>
        <Field label="Geldig tot" htmlFor="offerte-valid-until">
          <DateField
            id="offerte-valid-until"
            className={INPUT_CLASS}
            value={form.valid_until}
            disabled={readOnly}
            onChange={onValidUntil}
          />
        </Field>
      </div>
    </Card>
  );
}

/** "Begeleidende tekst": the quote's opening and closing words. */
export function QuoteTextsCard({ form, set, readOnly }: CardProps) {
  return (
    <Card>
      <CardTitle icon={<MessageSquareText size={18} aria-hidden="true" />}>Begeleidende tekst</CardTitle>
      <div className="space-y-4">
        <TextAreaField
          id="offerte-intro"
          label="Inleiding"
          rows={4}
          value={form.intro_text}
          disabled={readOnly}
          onChange={(e) => set('intro_text')(e.target.value)}
        />
        <TextAreaField
          id="offerte-outro"
          label="Afsluiting"
          rows={6}
          value={form.outro_text}
          disabled={readOnly}
          onChange={(e) => set('outro_text')(e.target.value)}
        />
      </div>
    </Card>
  );
}

/** "Interne notities", never on the quote itself. */
export function QuoteNotesCard({ form, set, readOnly }: CardProps) {
  return (
    <Card>
      <CardTitle icon={<NotebookPen size={18} aria-hidden="true" />}>Interne notities</CardTitle>
      <textarea
        aria-label="Interne notities"
        rows={3}
        className={`${INPUT_CLASS} resize-y`}
        placeholder="Interne notities (niet zichtbaar op offerte)..."
        value={form.notes}
        disabled={readOnly}
        onChange={(e) => set('notes')(e.target.value)}
      />
    </Card>
  );
}

/** The question of converting the quote: the new invoice's due date, by a preset or by hand. */
export function ConvertDialog({
  preset,
  dueDate,
  onPreset,
  onDueDate,
  onCancel,
  onConvert,
}: {
  preset: DuePreset;
  dueDate: string;
  onPreset: (preset: DuePreset) => void;
  onDueDate: (date: string) => void;
  onCancel: () => void;
  onConvert: () => void;
}) {
  return (
    <Modal title="Omzetten naar factuur" onClose={onCancel}>
      <p className="mb-4 text-sm text-text-secondary">
        Stel de vervaldatum in voor de nieuwe factuur. Na het omzetten kan dit niet ongedaan worden gemaakt.
      </p>
      <Field label="Vervaldatum" htmlFor="convert-preset">
        {/* The date keeps the width of its date; the choice beside it takes what is left. */}
        <div className="flex gap-2">
          <select
            id="convert-preset"
            className={`${INPUT_CLASS} min-w-0 flex-1`}
            value={preset}
            onChange={(e) => {
              const next = e.target.value as DuePreset;
              onPreset(next);
              const date = presetDueDate(next);
              if (date !== null) onDueDate(date);
            }}
          >
            {DUE_PRESETS.map((p) => (
              <option key={p.value} value={p.value}>
                {p.label}
              </option>
            ))}
          </select>
          <div className="w-44 shrink-0" data-convert-date>
            <DateField
              aria-label="Vervaldatum (datum)"
              className={INPUT_CLASS}
              value={dueDate}
              disabled={preset !== 'custom'}
              onChange={(date) => {
                onDueDate(date);
                onPreset('custom');
              }}
            />
          </div>
        </div>
      </Field>
      <div className="mt-6 flex justify-end gap-2">
        <button type="button" className="btn-secondary" onClick={onCancel}>
          Annuleren
        </button>
        <button type="button" className="btn-primary" disabled={dateProblem(dueDate) !== null} onClick={onConvert}>
          Omzetten naar factuur
        </button>
      </div>
    </Modal>
  );
}

export interface QuoteLinesCardProps {
  lines: EditorLine[];
  onChange: (lines: EditorLine[]) => void;
  readOnly: boolean;
  settings: FormattingSettings | undefined;
  kor: boolean;
}

/** "Offerteregels": the line table with its totals under it. */
export function QuoteLinesCard({ lines, onChange, readOnly, settings, kor }: QuoteLinesCardProps) {
  return (
    <Card>
      <LineItemsEditor
        title="Offerteregels"
        lines={lines}
        onChange={onChange}
        readOnly={readOnly}
        descriptionPlaceholder="Omschrijving..."
        multilineDescription
        columns={QUOTE_COLUMNS}
        showZero
        lineTotal="net"
        settings={settings}
        kor={kor}
      />
    </Card>
  );
}
