import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge } from '../shell/testing/fakeBridge';
import * as businesses from './businesses';
import * as company from './company';
import * as contacts from './contacts';
import * as creditNotes from './creditNotes';
import * as expenseCategories from './expenseCategories';
import * as expenses from './expenses';
import * as files from './files';
import * as invoices from './invoices';
import * as notifications from './notifications';
import * as offertes from './offertes';
import * as onboarding from './onboarding';
import * as pdfExport from './pdfExport';
import * as reports from './reports';
import * as telemetry from './telemetry';

const client = {
  ...businesses,
  ...company,
  ...contacts,
  ...creditNotes,
  ...expenseCategories,
  ...expenses,
  ...files,
  ...invoices,
  ...notifications,
  ...offertes,
  ...onboarding,
  ...pdfExport,
  ...reports,
  ...telemetry,
};

let bridge: FakeBridge | null = null;
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
});

const line = { id: null, description: 'Uren', quantity: 2, unit_price: 5000, vat_rate: 21, total: 10000, created_at: null };
const record = { id: 'r1' } as never;

/** Calls that deviate from "name in camelCase, keys in table order". */
const CASES: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ['getBusinesses', () => client.getBusinesses(), 'get_businesses', {}],
  ['getBusinesses with the switched-off ones', () => client.getBusinesses({ includeInactive: true }), 'get_businesses', { includeInactive: true }],
  ['getExpenseCategories', () => client.getExpenseCategories('c1'), 'get_expense_categories', { companyId: 'c1' }],
  ['getExpenseCategories with the switched-off ones', () => client.getExpenseCategories('c1', { includeInactive: true }), 'get_expense_categories', { companyId: 'c1', includeInactive: true }],
  ['getExpensesByCategory of a month', () => client.getExpensesByCategory(2025, null, 3), 'get_expenses_by_category', { year: 2025, quarter: null, month: 3 }],
  ['deleteBusiness', () => client.deleteBusiness('b1'), 'delete_business', { id: 'b1' }],
  ['getBusinessContacts', () => client.getBusinessContacts('b1'), 'get_business_contacts', { businessId: 'b1' }],
  ['updateBusinessContact', () => client.updateBusinessContact(record), 'update_business_contact', { contact: record }],
  ['getInvoiceLines', () => client.getInvoiceLines('i1'), 'get_invoice_lines', { invoiceId: 'i1' }],
  ['createInvoiceWithLines', () => client.createInvoiceWithLines(record, [line as never]), 'create_invoice_with_lines', { request: { invoice: record, lines: [line] } }],
  ['updateInvoice without lines', () => client.updateInvoice(record), 'update_invoice', { invoice: record, lines: null }],
  ['updateInvoice with lines', () => client.updateInvoice(record, [line as never]), 'update_invoice', { invoice: record, lines: [line] }],
  ['updateInvoiceStatus', () => client.updateInvoiceStatus('i1', 'sent'), 'update_invoice_status', { invoiceId: 'i1', status: 'sent', paymentDate: null }],
  ['updateInvoiceStatus', () => client.updateInvoiceStatus('i1', 'paid', '2026-10-15'), 'update_invoice_status', { invoiceId: 'i1', status: 'paid', paymentDate: '2026-10-15' }],
  ['deleteInvoice', () => client.deleteInvoice('i1'), 'delete_invoice', { id: 'i1' }],
  ['updateExpenseLines', () => client.updateExpenseLines('e1', [line as never]), 'update_expense_lines', { expenseId: 'e1', lines: [line] }],
  ['getDashboardStats', () => client.getDashboardStats('c1'), 'get_dashboard_stats', { companyId: 'c1' }],
  ['getMonthlyRevenue', () => client.getMonthlyRevenue(2025), 'get_monthly_revenue', { year: 2025 }],
  ['getInvoiceNotifications()', () => client.getInvoiceNotifications(), 'get_invoice_notifications', { daysBeforeDue: 7 }],
  ['getInvoiceNotifications(3)', () => client.getInvoiceNotifications(3), 'get_invoice_notifications', { daysBeforeDue: 3 }],
  ['updateCompany', () => client.updateCompany(record), 'update_company', { company: record }],
  ['createExpenseCategory', () => client.createExpenseCategory(record), 'create_expense_category', { category: record }],
  ['deleteExpenseCategory', () => client.deleteExpenseCategory('x'), 'delete_expense_category', { id: 'x' }],
  ['getOfferte', () => client.getOfferte('o1'), 'get_offerte', { offerteId: 'o1' }],
  ['createOfferteWithLines', () => client.createOfferteWithLines(record, [line as never]), 'create_offerte_with_lines', { request: { offerte: record, lines: [line] } }],
  ['updateOfferte', () => client.updateOfferte(record, []), 'update_offerte', { request: { offerte: record, lines: [] } }],
  ['updateOfferteStatus', () => client.updateOfferteStatus('o1', 'verstuurd'), 'update_offerte_status', { offerteId: 'o1', newStatus: 'verstuurd' }],
  ['updateOfferteDefaults', () => client.updateOfferteDefaults('Hallo', null), 'update_offerte_defaults', { introText: 'Hallo', outroText: null }],
  ['deleteOfferte', () => client.deleteOfferte('o1'), 'delete_offerte', { offerteId: 'o1' }],
  ['convertOfferteToInvoice', () => client.convertOfferteToInvoice('o1', '2025-04-01'), 'convert_offerte_to_invoice', { offerteId: 'o1', dueDate: '2025-04-01' }],
  ['exportOffertePdf', () => client.exportOffertePdf('o1', '/tmp/o.pdf'), 'export_offerte_pdf', { offerteId: 'o1', path: '/tmp/o.pdf', withNotice: true }],
  ['getOfferteForInvoice', () => client.getOfferteForInvoice('i1'), 'get_offerte_for_invoice', { invoiceId: 'i1' }],
  ['getCreditNoteLines', () => client.getCreditNoteLines('cn1'), 'get_credit_note_lines', { creditNoteId: 'cn1' }],
  [
    'createCreditNoteWithLines',
    () =>
      client.createCreditNoteWithLines(
        { original_invoice_id: 'i1', credit_note_date: '2025-03-07', notes: null, status: 'draft', total: -100 },
        [line as never],
      ),
    'create_credit_note_with_lines',
    { request: { original_invoice_id: 'i1', credit_note_date: '2025-03-07', notes: null, lines: [line] } },
  ],
  ['updateCreditNote', () => client.updateCreditNote('cn1', '2025-03-08', 'x'), 'update_credit_note', { request: { id: 'cn1', credit_note_date: '2025-03-08', notes: 'x' } }],
  ['checkCreditNote of a new one', () => client.checkCreditNote({ invoiceId: 'i1' }, '2025-03-07', [line as never]), 'check_credit_note', { invoiceId: 'i1', creditNoteId: undefined, creditNoteDate: '2025-03-07', lines: [line] }],
  ['checkCreditNote of a stored one', () => client.checkCreditNote({ creditNoteId: 'cn1' }, '2025-03-08', []), 'check_credit_note', { invoiceId: undefined, creditNoteId: 'cn1', creditNoteDate: '2025-03-08', lines: [] }],
  ['updateCreditNoteStatus', () => client.updateCreditNoteStatus('cn1', 'sent'), 'update_credit_note_status', { creditNoteId: 'cn1', status: 'sent' }],
  ['deleteCreditNote', () => client.deleteCreditNote('cn1'), 'delete_credit_note', { id: 'cn1' }],
  ['exportCreditNotePdf', () => client.exportCreditNotePdf('cn1', '/tmp/c.pdf'), 'export_credit_note_pdf', { creditNoteId: 'cn1', path: '/tmp/c.pdf', withNotice: true }],
  ['telemetryRecordScreenView', () => client.telemetryRecordScreenView('vat'), 'telemetry_record_screen_view', { screen: 'vat' }],
  ['telemetryRecordFeature drops meta', () => client.telemetryRecordFeature('x', { a: 1 }), 'telemetry_record_feature', { name: 'x', meta: null }],
  ['telemetryRecordUpdateCheck without meta', () => client.telemetryRecordUpdateCheck(undefined), 'telemetry_record_update_check', { meta: null }],
  ['telemetrySetOptOut', () => client.telemetrySetOptOut(true), 'telemetry_set_opt_out', { optOut: true }],
  ['getMonthlyRevenue of a quarter', () => client.getMonthlyRevenue(2025, 1), 'get_monthly_revenue', { year: 2025, quarter: 1 }],
  ['createExpenseWithLines', () => client.createExpenseWithLines(record, [line as never]), 'create_expense_with_lines', { request: { expense: record, lines: [line] } }],
  ['updateExpense', () => client.updateExpense(record), 'update_expense', { expense: record }],
  ['deleteExpense', () => client.deleteExpense('e1'), 'delete_expense', { id: 'e1' }],
  ['copyAttachment', () => client.copyAttachment('/home/a/bon.pdf'), 'copy_attachment', { sourcePath: '/home/a/bon.pdf' }],
  ['copyAttachment as a logo', () => client.copyAttachment('/home/a/logo.png', 'logo'), 'copy_attachment', { sourcePath: '/home/a/logo.png', purpose: 'logo' }],
  ['getAttachmentPath', () => client.getAttachmentPath('attachments/bon.pdf'), 'get_attachment_path', { relativePath: 'attachments/bon.pdf' }],
  ['deleteAttachment', () => client.deleteAttachment('attachments/bon.pdf'), 'delete_attachment', { relativePath: 'attachments/bon.pdf' }],
  ['initializeOnboarding', () => client.initializeOnboarding('/data', record), 'initialize_onboarding', { dataPath: '/data', company: record }],
];

