// Edits one expense: supplier, category, date, lines, payment and the receipt file.
// Calls get_expenses (by id), get_expense_lines, get_businesses, get_company, get_expense_categories, the
// expense writes, mark_expense_as_paid and the attachment commands. Lines: domain/lineMath.ts; ./expenseMath.ts.
import { CircleCheck } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getExpenseCategories } from '../api/expenseCategories';
import type { ExpenseCategory } from '../api/expenseCategories';
import {
  createExpenseWithLines,
  deleteExpense,
  getExpense,
  getExpenseLines,
  markExpenseAsPaid,
  updateExpense,
  updateExpenseLines,
} from '../api/expenses';
import type { Expense, ExpenseLine } from '../api/expenses';
import { copyAttachment, deleteAttachment, getAttachmentPath } from '../api/files';
import { resolveCategoryName } from '../domain/categoryLabels';
import { localToday } from '../domain/documentDates';
import { AMOUNT_TOO_LARGE, editorLineOf, isSavableLine, linesProblem, newEditorLine } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import type { ActionBarAction } from '../kit/ActionBar';
import { askYesNo } from '../kit/ask';
import { Card } from '../kit/Card';
import { dateReason } from '../kit/DateField';
import { deleteAction, saveAction } from '../kit/documents/actions';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { linesToSave } from '../kit/documents/linesToSave';
import { confirmedStep } from '../kit/documents/steps';
import { useDocumentEditor } from '../kit/documents/useDocumentEditor';
import { LineItemsEditor } from '../kit/lines/LineItemsEditor';
import { usePaymentDate } from '../kit/PaymentDateDialog';
import { refusalOr } from '../kit/refusal';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { errorText, openDialog, openPath } from '../shell/platform';
import { ExpenseDetailsCard, ExpenseNotesCard, ReceiptCard } from './ExpenseCards';
import type { ExpenseForm } from './ExpenseCards';
import { nearestVatRate } from './expenseMath';
import { expenseName } from './ExpensesPage';

export interface ExpenseEditorProps extends DocumentEditorProps {
  expense: Expense | null;
}


const RECEIPT_EXTENSIONS = ['pdf', 'jpg', 'jpeg', 'png', 'doc', 'docx', 'xls', 'xlsx'];
const FORM_FIELDS: (keyof ExpenseForm)[] = ['business_id', 'date', 'category', 'payment_method', 'notes'];


function formOf(expense: Expense | null): ExpenseForm {
  return {
    business_id: expense?.business_id ?? '',
    date: expense?.date ?? localToday(),
    category: expense?.category ?? 'other',
    payment_method: expense?.payment_method ?? 'bank_transfer',
    notes: expense?.notes ?? '',
  };
}

/**
 * The form with its category as the choice offers it: the name under which
 * the categories know it, else the first category (unchanged when there are none).
 */
function withKnownCategory(form: ExpenseForm, categories: readonly ExpenseCategory[]): ExpenseForm {
  const resolved = resolveCategoryName(form.category, categories);
  if (categories.some((k) => k.name === resolved)) return { ...form, category: resolved };
  if (categories.length > 0) return { ...form, category: categories[0]!.name };
  return form;
}

const isPaidExpense = (expense: Expense | null) =>
  expense !== null && expense.paid_at !== null && expense.paid_at !== undefined;

