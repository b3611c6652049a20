// The keyboard of every editor: Ctrl+S and Enter in a one-line field save what
// was typed (also a number still being typed), Esc leaves or first asks about
// unsaved changes, and Tab goes round from the bottom to the toolbar so its
// save button is reachable forward.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  COMPANY,
  business,
  category,
  creditNote,
  expense,
  invoice,
  invoiceLine,
  quote,
  quoteLine,
} from './api/testing/records';
import { BusinessEditor } from './businesses/BusinessEditor';
import { CreditNoteEditor } from './creditNotes/CreditNoteEditor';
import { ExpenseEditor } from './expenses/ExpenseEditor';
import { InvoiceEditor } from './invoices/InvoiceEditor';
import { tabbableElements } from './kit/tabbable';
import { ToastProvider } from './kit/toast';
import { OfferteEditor } from './offertes/OfferteEditor';
import { installFakeBridge } from './shell/testing/fakeBridge';
import type { FakeBridge } from './shell/testing/fakeBridge';

let bridge: FakeBridge;
let answer: boolean;
beforeEach(() => {
  answer = false;
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
});

const INVOICE = invoice({ id: 'i-1', business_id: 'b-1', status: 'sent', sent_at: '2026-01-10T09:00:00+00:00' });
const LINE = { description: 'Uren', quantity: 1, unit_price: 10000, vat_rate: 21, total: 10000 };

interface Row {
  name: string;
  /** The editor with an unchanged, editable record. */
  element: (onClose: () => void) => ReactElement;
  /** The command its save sends. */
  saves: string;
  /** Whether leaving with changes asks first, and saving without changes sends nothing. */
  asks: boolean;
  /** Its save button saves even without changes (the relation editor). */
  alwaysSaves?: boolean;
  /** A one-line field to type in, and what to type. */
  field: () => HTMLInputElement;
  typed: string;
  /** Where the typed value shows up in the save command's arguments. */
  sent: (args: Record<string, unknown>) => unknown;
  want: unknown;
}

const quantity = () => screen.getAllByLabelText('Aantal')[0] as HTMLInputElement;
const firstLine = (key: string) => (args: Record<string, unknown>) => (args[key] as { quantity: number }[])?.[0]?.quantity;

const ROWS: Row[] = [
  {
    name: 'invoice',
    element: (onClose) => (
      <InvoiceEditor
        invoice={invoice({ id: 'i-2', business_id: 'b-1' })}
        onClose={onClose}
        onSave={() => {}}
        onOpenOfferte={async () => {}}
        onCreateCreditNote={() => {}}
        onOpenCreditNote={() => {}}
      />
    ),
    saves: 'update_invoice',
    asks: true,
    field: quantity,
    typed: '3',
    sent: firstLine('lines'),
    want: 3,
  },
  {
    name: 'credit note',
    element: (onClose) => (
      <CreditNoteEditor
        creditNote={creditNote({ id: 'cn-1', original_invoice_id: 'i-1', status: 'draft' })}
        originalInvoice={INVOICE}
        originalInvoiceLines={[invoiceLine({ ...LINE, id: 'l-1', invoice_id: 'i-1' })]}
        onClose={onClose}
        onSave={() => {}}
        onOpenInvoice={() => {}}
      />
    ),
    saves: 'update_credit_note_lines',
    asks: true,
    field: quantity,
    typed: '0,5',
    sent: firstLine('lines'),
    want: 0.5,
  },
  {
    name: 'quote',
    element: (onClose) => (
      <OfferteEditor offerte={quote({ id: 'q-1', status: 'concept' })} onClose={onClose} onSave={() => {}} onConvertedToInvoice={() => {}} />
    ),
    saves: 'update_offerte',
    asks: true,
    field: quantity,
    typed: '4',
    sent: (args) => firstLine('lines')(args.request as Record<string, unknown>),
    want: 4,
  },
  {
    name: 'expense',
    element: (onClose) => <ExpenseEditor expense={expense({ id: 'e-1' })} onClose={onClose} onSave={() => {}} />,
    saves: 'update_expense_lines',
    asks: true,
    field: quantity,
    typed: '2',
    sent: firstLine('lines'),
    want: 2,
  },
  {
    name: 'relation',
    element: (onClose) => <BusinessEditor business={business({ id: 'b-1', name: 'Bakkerij Jansen' })} onClose={onClose} onSave={() => {}} />,
    saves: 'update_business',
    // A changed field asks before leaving, as in the document editors; its
    // save button always saves.
    asks: true,
    alwaysSaves: true,
    field: () => screen.getByLabelText(/^Bedrijfsnaam/) as HTMLInputElement,
    typed: 'Bakkerij Jansen & Zn',
    sent: (args) => (args.business as { name: string }).name,
    want: 'Bakkerij Jansen & Zn',
  },
];