describe('command client', () => {
  it.each(CASES)('%s sends its command and argument keys', async (_, call, cmd, args) => {
    bridge = installFakeBridge({ [cmd]: () => 'answer', telemetry_record_feature: () => null });
    await call();
    expect(bridge.calls[0]).toEqual({ cmd, args });
  });

  it('returns the answer unchanged and passes a failure on as its text', async () => {
    bridge = installFakeBridge({
      get_invoices: () => [{ id: 'i1' }],
      delete_business: () => {
        throw 'Relatie niet gevonden.';
      },
    });
    await expect(client.getInvoices()).resolves.toEqual([{ id: 'i1' }]);
    await expect(client.deleteBusiness('x')).rejects.toBe('Relatie niet gevonden.');
  });

  it('opens an existing administration with the folder, then the database', async () => {
    bridge = installFakeBridge({ use_existing_database: () => null, reinitialize_database: () => null });
    await client.openExistingDatabase('/data/oud');
    expect(bridge.calls).toEqual([
      { cmd: 'use_existing_database', args: { dataPath: '/data/oud' } },
      { cmd: 'reinitialize_database', args: {} },
    ]);
  });

  it('does not open the database when the folder is refused', async () => {
    bridge = installFakeBridge({
      use_existing_database: () => {
        throw 'Geen database gevonden in deze map.';
      },
      reinitialize_database: () => null,
    });
    await expect(client.openExistingDatabase('/leeg')).rejects.toBe('Geen database gevonden in deze map.');
    expect(bridge.commands()).toEqual(['use_existing_database']);
  });
});

