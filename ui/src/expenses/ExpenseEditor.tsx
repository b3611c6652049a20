// Edits one expense: supplier, category, date, lines, payment and the receipt file.
// Calls get_expenses (by id), get_expense_lines, get_businesses, get_company, get_expense_categories, the
// expense writes and mark_expense_as_paid; the receipt is ./useReceipt.ts's. The road every document editor
// shares (load, changes): kit/documents/useEditedDocument.ts. Lines: domain/lineMath.ts; the records it
// sends: ./expenseRecord.ts.
import { useEffect, useRef, useState } from 'react';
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
import { AMOUNT_TOO_LARGE, editorLineOf, isSavableLine, linesProblem, newEditorLine } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import { askYesNo } from '../kit/ask';
import { Card } from '../kit/Card';
import { dateReason } from '../kit/DateField';
import { EditorLoading, EditorPage } from '../kit/documents/EditorPage';
import type { DocumentEditorProps } from '../kit/documents/EditorPage';
import { linesToSave } from '../kit/documents/linesToSave';
import { confirmedStep } from '../kit/documents/steps';
import { useEditedDocument } from '../kit/documents/useEditedDocument';
import { LineItemsEditor } from '../kit/lines/LineItemsEditor';
import { usePaymentDate } from '../kit/PaymentDateDialog';
import { refusalOr } from '../kit/refusal';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';
import { expenseActions } from './expenseActions';
import { ExpenseDetailsCard, ExpenseNotesCard, ReceiptCard } from './ExpenseCards';
import type { ExpenseForm } from './ExpenseCards';
import { EXPENSE_FIELDS, expenseToSave, formOf, isPaidExpense, linesOf, withKnownCategory } from './expenseRecord';
import { expenseName } from './ExpensesPage';
import { useReceipt } from './useReceipt';

export interface ExpenseEditorProps extends DocumentEditorProps {
  expense: Expense | null;
}

const NO_LINE = 'Voeg ten minste één uitgaveregel toe met omschrijving, aantal en prijs.';

/** The full-window editor of one expense with its lines and receipt. */
export function ExpenseEditor({ expense: given, onClose, onSave }: ExpenseEditorProps) {
  const [company, setCompany] = useState<Company | null>(null);
  const [suppliers, setSuppliers] = useState<Business[]>([]);
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const { askPaymentDate, paymentDialog } = usePaymentDate();
  const receipt = useReceipt();
  const { forgetRemoved } = receipt;

  // Set at the end of every successful save: the expense that the save puts in
  // place is not loaded again, and the frame's copy is not taken over meanwhile.
  const justSaved = useRef(false);
  // The frame's expense as this editor takes it: another one replaces ours unless a save just happened.
  const [taken, setTaken] = useState(given);
  useEffect(() => {
    if (justSaved.current) return;
    forgetRemoved();
    setTaken(given);
  }, [given, forgetRemoved]);

  const doc = useEditedDocument<Expense, ExpenseForm>({
    given: taken,
    initialForm: () => formOf(given),
    fields: EXPENSE_FIELDS,
    what: 'expense editor',
    load: async (target, current) => {
      if (!target) {
        // A new expense starts empty, not with what the previous one held.
        doc.putForm(formOf(null));
        doc.replaceLines([newEditorLine()]);
      }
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
      if (target) doc.putForm(withKnownCategory(formOf(target), cats));
      else doc.putForm((f) => withKnownCategory(f, cats));
      receipt.take(target);
      const shown = linesOf(target, stored);
      if (shown) doc.replaceLines(shown);
    },
    read: getExpense,
    noun: 'expense',
    // A new expense counts as changed once it holds something worth saving.
    worthSaving: (form, lines) => form.date !== '' && lines.some(isSavableLine),
  });
  const { record: expense, form, setForm, lines, setLines, linesRun, loading, saving, error, setError } = doc;
  const { markSaved, saveWith } = doc;

  /** Puts `next` in place of the expense: loaded afresh, unless a save just did that. */
  const replace = (next: Expense) => {
    doc.setRecord(next);
    if (!justSaved.current) {
      void doc.load(next);
      return;
    }
    setTimeout(() => {
      justSaved.current = false;
    }, 100);
  };

  const paid = isPaidExpense(expense);
  const settings = company ?? undefined;

  const unsaved = doc.unsaved || (expense !== null && receipt.changed);
  // Leaving loses work as soon as anything differs from what was loaded, also
  // in a new expense not yet complete enough to save.
  const { leave } = useLeaveGuard(!paid && (unsaved || doc.changed || receipt.changed));

  /** What keeps this expense from being saved as it stands, naming it; null when nothing does. */
  const blocker = (): string | null => dateReason('datum', form.date) ?? linesProblem(lines, company, NO_LINE);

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
    };
    return saveWith('expense', async () => {
      const payload = (expenseId: string): ExpenseLine[] =>
        toSave.map((l, i) => ({ id: l.id ?? '', expense_id: expenseId, ...stored[i]!, created_at: null }));
      const record = expenseToSave(expense, company?.id ?? '', {
        form,
        description: toSave[0]!.description,
        totals,
        receipt: receipt.receipt,
        receiptName: receipt.receiptName,
      });
      if (expense) {
        await updateExpense({ ...expense, ...record });
        await updateExpenseLines(expense.id, payload(expense.id));
        await takeSaved(expense.id);
        justSaved.current = true;
      } else {
        const created = await createExpenseWithLines(record, payload(''));
        await takeSaved(created.id, toSave);
        justSaved.current = true;
        replace(created);
      }
      await receipt.saved();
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
      if (found) replace(found);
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

  useEditorKeys({
    save: !loading && !paid && unsaved && !saving ? () => void save() : null,
    leave: () => void close(),
  });

  if (loading) return <EditorLoading />;

  const actions = expenseActions({
    saved: expense !== null,
    paid,
    unsaved,
    blocked: paid ? null : blocker(),
    saving,
    onMarkPaid: () => void markPaid(),
    onDelete: () => void remove(),
    onSave: () => void save(),
  });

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
        attachments={receipt.attachments}
        names={receipt.names}
        paid={paid}
        error={receipt.error}
        onAdd={() => void receipt.add()}
        onOpen={(path) => void receipt.open(path)}
        onRemove={receipt.remove}
        onDismissError={() => receipt.setError(null)}
      />
      {paymentDialog}
    </EditorPage>
  );
}
