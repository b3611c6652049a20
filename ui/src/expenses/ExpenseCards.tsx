// The expense editor's own cards: its details (supplier, date, category,
// payment method), its notes and its receipt, with the form they edit.
// Calls no command.
import { File, Upload, X } from 'lucide-react';
import type { Dispatch, SetStateAction } from 'react';
import type { Business } from '../api/businesses';
import type { ExpenseCategory } from '../api/expenseCategories';
import { AlertBanner } from '../kit/AlertBanner';
import { Card } from '../kit/Card';
import { DateField } from '../kit/DateField';
import { INPUT, LABEL } from '../kit/Field';
import { PAYMENT_METHOD_LABELS } from './expenseMath';
import { receiptCause } from './receiptError';

export interface ExpenseForm {
  business_id: string;
  date: string;
  category: string;
  payment_method: string;
  notes: string;
}

interface FormProps {
  form: ExpenseForm;
  setForm: Dispatch<SetStateAction<ExpenseForm>>;
  /** A paid expense shows its values and takes no change. */
  paid: boolean;
}

/** "Uitgavegegevens": supplier, date, category and payment method. */
export function ExpenseDetailsCard({
  form,
  setForm,
  paid,
  suppliers,
  categories,
}: FormProps & { suppliers: readonly Business[]; categories: readonly ExpenseCategory[] }) {
  return (
    <Card>
      <h2 className="mb-4 text-lg font-semibold text-text-primary">Uitgavegegevens</h2>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <label className={LABEL}>
          Leverancier
          <select
            className={`${INPUT} mt-1`}
            value={form.business_id}
            disabled={paid}
            onChange={(e) => setForm({ ...form, business_id: e.target.value })}
          >
            <option value="">Geen leverancier</option>
            {suppliers.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
        <label className={LABEL}>
          Datum *
          <DateField
            required
            className={`${INPUT} mt-1`}
            value={form.date}
            disabled={paid}
            onChange={(date) => setForm({ ...form, date })}
          />
        </label>
        <div>
          <label className={LABEL}>
            Categorie *
            <select
              className={`${INPUT} mt-1`}
              value={categories.length === 0 ? '' : form.category}
              disabled={paid}
              onChange={(e) => setForm({ ...form, category: e.target.value })}
            >
              {categories.length === 0 ? (
                <option value="">Geen categorieën beschikbaar</option>
              ) : (
                categories.map((c) => (
                  <option key={c.id} value={c.name}>
                    {c.name}
                  </option>
                ))
              )}
            </select>
          </label>
          {categories.length === 0 && !paid && (
            <p className="mt-1 text-xs text-text-muted">Voeg categorieën toe in Instellingen</p>
          )}
        </div>
      </div>
      <label className={`${LABEL} mt-4 md:w-1/3`}>
        Betaalmethode *
        <select
          className={`${INPUT} mt-1`}
          value={form.payment_method}
          disabled={paid}
          onChange={(e) => setForm({ ...form, payment_method: e.target.value })}
        >
          {Object.entries(PAYMENT_METHOD_LABELS).map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
    </Card>
  );
}

/** "Notities". */
export function ExpenseNotesCard({ form, setForm, paid }: FormProps) {
  return (
    <Card>
      <h2 className="mb-4 text-lg font-semibold text-text-primary">Notities</h2>
      <textarea
        className={INPUT}
        rows={4}
        aria-label="Notities"
        placeholder="Extra informatie..."
        value={form.notes}
        disabled={paid}
        onChange={(e) => setForm({ ...form, notes: e.target.value })}
      />
    </Card>
  );
}

/** "Bijlage": the receipt, opened by a click, added or taken off while the expense is not paid. */
export function ReceiptCard({
  attachments,
  names,
  paid,
  error,
  onAdd,
  onOpen,
  onRemove,
  onDismissError,
}: {
  attachments: readonly string[];
  /** The name each receipt's file had when the user chose it, by its stored path. */
  names: Readonly<Record<string, string>>;
  paid: boolean;
  /** A failure of adding or opening the receipt. */
  error: string | null;
  onAdd: () => void;
  onOpen: (path: string) => void;
  onRemove: (path: string) => void;
  onDismissError: () => void;
}) {
  return (
    <Card>
      <div className="mb-4 flex items-center justify-between">
        <h2 className="text-lg font-semibold text-text-primary">Bijlage</h2>
        {!paid && attachments.length === 0 && (
          <button type="button" className="btn-secondary !px-3 !py-1.5" onClick={onAdd}>
            <Upload size={16} aria-hidden="true" />
            <span>Bestand toevoegen</span>
          </button>
        )}
      </div>
      {attachments.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-6 text-center text-text-muted">
          <Upload size={40} aria-hidden="true" />
          <p className="text-sm font-medium">Geen bijlage toegevoegd</p>
          <p className="text-xs">Klik op "Bestand toevoegen" om een bon of factuur te uploaden</p>
        </div>
      ) : (
        <div className="flex flex-wrap gap-3">
          {attachments.map((path) => (
            <div
              key={path}
              className="flex items-center gap-2 rounded-lg border border-border bg-bg px-3 py-2"
              data-attachment={path}
            >
              <button
                type="button"
                title="Klik om te openen"
                className="flex items-center gap-2 text-sm text-text-primary"
                onClick={() => onOpen(path)}
              >
                <File size={16} aria-hidden="true" />
                <span>{names[path] ?? path.slice(path.lastIndexOf('/') + 1)}</span>
              </button>
              {!paid && (
                <button
                  type="button"
                  title="Verwijderen"
                  aria-label="Bijlage verwijderen"
                  className="rounded p-1 text-text-muted hover:text-danger"
                  onClick={() => onRemove(path)}
                >
                  <X size={14} aria-hidden="true" />
                </button>
              )}
            </div>
          ))}
        </div>
      )}
      {error !== null && <ReceiptFailure text={error} onDismiss={onDismissError} />}
    </Card>
  );
}

function ReceiptFailure({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  const cause = receiptCause(text);
  return (
    <div role="alert" className="mt-3">
      <AlertBanner variant="error" onDismiss={onDismiss}>
        <p className="break-words">{text}</p>
        {cause && <p className="mt-1">{cause}</p>}
      </AlertBanner>
    </div>
  );
}