describe('feature telemetry after success', () => {
  const FEATURES: [string, () => Promise<unknown>, string, string][] = [
    ['archiveOfferte', () => client.archiveOfferte('o1'), 'archive_offerte', 'offerte_archived'],
    ['unarchiveOfferte', () => client.unarchiveOfferte('o1'), 'unarchive_offerte', 'offerte_unarchived'],
    ['convertOfferteToInvoice', () => client.convertOfferteToInvoice('o1', null), 'convert_offerte_to_invoice', 'offerte_converted_to_invoice'],
    ['exportOffertePdf', () => client.exportOffertePdf('o1', '/p'), 'export_offerte_pdf', 'offerte_pdf_export'],
    ['exportCreditNotePdf', () => client.exportCreditNotePdf('c1', '/p'), 'export_credit_note_pdf', 'credit_note_pdf_export'],
    [
      'createCreditNoteWithLines',
      () => client.createCreditNoteWithLines({ original_invoice_id: 'i', credit_note_date: 'd', notes: null }, []),
      'create_credit_note_with_lines',
      'credit_note_created',
    ],
  ];

  it.each(FEATURES)('%s records its feature after the command', async (_, call, cmd, feature) => {
    bridge = installFakeBridge({ [cmd]: () => 'ok', telemetry_record_feature: () => null });
    await call();
    await vi.waitFor(() => expect(bridge!.calls).toHaveLength(2));
    expect(bridge.calls[1]).toEqual({ cmd: 'telemetry_record_feature', args: { name: feature, meta: null } });
  });

  it.each(FEATURES)('%s records nothing when the command fails', async (_, call, cmd) => {
    bridge = installFakeBridge({
      [cmd]: () => {
        throw 'Offerte niet gevonden.';
      },
      telemetry_record_feature: () => null,
    });
    await expect(call()).rejects.toBe('Offerte niet gevonden.');
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.commands()).toEqual([cmd]);
  });

  it('returns the result although the feature record fails, and logs that failure', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge = installFakeBridge({
      convert_offerte_to_invoice: () => ({ id: 'inv' }),
      telemetry_record_feature: () => {
        throw 'telemetry down';
      },
    });
    await expect(client.convertOfferteToInvoice('o1')).resolves.toEqual({ id: 'inv' });
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[Telemetry] recordFeature failed:', 'telemetry down'));
  });
});
