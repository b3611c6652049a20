// The expense categories: add, rename in place, switch off and delete.
// Calls get_company, get_expense_categories, create_expense_category, update_expense_category, delete_expense_category.
// Which names are allowed is the core's rule; this screen shows its refusals.
import { ArrowLeft, Plus, SquarePen, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { getCompany } from '../api/company';
import { createExpenseCategory, deleteExpenseCategory, getExpenseCategories, updateExpenseCategory } from '../api/expenseCategories';
import type { ExpenseCategory } from '../api/expenseCategories';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { Card } from '../kit/Card';
import { INPUT, LABEL } from '../kit/Field';
import { Loading } from '../kit/Loading';
import { PageHeading } from '../kit/PageHeading';
import { useLeaveGuard } from '../kit/unsaved';
import { errorText } from '../shell/platform';

/** What a change of "BTW aftrekbaar" reaches: each expense keeps the mark it was recorded with. */
export const DEDUCTIBLE_SCOPE =
  'Een wijziging van "BTW aftrekbaar" geldt voor uitgaven die je daarna vastlegt of wijzigt. Eerder vastgelegde uitgaven, en de btw-aangifte van hun kwartaal, blijven zoals ze waren.';

export interface ExpenseCategoriesPageProps {
  onBack: () => void;
}

interface EditValues {
  name: string;
  description: string;
  is_vat_deductible: boolean;
}

/** The expense categories: add, edit in place, switch off. */
export function ExpenseCategoriesPage({ onBack }: ExpenseCategoriesPageProps) {
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editValues, setEditValues] = useState<EditValues | null>(null);
  const [newName, setNewName] = useState('');
  const [newDescription, setNewDescription] = useState('');
  const [newVatDeductible, setNewVatDeductible] = useState(true);
  const [addOpen, setAddOpen] = useState(false);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const company = await getCompany();
      setCategories(await getExpenseCategories(company.id));
    } catch (e) {
      console.error('Failed to load categories:', e);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const resetAddForm = () => {
    setNewName('');
    setNewDescription('');
    setNewVatDeductible(true);
  };

  const add = async () => {
    try {
      const company = await getCompany();
      const name = newName.trim();
      if (name === '') return;
      const description = newDescription.trim();
      await createExpenseCategory({
        id: '',
        company_id: company.id,
        name,
        description: description === '' ? null : description,
        is_vat_deductible: newVatDeductible,
        is_active: true,
        created_at: '',
      });
      resetAddForm();
      setAddOpen(false);
      await load();
    } catch (e) {
      console.error('Failed to add category:', e);
      setError(errorText(e));
    }
  };

  const startEdit = (category: ExpenseCategory) => {
    setEditingId(category.id);
    setEditValues({
      name: category.name,
      description: category.description ?? '',
      is_vat_deductible: category.is_vat_deductible,
    });
  };

  // Typed and not stored: a new category's fields, or a category's edited values.
  const edited = categories.find((c) => c.id === editingId);
  const editChanged =
    !!editValues &&
    !!edited &&
    (editValues.name !== edited.name ||
      editValues.description !== (edited.description ?? '') ||
      editValues.is_vat_deductible !== edited.is_vat_deductible);
  const addChanged = newName !== '' || newDescription !== '' || !newVatDeductible;
  const { leave } = useLeaveGuard(editChanged || addChanged);

  const cancelEdit = () => {
    setEditingId(null);
    setEditValues(null);
  };

  const saveEdit = async (category: ExpenseCategory) => {
    if (!editValues || editValues.name.trim() === '') return;
    const description = editValues.description.trim();
    try {
      await updateExpenseCategory({
        ...category,
        name: editValues.name.trim(),
        description: description === '' ? null : description,
        is_vat_deductible: editValues.is_vat_deductible,
      });
      cancelEdit();
      await load();
    } catch (e) {
      console.error('Failed to update category:', e);
      setError('Fout bij bijwerken categorie.');
    }
  };

  const remove = async (category: ExpenseCategory) => {
    const yes = await askYesNo(
      'Weet je zeker dat je deze categorie wilt verwijderen?',
      'Categorie verwijderen', 'warning');
    if (!yes) return;
    try {
      await deleteExpenseCategory(category.id);
      await load();
    } catch (e) {
      console.error('Failed to delete category:', e);
      setError('Fout bij verwijderen categorie.');
    }
  };

  if (loading) return <Loading />;

  return (
    <div className="max-w-4xl space-y-6 p-6">
      {error !== null && (
        <AlertBanner variant="error" onDismiss={() => setError(null)}>
          {error}
        </AlertBanner>
      )}

      <PageHeading
        title="Uitgavencategorieën"
        subtitle="Beheer categorieën voor uitgaven"
        back={
          <button type="button" className="btn-secondary" onClick={() => void leave(onBack)}>
            <ArrowLeft size={16} aria-hidden="true" />
            <span>Terug</span>
          </button>
        }
      />

      <Card>
        <div className="mb-4 flex items-center justify-between">
          <h2 className="text-lg font-semibold text-text-primary">Categorieën</h2>
          {!addOpen && (
            <button
              type="button"
              className="btn-secondary !px-3 !py-1.5"
              onClick={() => setAddOpen(true)}
            >
              <Plus size={16} aria-hidden="true" />
              <span>Categorie Toevoegen</span>
            </button>
          )}
        </div>

        {addOpen && (
          <div className="mb-4 space-y-3 rounded-lg border border-border bg-bg p-4" data-add-form>
            <label className={LABEL}>
              Naam *
              <input
                className={`${INPUT} mt-1`}
                value={newName}
                placeholder="Bijv. Hardware"
                autoFocus
                onChange={(e) => setNewName(e.target.value)}
              />
            </label>
            <label className={LABEL}>
              Beschrijving (optioneel)
              <input
                className={`${INPUT} mt-1`}
                value={newDescription}
                placeholder="Bijv. Computers en randapparatuur"
                onChange={(e) => setNewDescription(e.target.value)}
              />
            </label>
            <div className="flex items-center gap-2">
              <input
                id="vat-deductible"
                type="checkbox"
                checked={newVatDeductible}
                onChange={(e) => setNewVatDeductible(e.target.checked)}
              />
              <label htmlFor="vat-deductible" className="text-sm text-text-primary">
                BTW aftrekbaar
              </label>
            </div>
            <div className="flex justify-end gap-2">
              <button
                type="button"
                className="btn-secondary"
                onClick={() => {
                  setAddOpen(false);
                  resetAddForm();
                }}
              >
                Annuleren
              </button>
              <button
                type="button"
                className="btn-primary"
                disabled={newName.trim() === ''}
                onClick={() => void add()}
              >
                Toevoegen
              </button>
            </div>
          </div>
        )}

        {categories.length === 0 ? (
          <p className="py-6 text-center text-sm text-text-muted">
            Nog geen categorieën. Voeg er een toe om te beginnen.
          </p>
        ) : (
          <ul className="space-y-2">
            {categories.map((category) => (
              <li
                key={category.id}
                data-category-id={category.id}
                className="flex items-start justify-between gap-4 rounded-lg border border-border p-3"
              >
                {editingId === category.id && editValues ? (
                  <>
                    <div className="grid flex-1 grid-cols-2 gap-2">
                      <input
                        className={INPUT}
                        aria-label="Naam"
                        value={editValues.name}
                        onChange={(e) => setEditValues({ ...editValues, name: e.target.value })}
                      />
                      <input
                        className={INPUT}
                        aria-label="Beschrijving"
                        placeholder="Beschrijving"
                        value={editValues.description}
                        onChange={(e) =>
                          setEditValues({ ...editValues, description: e.target.value })
                        }
                      />
                      <label className="col-span-2 flex items-center gap-2 text-sm text-text-primary">
                        <input
                          type="checkbox"
                          checked={editValues.is_vat_deductible}
                          onChange={(e) =>
                            setEditValues({ ...editValues, is_vat_deductible: e.target.checked })
                          }
                        />
                        BTW aftrekbaar
                      </label>
                      <p className="col-span-2 text-xs text-text-secondary" data-deductible-scope>
                        {DEDUCTIBLE_SCOPE}
                      </p>
                    </div>
                    <div className="flex gap-2">
                      <button
                        type="button"
                        className="text-sm text-text-secondary hover:text-text-primary"
                        onClick={cancelEdit}
                      >
                        Annuleren
                      </button>
                      <button
                        type="button"
                        className="text-sm font-medium text-accent-primary"
                        onClick={() => void saveEdit(category)}
                      >
                        Opslaan
                      </button>
                    </div>
                  </>
                ) : (
                  <>
                    <div className="min-w-0">
                      <div className="font-medium text-text-primary">{category.name}</div>
                      {category.description && (
                        <div className="text-sm text-text-secondary">{category.description}</div>
                      )}
                      <div className="text-xs text-text-muted">
                        BTW aftrekbaar: {category.is_vat_deductible ? 'Ja' : 'Nee'}
                      </div>
                    </div>
                    <div className="flex gap-1">
                      <button
                        type="button"
                        title="Bewerken"
                        aria-label="Bewerken"
                        className="rounded p-1.5 text-text-secondary hover:bg-bg"
                        onClick={() => startEdit(category)}
                      >
                        <SquarePen size={16} aria-hidden="true" />
                      </button>
                      <button
                        type="button"
                        title="Verwijderen"
                        aria-label="Verwijderen"
                        className="rounded p-1.5 text-danger hover:bg-danger/10"
                        onClick={() => void remove(category)}
                      >
                        <Trash2 size={16} aria-hidden="true" />
                      </button>
                    </div>
                  </>
                )}
              </li>
            ))}
          </ul>
        )}
      </Card>
    </div>
  );
}
