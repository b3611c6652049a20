// The frame's asynchronous callbacks, with the screens replaced by buttons
// that call them the way the real screens do.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CreditNote } from './api/creditNotes';
import type { Invoice } from './api/invoices';
import { App } from './frame/App';
import { screens } from './pages';
import { installFakeBridge } from './shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from './shell/testing/fakeBridge';

vi.mock('./dashboard/DashboardPage', () => ({
  DashboardPage: (p: { onOpenInvoice: (i: Invoice) => void }) => (
    <button onClick={() => p.onOpenInvoice({ id: 'i1', invoice_number: 'F-1' } as Invoice)}>dashboard: open F-1</button>
  ),
}));

vi.mock('./invoices/InvoiceEditor', () => ({
  InvoiceEditor: (p: {
    invoice: Invoice | null;
    onClose: () => void;
    onOpenOfferte: (id: string) => Promise<void>;
    onOpenCreditNote: (c: CreditNote) => void;
  }) => {
    const [failure, setFailure] = useState('');
    return (
      <div>
        <h1>invoice editor {p.invoice?.invoice_number}</h1>
        <button onClick={() => p.onOpenOfferte('o1').catch((e: unknown) => setFailure(String(e)))}>source quote</button>
        <button onClick={() => p.onOpenCreditNote({ id: 'cn1' } as CreditNote)}>open credit note</button>
        <button onClick={p.onClose}>close invoice</button>
        {failure && <p>failure: {failure}</p>}
      </div>
    );
  },
}));

vi.mock('./offertes/OfferteEditor', () => ({
  OfferteEditor: (p: { offerte: { offerte_number: string } | null; onClose: () => void }) => (
    <div>
      <h1>Offerte {p.offerte?.offerte_number}</h1>
      <button onClick={p.onClose}>Terug</button>
    </div>
  ),
}));

vi.mock('./creditNotes/CreditNoteEditor', () => ({
  CreditNoteEditor: (p: { onOpenInvoice: (id: string) => void }) => (
    <div>
      <h1>credit note editor</h1>
      <button onClick={() => p.onOpenInvoice('i2')}>to invoice i2</button>
    </div>
  ),
}));

const READY: Record<string, FakeHandler> = {
  check_onboarding: () => ({ data_path: '/d', initialized: true }),
  reinitialize_database: () => null,
  get_company: () => ({ id: 'c1' }),
  telemetry_record_screen_view: () => null,
  check_for_update: () => null,
  telemetry_record_update_check: () => null,
  get_invoices: (args) =>
    [
      { id: 'i1', invoice_number: 'F-1' },
      { id: 'i2', invoice_number: 'F-2' },
    ].filter((i) => !args.invoiceId || i.id === args.invoiceId),
  get_offerte: () => ({ id: 'o1', offerte_number: 'OFF2025-7' }),
};

let bridge: FakeBridge;
beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

async function openInvoiceFromDashboard(handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({ ...READY, ...handlers });
  render(<App screens={screens} />);
  fireEvent.click(await screen.findByText('dashboard: open F-1'));
  await screen.findByRole('heading', { name: 'invoice editor F-1' });
}

describe('invoice editor callbacks', () => {
  it('opens the source quote in place of the invoice editor, on the quotes page', async () => {
    await openInvoiceFromDashboard();
    fireEvent.click(screen.getByText('source quote'));
    await screen.findByRole('heading', { name: 'Offerte OFF2025-7' });
    expect(bridge.calls).toContainEqual({ cmd: 'get_offerte', args: { offerteId: 'o1' } });
    // Back from the quote: the quotes page, not the invoice editor.
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    await screen.findByRole('heading', { name: 'Offertes' });
  });

  it('hands a failure to load the source quote back to the editor', async () => {
    await openInvoiceFromDashboard({
      get_offerte: () => {
        throw 'Offerte niet gevonden.';
      },
    });
    fireEvent.click(screen.getByText('source quote'));
    await screen.findByText('failure: Offerte niet gevonden.');
    expect(screen.getByRole('heading', { name: 'invoice editor F-1' })).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('Failed to open source offerte:', 'Offerte niet gevonden.');
  });

  it('closing the editor opened from the dashboard shows the dashboard again', async () => {
    await openInvoiceFromDashboard();
    fireEvent.click(screen.getByText('close invoice'));
    await screen.findByText('dashboard: open F-1');
  });
});

describe('credit note editor: open its invoice', () => {
  it('loads the invoices, shows the invoices page and opens that invoice', async () => {
    await openInvoiceFromDashboard();
    fireEvent.click(screen.getByText('open credit note'));
    fireEvent.click(await screen.findByText('to invoice i2'));
    await screen.findByRole('heading', { name: 'invoice editor F-2' });
    // The editor now holds F-2 in place of F-1, so closing it shows the invoices page.
    fireEvent.click(screen.getByText('close invoice'));
    await screen.findByRole('heading', { name: 'Facturen' });
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.cmd === 'telemetry_record_screen_view').map((c) => c.args.screen)).toEqual([
        'dashboard',
        'invoice_editor',
        'credit_note_editor',
        'invoice_editor',
        'invoices',
      ]),
    );
  });

  it.each([
    ['the invoice is gone', { get_invoices: () => [] }],
    ['the invoices cannot be loaded', { get_invoices: () => { throw 'Database niet beschikbaar. Herstart de app.'; } }],
  ] as [string, Record<string, FakeHandler>][])('only switches to the invoices page when %s', async (_, handlers) => {
    await openInvoiceFromDashboard(handlers);
    fireEvent.click(screen.getByText('open credit note'));
    fireEvent.click(await screen.findByText('to invoice i2'));
    // The invoice editor of F-1 was still open behind the credit note.
    await screen.findByRole('heading', { name: 'invoice editor F-1' });
    fireEvent.click(screen.getByText('close invoice'));
    await screen.findByRole('heading', { name: 'Facturen' });
  });
});