function setup(row: Row) {
  let expenseLines: unknown[] = [{ ...LINE, id: 'x-1', expense_id: 'e-1', created_at: null }];
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_businesses: () => [business({ id: 'b-1', name: 'Bakkerij Jansen' })],
    get_invoices: () => [INVOICE],
    get_invoice_lines: () => [invoiceLine({ ...LINE, id: 'l-1', invoice_id: 'i-2' })],
    get_credit_notes: () => [creditNote({ id: 'cn-1', original_invoice_id: 'i-1', status: 'draft' })],
    get_credit_note_lines: () => [{ ...LINE, id: 'c-1', credit_note_id: 'cn-1', created_at: null }],
    get_offerte_for_invoice: () => null,
    get_offerte_defaults: () => ({ intro_text: null, outro_text: null }),
    get_offerte_lines: () => [quoteLine()],
    get_expenses: () => [expense({ id: 'e-1' })],
    get_expense_lines: () => expenseLines,
    get_expense_categories: () => [category('Overig')],
    get_business: () => business({ id: 'b-1', name: 'Bakkerij Jansen' }),
    update_invoice: () => null,
    check_credit_note: () => null,
    update_credit_note: () => null,
    update_credit_note_lines: () => null,
    update_offerte: () => null,
    update_offerte_lines: () => null,
    update_expense: () => null,
    update_expense_lines: (args) => {
      expenseLines = args.lines as unknown[];
      return null;
    },
    update_business: () => null,
    telemetry_record_feature: () => null,
    'plugin:dialog|ask': () => answer,
  });
  const onClose = vi.fn();
  render(<ToastProvider>{row.element(onClose)}</ToastProvider>);
  return onClose;
}

const key = (init: KeyboardEventInit) => fireEvent.keyDown(document.activeElement ?? document.body, init);
const sentCalls = (row: Row) => bridge.calls.filter((c) => c.cmd === row.saves);

/** Types into a field and leaves the keyboard in it, as a user about to press a key does. */
async function typeIn(row: Row) {
  const field = await waitFor(row.field);
  await act(async () => field.focus());
  fireEvent.change(field, { target: { value: row.typed } });
  return field;
}

describe.each(ROWS)('the $name editor', (row) => {
  it('saves the value still being typed with Ctrl+S, and nothing when nothing changed', async () => {
    setup(row);
    await typeIn(row);
    key({ key: 's', ctrlKey: true });
    await waitFor(() => expect(sentCalls(row).length).toBe(1));
    expect(row.sent(sentCalls(row)[0]!.args)).toEqual(row.want);

    if (!row.asks || row.alwaysSaves) return;
    // Nothing left to save: Ctrl+S sends nothing more.
    await new Promise((r) => setTimeout(r, 20));
    const before = sentCalls(row).length;
    key({ key: 's', ctrlKey: true });
    await new Promise((r) => setTimeout(r, 20));
    expect(sentCalls(row).length).toBe(before);
  });

  it('saves with Enter in a one-line field', async () => {
    setup(row);
    const field = await typeIn(row);
    // A form's own field submits the form itself, as the browser does.
    if (field.form) fireEvent.submit(field.form);
    else key({ key: 'Enter' });
    await waitFor(() => expect(sentCalls(row).length).toBe(1));
    expect(row.sent(sentCalls(row)[0]!.args)).toEqual(row.want);
  });

  it('leaves with Esc, asking first when something changed', async () => {
    const onClose = setup(row);
    await waitFor(row.field);
    key({ key: 'Escape' });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(bridge.commands()).not.toContain('plugin:dialog|ask');

    // Esc while a number is still being typed counts that number as a change.
    onClose.mockClear();
    await typeIn(row);
    key({ key: 'Escape' });
    if (row.asks) {
      await waitFor(() => expect(bridge.commands()).toContain('plugin:dialog|ask'));
      await new Promise((r) => setTimeout(r, 20));
      expect(onClose).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    }
  });

  it('goes round with Tab from the last field to the toolbar, which holds the save button', async () => {
    setup(row);
    const field = await typeIn(row);
    await act(async () => field.blur());
    const items = tabbableElements();
    const save = screen.getAllByRole('button', { name: 'Opslaan' })[0]!;
    // The toolbar comes first in the order, its save button among its buttons.
    expect(items.indexOf(save)).toBeGreaterThanOrEqual(0);
    expect(items.indexOf(save)).toBeLessThan(items.indexOf(row.field()));

    await act(async () => items.at(-1)!.focus());
    key({ key: 'Tab' });
    expect(document.activeElement).toBe(items[0]);
    key({ key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(items.at(-1));
  });
});