/** The full-window editor of one expense with its lines and receipt. */
export function ExpenseEditor({ expense: given, onClose, onSave }: ExpenseEditorProps) {
  const [expense, setExpense] = useState<Expense | null>(given);
  const [company, setCompany] = useState<Company | null>(null);
  const [suppliers, setSuppliers] = useState<Business[]>([]);
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const editor = useDocumentEditor<ExpenseForm>(() => formOf(given), FORM_FIELDS);
  const { form, setForm, lines, setLines, linesRun, loading, saving, error, setError } = editor;
  const { askPaymentDate, paymentDialog } = usePaymentDate();
  const { runLoad, putForm, replaceLines, markSaved, saveWith } = editor;
  const [attachments, setAttachments] = useState<string[]>([]);
  const [removedAttachments, setRemovedAttachments] = useState<string[]>([]);
  // A failure of adding or opening the receipt, shown in the receipt's card.
  const [receiptError, setReceiptError] = useState<string | null>(null);
  const [attachmentSnapshot, setAttachmentSnapshot] = useState<string[]>([]);
  // The name each receipt's file had when the user chose it, by its stored path.
  const [attachmentNames, setAttachmentNames] = useState<Record<string, string>>({});

  // Set at the end of every successful save: the expense that the save puts in
  // place is not loaded again, and the frame's copy is not taken over meanwhile.
  const justSaved = useRef(false);
  const mounted = useRef(false);

  const paid = isPaidExpense(expense);
  const settings = company ?? undefined;

  // The frame passing another expense replaces ours, unless a save just happened.
  useEffect(() => {
    if (!mounted.current || justSaved.current) return;
    // Files removed from the previous expense stay with it: deleting them on
    // the next save would take away a receipt that expense still names.
    setRemovedAttachments([]);
    if (given === null) {
      // A new expense starts empty, not with what the previous one held.
      putForm(formOf(null));
      replaceLines([newEditorLine()]);
    }
    setExpense(given);
  }, [given, putForm, replaceLines]);

  const load = useCallback(
    (target: Expense | null) =>
      runLoad('expense editor', async (current) => {
        const c = await getCompany();
        if (!current()) return;
        setCompany(c);
        const [businesses, stored, cats] = await Promise.all([
          getBusinesses(),
          target ? getExpenseLines(target.id) : Promise.resolve<ExpenseLine[]>([]),
          getExpenseCategories(c.id),
        ]);
        if (!current()) return;
        setSuppliers(businesses.filter((b) => b.is_supplier));
        setCategories(cats);

        // The snapshot is the form as it is shown: a stored key read as its
        // category's name ('other' as "Overig"), or a new expense's first
        // category, is not a change the user made.
        if (target) putForm(withKnownCategory(formOf(target), cats));
        else putForm((f) => withKnownCategory(f, cats));

        const receipt = target?.receipt_path ? [target.receipt_path] : [];
        setAttachments(receipt);
        setAttachmentNames(target?.receipt_path && target.receipt_name ? { [target.receipt_path]: target.receipt_name } : {});
        setAttachmentSnapshot([...receipt]);

        if (stored.length > 0) {
          replaceLines(stored.map(editorLineOf));
        } else if (target) {
          replaceLines([
            {
              description: target.description,
              quantity: 1,
              unit_price_euros: target.amount / 100,
              vat_rate: nearestVatRate(target.amount, target.vat_amount),
            },
          ]);
        }
      }),
    [runLoad, putForm, replaceLines, setForm],
  );

  useEffect(() => {
    mounted.current = true;
    if (justSaved.current) {
      setTimeout(() => {
        justSaved.current = false;
      }, 100);
      return;
    }
    void load(expense);
  }, [expense, load]);

  // A new expense counts as changed once it holds something worth saving.
  const unsaved = expense
    ? editor.changed || JSON.stringify(attachments) !== JSON.stringify(attachmentSnapshot)
    : form.date !== '' && lines.some(isSavableLine);
  // Leaving loses work as soon as anything differs from what was loaded, also
  // in a new expense not yet complete enough to save.
  const attachmentsChanged = JSON.stringify(attachments) !== JSON.stringify(attachmentSnapshot);
  const { leave } = useLeaveGuard(!paid && (unsaved || editor.changed || attachmentsChanged));

  const NO_LINE = 'Voeg ten minste één uitgaveregel toe met omschrijving, aantal en prijs.';
  /** What keeps this expense from being saved as it stands, naming it; null when nothing does. */
  const blocker = (): string | null =>
    dateReason('datum', form.date) ?? linesProblem(lines, company, NO_LINE);

  const save = async (): Promise<boolean> => {
    const refused = blocker();
    if (refused !== null) {
      setError(refused);
      return false;
    }
    const complete = linesToSave(lines);
    if (complete === null) {
      setError(AMOUNT_TOO_LARGE);
      return false;
    }
    const { lines: toSave, totals, stored } = complete;
    // What the store now holds is what later changes are measured against: the
    // lines read back replace those shown; when none come back, `unread` stands
    // for them, or without it the lines' snapshot stays as it was.
    const takeSaved = async (expenseId: string, unread?: EditorLine[]) => {
      const fresh = (await getExpenseLines(expenseId)).map(editorLineOf);
      if (fresh.length > 0) setLines(fresh);
      markSaved({ ...form }, fresh.length > 0 ? fresh : unread);
      setAttachmentSnapshot([...attachments]);
    };
    return saveWith('expense', async () => {
      const payload = (expenseId: string): ExpenseLine[] =>
        toSave.map((l, i) => ({ id: l.id ?? '', expense_id: expenseId, ...stored[i]!, created_at: null }));
      const description = toSave[0]!.description;
      const receipt = attachments[0] ?? null;
      const receiptName = receipt === null ? null : (attachmentNames[receipt] ?? null);
      const notes = form.notes === '' ? null : form.notes;
      const businessId = form.business_id === '' ? null : form.business_id;
      if (expense) {
        await updateExpense({
          ...expense,
          business_id: businessId,
          date: form.date,
          category: form.category,
          payment_method: form.payment_method,
          description,
          amount: totals.subtotal,
          vat_amount: totals.vatTotal,
          receipt_path: receipt,
          notes,
          receipt_name: receiptName,
        });
        await updateExpenseLines(expense.id, payload(expense.id));
        await takeSaved(expense.id);
        justSaved.current = true;
      } else {
        const created = await createExpenseWithLines(
          {
            id: '',
            company_id: company?.id ?? '',
            business_id: businessId,
            date: form.date,
            description,
            amount: totals.subtotal,
            vat_amount: totals.vatTotal,
            category: form.category,
            payment_method: form.payment_method,
            receipt_path: receipt,
            notes,
            paid_at: null,
            created_at: '',
            receipt_name: receiptName,
          },
          payload(''),
        );
        await takeSaved(created.id, toSave);
        justSaved.current = true;
        setExpense(created);
      }
      for (const path of removedAttachments) {
        try {
          await deleteAttachment(path);
        } catch (e) {
          console.error('Failed to delete attachment:', e);
        }
      }
      setRemovedAttachments([]);
      onSave();
      return true;
    });
  };

  const markPaid = async () => {
    if (!expense || paid) return;
    const paidOn = await askPaymentDate({
      title: 'Uitgave Markeren als Betaald',
      message: 'Weet je zeker dat je deze uitgave wilt markeren als betaald?',
      documentDate: form.date,
      documentDateName: 'uitgavedatum',
    });
    if (paidOn === null) return;
    if (unsaved && !(await save())) return;
    try {
      await markExpenseAsPaid(expense.id, paidOn);
      onSave();
      const found = await getExpense(expense.id);
      if (found) setExpense(found);
    } catch (e) {
      console.error('Failed to mark expense as paid:', e);
      setError(refusalOr('Fout bij markeren als betaald.')(e));
    }
  };

  const remove = async () => {
    if (!expense) return;
    const deleted = await confirmedStep({
      confirm: () => askYesNo(`Uitgave ${expenseName(expense)} verwijderen?`, 'Uitgave verwijderen', 'warning'),
      run: () => deleteExpense(expense.id),
      what: 'delete expense',
      failed: () => 'Kon uitgave niet verwijderen. Probeer het opnieuw.',
      onError: setError,
    });
    if (!deleted) return;
    onSave();
    onClose();
  };

  const close = () => leave(onClose);

  const addAttachment = async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await openDialog({
        multiple: false,
        directory: false,
        filters: [{ name: 'Documents', extensions: RECEIPT_EXTENSIONS }],
      });
    } catch (e) {
      console.error('File dialog failed:', e);
      return;
    }
    const source = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!source) return;
    try {
      const stored = await copyAttachment(source);
      setAttachments((a) => [...a, stored]);
      setAttachmentNames((n) => ({ ...n, [stored]: chosenName(source) }));
      setReceiptError(null);
    } catch (e) {
      console.error('Failed to copy attachment:', e);
      setReceiptError(`Fout bij kopiëren van bestand: ${errorText(e)}`);
    }
  };

  const openAttachment = async (path: string) => {
    try {
      const absolute = await getAttachmentPath(path);
      await openPath(absolute);
      setReceiptError(null);
    } catch (e) {
      console.error('Failed to open attachment:', e);
      setReceiptError(`Fout bij openen van bestand: ${errorText(e)}`);
    }
  };

  const removeAttachment = (path: string) => {
    setReceiptError(null);
    setAttachments((a) => a.filter((p) => p !== path));
    setRemovedAttachments((r) => [...r, path]);
  };

  useEditorKeys({
    save: !loading && !paid && unsaved && !saving ? () => void save() : null,
    leave: () => void close(),
  });

  if (loading) return <EditorLoading />;

  const noExpenseReason = 'Sla de uitgave eerst op.';
  const saveBlocked = paid ? null : blocker();
  const actions: ActionBarAction[] = [
    {
      id: 'paid',
      label: paid ? 'Betaald' : 'Markeer betaald',
      icon: <CircleCheck size={16} aria-hidden="true" />,
      variant: 'success',
      disabled: !expense || paid,
      disabledReason: paid ? 'Deze uitgave is al gemarkeerd als betaald.' : noExpenseReason,
      tooltip: 'Markeren als betaald',
      onClick: () => void markPaid(),
    },
    deleteAction(!expense, noExpenseReason, () => void remove()),
    saveAction(
      !paid && unsaved && saveBlocked === null,
      paid ? 'Betaalde uitgaven kunnen niet meer worden bewerkt.' : (saveBlocked ?? 'Geen wijzigingen om op te slaan.'),
      saving,
      () => void save(),
    ),
  ];

  return (
    <EditorPage
      actions={actions}
      busy={saving}
      onBack={() => void close()}
      title={expense ? 'Uitgave Bewerken' : 'Nieuwe Uitgave'}
      error={error}
      onDismissError={() => setError(null)}
    >
      <ExpenseDetailsCard form={form} setForm={setForm} paid={paid} suppliers={suppliers} categories={categories} />

      <Card>
        <LineItemsEditor
          key={linesRun}
          title="Uitgaveregels"
          lines={lines}
          onChange={setLines}
          readOnly={paid}
          descriptionPlaceholder="Bijv. Kantoorartikelen"
          lineTotal="withVat"
          settings={settings}
        />
      </Card>

      <ExpenseNotesCard form={form} setForm={setForm} paid={paid} />

      <ReceiptCard
        attachments={attachments}
        names={attachmentNames}
        paid={paid}
        error={receiptError}
        onAdd={() => void addAttachment()}
        onOpen={(path) => void openAttachment(path)}
        onRemove={removeAttachment}
        onDismissError={() => setReceiptError(null)}
      />
      {paymentDialog}
    </EditorPage>
  );
}

/** The last part of a chosen file's path: its name as the user saw it in the dialog. */
function chosenName(source: string): string {
  return source.slice(Math.max(source.lastIndexOf('/'), source.lastIndexOf('\\')) + 1);
}
