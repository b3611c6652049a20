// The expenses list: search, category filter, sorting, pages, the totals and delete.
// Calls get_company, get_expense_categories, get_expenses (the newest page with the sums by category, then all)
// and delete_expense. Category names: ../domain/categoryLabels.ts; payment labels: ./expenseMath.ts.
import { Calendar, Plus, ReceiptEuro, Settings, Tag } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getExpenseCategories } from '../api/expenseCategories';
import type { ExpenseCategory } from '../api/expenseCategories';
import { deleteExpense, getExpenses, getNewestExpensesByCategory } from '../api/expenses';
import type { Expense, ExpenseCategorySum } from '../api/expenses';
import { categoryDisplayName, resolveCategoryName } from '../domain/categoryLabels';
import { parseTimestamp } from '../domain/dates';
import { formatDate, formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { askYesNo } from '../kit/ask';
import { ListFilter, ListSearch } from '../kit/list/ListControls';
import { ListRow, ListTable, RowDeleteButton } from '../kit/list/ListTable';
import type { ListLayout } from '../kit/list/ListTable';
import { PAGE_SIZE, useListQuery, useSortedList } from '../kit/list/useSortedList';
import { LoadFailed, loadFailure } from '../kit/LoadFailed';
import { PageHeading } from '../kit/PageHeading';
import { StatCard } from '../kit/StatCard';
import { paymentMethodLabel } from './expenseMath';

export interface ExpensesPageProps {
  onEditExpense: (expense: Expense | null) => void;
  onOpenCategories: () => void;
}

type SortColumn = 'date' | 'description' | 'category' | 'payment_method' | 'vat_amount' | 'amount';

const TABLE: ListLayout<SortColumn> = {
  noun: { one: 'uitgave', many: 'uitgaven' },
  empty: 'Geen uitgaven gevonden',
  columns: [
    { id: 'date', label: 'Datum' },
    { id: 'description', label: 'Omschrijving' },
    { id: 'category', label: 'Categorie' },
    { id: 'payment_method', label: 'Betaalmethode' },
    { id: 'vat_amount', label: 'BTW', right: true },
    { id: 'amount', label: 'Bedrag', right: true },
  ],
  cell: 'px-2.5 py-3',
  actions: 'px-2.5 py-3',
  table: { className: 'w-full text-sm' },
  scroll: true,
};

function compareBy(column: SortColumn, a: Expense, b: Expense): number {
  if (column === 'date') {
    const x = parseTimestamp(a.date);
    const y = parseTimestamp(b.date);
    return x === null || y === null ? 0 : x - y;
  }
  if (column === 'amount' || column === 'vat_amount') {
    return (a[column] ?? 0) - (b[column] ?? 0);
  }
  const x = String(a[column] ?? '').toLowerCase();
  const y = String(b[column] ?? '').toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/** The name of an expense in a question: its description in quotes, or "deze uitgave". */
export function expenseName(expense: Expense): string {
  const description = expense.description.trim();
  return description === '' ? 'deze uitgave' : `"${description}"`;
}

// How long the page waits with the rest of the expenses after it has shown
// the newest page, when nothing asks for them sooner: a user who only passes
// by on the way to another page costs the core no whole list.
const REST_AFTER_MS = 300;

/**
 * Whether the VAT of an expense counts as deductible: as it was marked when stored or last
 * changed; without a mark, as its category says (an unknown category does).
 */
export function isVatDeductible(
  expense: Pick<Expense, 'category'> & Partial<Pick<Expense, 'vat_deductible'>>,
  categories: readonly ExpenseCategory[],
): boolean {
  if (typeof expense.vat_deductible === 'boolean') return expense.vat_deductible;
  const name = resolveCategoryName(expense.category, categories);
  const category = categories.find((c) => c.name === name);
  return category ? category.is_vat_deductible : true;
}

/** The expenses page: cards, search, category filter, sortable and paged table. */
export function ExpensesPage({ onEditExpense, onOpenCategories }: ExpensesPageProps) {
  const [expenses, setExpenses] = useState<Expense[]>([]);
  const [categories, setCategories] = useState<ExpenseCategory[]>([]);
  const [company, setCompany] = useState<Company | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const list = useSortedList<SortColumn>('date', 'desc');
  const [search, setSearch] = useListQuery('', list);
  const [categoryFilter, setCategoryFilter] = useListQuery('all', list);
  // While only the newest page of expenses is in: every category's sums over all of them.
  const [sums, setSums] = useState<ExpenseCategorySum[] | null>(null);
  // The current load, and whether it has asked for the rest of the list.
  const loadRun = useRef({ run: 0, asked: false, timer: 0 });
  const [loadError, setLoadError] = useState<string | null>(null);

  const loadRest = useCallback(async (run: number) => {
    const current = loadRun.current;
    if (current.run !== run || current.asked) return;
    window.clearTimeout(current.timer);
    current.asked = true;
    try {
      const all = await getExpenses();
      if (loadRun.current.run !== run) return;
      setExpenses(all);
      setSums(null);
    } catch (e) {
      console.error('Failed to load expenses:', e);
      setError('Kon uitgaven niet laden. Probeer de pagina te vernieuwen.');
    }
  }, []);

  const load = useCallback(async () => {
    // The first load shows the newest page with the figures of all expenses
    // before the whole list is in; once it was, every reload reads it whole.
    const previous = loadRun.current;
    window.clearTimeout(previous.timer);
    const first = previous.run === 0 || !previous.asked;
    const run = previous.run + 1;
    loadRun.current = { run, asked: !first, timer: 0 };
    setLoading(true);
    try {
      const c = await getCompany();
      setCompany(c);
      const [answer, cats] = await Promise.all([
        first
          ? getNewestExpensesByCategory(PAGE_SIZE)
          : getExpenses().then((expenses) => ({ expenses, categories: null })),
        getExpenseCategories(c.id),
      ]);
      if (loadRun.current.run !== run) return;
      setExpenses(answer.expenses);
      setSums(answer.categories);
      setCategories(cats);
      setLoadError(null);
      if (first) loadRun.current.timer = window.setTimeout(() => void loadRest(run), REST_AFTER_MS);
    } catch (e) {
      console.error('Failed to load expenses:', e);
      if (loadRun.current.run === run) setLoadError(loadFailure(e));
    } finally {
      setLoading(false);
    }
  }, [loadRest]);

  useEffect(() => {
    void load();
    return () => {
      window.clearTimeout(loadRun.current.timer);
      loadRun.current = { run: loadRun.current.run + 1, asked: true, timer: 0 };
    };
  }, [load]);

  // The newest page is all the list shows until the user searches, filters,
  // sorts or turns the page: then the rest is needed at once.
  const firstView =
    search === '' && categoryFilter === 'all' && list.sort.column === 'date' && list.sort.direction === 'desc' && list.page === 1;
  const partial = sums !== null;
  useEffect(() => {
    if (partial && !firstView) void loadRest(loadRun.current.run);
  }, [partial, firstView, loadRest]);

  const totals = useMemo(() => {
    let amount = 0;
    let vat = 0;
    let count = 0;
    if (sums) {
      for (const s of sums) {
        amount += s.amount;
        count += s.count;
        if (s.deductible_vat_amount !== undefined) vat += s.deductible_vat_amount;
        else if (isVatDeductible(s, categories)) vat += s.vat_amount;
      }
    } else {
      for (const e of expenses) {
        amount += e.amount;
        if (isVatDeductible(e, categories)) vat += e.vat_amount;
      }
      count = expenses.length;
    }
    return { amount, vat, count };
  }, [sums, expenses, categories]);

  const categoryOptions = useMemo(
    () => [
      { value: 'all', label: 'Alle categorieën' },
      ...[...new Set(sums ? sums.map((s) => s.category) : expenses.map((e) => e.category))]
        .sort()
        .map((c) => ({ value: c, label: categoryDisplayName(c) })),
    ],
    [sums, expenses],
  );

  const filtered = useMemo(() => {
    const needle = search.toLowerCase();
    const shown = expenses.filter(
      (e) =>
        e.description.toLowerCase().includes(needle) &&
        (categoryFilter === 'all' || e.category === categoryFilter),
    );
    const sign = list.sort.direction === 'asc' ? 1 : -1;
    return shown.sort((a, b) => sign * compareBy(list.sort.column, a, b));
  }, [expenses, search, categoryFilter, list.sort]);

  const remove = async (expense: Expense) => {
    const yes = await askYesNo(`Uitgave ${expenseName(expense)} verwijderen?`, 'Uitgave verwijderen', 'warning');
    if (!yes) return;
    try {
      await deleteExpense(expense.id);
    } catch (e) {
      console.error('Failed to delete expense:', e);
      setError('Kon uitgave niet verwijderen. Probeer het opnieuw.');
      return;
    }
    await load();
  };

  return (
    <div className="space-y-6 p-6">
      <LoadFailed error={loadError} onRetry={() => void load()} />
      {error !== null && (
        <AlertBanner variant="error" onDismiss={() => setError(null)}>
          {error}
        </AlertBanner>
      )}

      <PageHeading title="Uitgaven" subtitle="Beheer bedrijfskosten en declaraties">
        <div className="flex gap-2">
          <button type="button" className="btn-secondary" onClick={onOpenCategories}>
            <Settings size={16} aria-hidden="true" />
            <span>Categorieën</span>
          </button>
          <button type="button" className="btn-primary" onClick={() => onEditExpense(null)}>
            <Plus size={16} aria-hidden="true" />
            <span>Nieuwe Uitgave</span>
          </button>
        </div>
      </PageHeading>

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3" data-expense-cards>
        <StatCard title="Totaal Uitgaven" value={formatMoney(totals.amount, company)} />
        <StatCard title="BTW Voorbelasting" value={formatMoney(totals.vat, company)} />
        <StatCard title="Aantal Uitgaven" value={totals.count} />
      </div>

      <div className="flex flex-wrap items-center gap-3">
        <ListSearch
          label="Zoek uitgaven"
          placeholder="Zoek uitgaven..."
          value={search}
          onChange={setSearch}
          minWidth="min-w-[16rem]"
        />
        <ListFilter label="Categorie" value={categoryFilter} options={categoryOptions} onChange={setCategoryFilter} />
      </div>

      <ListTable
        layout={TABLE}
        loading={loading || (partial && !firstView)}
        items={filtered}
        total={partial ? totals.count : undefined}
        list={list}
        row={(expense) => (
          <ListRow key={expense.id} data-expense-id={expense.id} onOpen={() => onEditExpense(expense)}>
            <td className="whitespace-nowrap px-2.5 py-3">
              <span className="inline-flex items-center gap-2">
                <Calendar size={14} aria-hidden="true" className="shrink-0 text-text-muted" />
                {formatDate(expense.date, company)}
              </span>
            </td>
            {/* Description and category wrap and the cells are narrow, so the
                table fits the smallest window with its delete buttons in view. */}
            <td className="px-2.5 py-3">
              <span className="flex items-start gap-2">
                <ReceiptEuro size={14} aria-hidden="true" className="mt-0.5 shrink-0 text-text-muted" />
                <span className="min-w-0 break-words">{expense.description}</span>
              </span>
            </td>
            <td className="px-2.5 py-3">
              <span className="flex items-start gap-2">
                <Tag size={14} aria-hidden="true" className="mt-0.5 shrink-0 text-text-muted" />
                <span className="min-w-0 break-words">{categoryDisplayName(expense.category)}</span>
              </span>
            </td>
            <td className="px-2.5 py-3">{paymentMethodLabel(expense.payment_method)}</td>
            <td className="whitespace-nowrap px-2.5 py-3 text-right">{formatMoney(expense.vat_amount, company)}</td>
            <td className="whitespace-nowrap px-2.5 py-3 text-right font-bold">
              {formatMoney(expense.amount, company)}
            </td>
            <td className="px-2.5 py-3">
              <RowDeleteButton onClick={() => void remove(expense)} />
            </td>
          </ListRow>
        )}
      />
    </div>
  );
}
