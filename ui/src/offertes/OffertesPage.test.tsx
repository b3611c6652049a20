import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Offerte } from '../api/offertes';
import { quote } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { OffertesPage } from './OffertesPage';

let bridge: FakeBridge;
let stored: Offerte[];
let answer: boolean;
const onEditOfferte = vi.fn();

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  onEditOfferte.mockReset();
  answer = true;
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

async function setup(list: Offerte[], handlers: Record<string, FakeHandler> = {}) {
  stored = list;
  bridge = installFakeBridge({
    get_offertes: () => stored,
    delete_offerte: (args) => {
      stored = stored.filter((o) => o.id !== args.offerteId);
    },
    archive_offerte: (args) => {
      stored = stored.map((o) => (o.id === args.offerteId ? { ...o, archived_at: '2026-03-10T10:00:00Z' } : o));
    },
    unarchive_offerte: (args) => {
      stored = stored.map((o) => (o.id === args.offerteId ? { ...o, archived_at: null } : o));
    },
    duplicate_offerte: (args) => {
      const copy = quote({ id: 'dup', offerte_number: 'OFF-2026-099', subject: `kopie van ${String(args.offerteId)}` });
      stored = [copy, ...stored];
      return copy;
    },
    'plugin:dialog|ask': () => answer,
    telemetry_record_feature: () => null,
    ...handlers,
  });
  render(<OffertesPage onEditOfferte={onEditOfferte} />);
  await loaded();
}

const loaded = () => waitFor(() => expect(screen.queryByText('Laden...')).toBeNull());
const rows = () => [...document.querySelectorAll('tbody tr')] as HTMLElement[];
const numbers = () => rows().map((r) => r.querySelector('td')!.textContent);
const summary = () => document.querySelector('[data-page-summary]')?.textContent;
const row = (id: string) => within(document.querySelector(`[data-offerte-id="${id}"]`) as HTMLElement);
const asked = () => bridge.calls.filter((c) => c.cmd === 'plugin:dialog|ask').map((c) => c.args);
const counter = (title: string) => document.querySelector(`[data-counter="${title}"]`)!.lastChild!.textContent;
const loads = () => bridge.commands().filter((c) => c === 'get_offertes').length;

const many = (n: number) =>
  Array.from({ length: n }, (_, i) =>
    quote({ id: `q${i + 1}`, offerte_number: `OFF-2026-${String(i + 1).padStart(3, '0')}`, offerte_date: `2026-02-${String(28 - i).padStart(2, '0')}` }),
  );

describe('the quote list', () => {
  it('shows the counters, the columns in the user formatting and the em dash for no subject', async () => {
    await setup([
      quote({ id: 'a', subject: null, total: 123456, offerte_date: '2026-03-02', valid_until: '2026-04-01' }),
      quote({ id: 'b', status: 'verstuurd', effective_status: 'verlopen' }),
      quote({ id: 'c', status: 'geaccepteerd', effective_status: 'geaccepteerd', archived_at: '2026-03-05T10:00:00Z' }),
    ]);
    expect(['Totaal', 'Concept', 'Verstuurd', 'Geaccepteerd', 'Verlopen'].map(counter)).toEqual(['2', '1', '0', '0', '1']);
    const cells = [...rows()[0]!.querySelectorAll('td')].map((td) => td.textContent);
    expect(cells.slice(0, 6)).toEqual(['OFF-2026-001', '—', '02-03-2026', '01-04-2026', '€ 1.234,56', 'Concept']);
    expect(row('b').getByText('Verlopen')).toBeTruthy();
    // An expired quote may be deleted; it lies outside the filter "Alle statussen" only when archived.
    expect(row('b').queryByTitle('Verwijderen')).not.toBeNull();
    expect(document.querySelector('[data-offerte-id="c"]')).toBeNull();
  });

  it('pages by ten and moves back a page when the last row of the last page goes', async () => {
    await setup(many(11));
    expect(rows()).toHaveLength(10);
    expect(summary()).toBe('Toont 1–10 van 11 offertes');
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    expect(numbers()).toEqual(['OFF-2026-011']);
    expect(summary()).toBe('Toont 11–11 van 11 offertes');
    fireEvent.click(row('q11').getByTitle('Verwijderen'));
    await waitFor(() => expect(summary()).toBe('Toont 1–10 van 10 offertes'));
    expect(screen.getByRole('button', { name: '1' }).getAttribute('aria-current')).toBe('page');
    expect(asked()).toEqual([{ message: 'Offerte OFF-2026-011 verwijderen?', title: 'Bevestigen', kind: 'warning' }]);
  });

  it('returns to page 1 on search, filter and sort, and sorts a new column ascending first', async () => {
    await setup(many(12));
    for (const change of [
      () => fireEvent.change(screen.getByPlaceholderText('Zoek op nummer of onderwerp...'), { target: { value: 'off' } }),
      () => fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'concept' } }),
      () => fireEvent.click(screen.getByRole('button', { name: 'Nummer' })),
    ]) {
      fireEvent.click(screen.getByRole('button', { name: '2' }));
      expect(summary()).toBe('Toont 11–12 van 12 offertes');
      change();
      expect(summary()).toBe('Toont 1–10 van 12 offertes');
    }
    expect(numbers()[0]).toBe('OFF-2026-001');
    fireEvent.click(screen.getByRole('button', { name: 'Nummer' }));
    expect(numbers()[0]).toBe('OFF-2026-012');
  });

  it('offers delete only in the deletable statuses, archived or not', async () => {
    await setup([
      quote({ id: 'c', effective_status: 'concept' }),
      quote({ id: 'v', status: 'verstuurd', effective_status: 'verstuurd' }),
      quote({ id: 'g', status: 'geaccepteerd', effective_status: 'geaccepteerd' }),
      quote({ id: 'r', status: 'afgewezen', effective_status: 'afgewezen' }),
      quote({ id: 'x', status: 'verstuurd', effective_status: 'verlopen' }),
    ]);
    const deletable = rows().filter((r) => r.querySelector('[title="Verwijderen"]')).map((r) => r.dataset.offerteId);
    expect(deletable).toEqual(['c', 'r', 'x']);
  });
});

describe('row actions', () => {
  it('duplicates without asking, loads the list again and opens the copy', async () => {
    await setup([quote({ id: 'a' })]);
    fireEvent.click(row('a').getByTitle('Dupliceren'));
    await waitFor(() => expect(onEditOfferte).toHaveBeenCalledTimes(1));
    expect(onEditOfferte.mock.calls[0]![0]).toMatchObject({ id: 'dup', offerte_number: 'OFF-2026-099' });
    expect(bridge.commands().filter((c) => c !== 'telemetry_record_feature')).toEqual(['get_offertes', 'duplicate_offerte', 'get_offertes']);
    expect(asked()).toEqual([]);
  });

  it('archives after the question and brings back without one; a no changes nothing', async () => {
    await setup([quote({ id: 'a' })]);
    answer = false;
    fireEvent.click(row('a').getByTitle('Archiveren'));
    await waitFor(() => expect(asked()).toHaveLength(1));
    expect(asked()[0]).toEqual({ message: 'Offerte OFF-2026-001 archiveren?', title: 'Archiveren', kind: 'info' });
    expect(bridge.commands()).not.toContain('archive_offerte');

    answer = true;
    fireEvent.click(row('a').getByTitle('Archiveren'));
    await waitFor(() => expect(rows()).toHaveLength(0));
    expect(screen.getByText('Geen offertes gevonden')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'archived' } });
    fireEvent.click(row('a').getByTitle('Terugzetten uit archief'));
    await waitFor(() => expect(screen.getByText('Geen offertes gevonden')).toBeTruthy());
    expect(asked()).toHaveLength(2);
    const features = bridge.calls.filter((c) => c.cmd === 'telemetry_record_feature').map((c) => c.args.name);
    expect(features).toEqual(['offerte_archived', 'offerte_unarchived']);
  });

  it.each([
    ['Dupliceren', 'duplicate_offerte', 'Offerte niet gevonden.', 'Offerte niet gevonden.'],
    ['Archiveren', 'archive_offerte', 'Offerte niet gevonden of al gearchiveerd.', 'Offerte niet gevonden of al gearchiveerd.'],
    ['Verwijderen', 'delete_offerte', '', 'Verwijderen mislukt.'],
    ['Dupliceren', 'duplicate_offerte', ' ', 'Dupliceren mislukt.'],
  ])('shows the failure of %s (%s) and does not reload', async (title, cmd, thrown, shown) => {
    await setup([quote({ id: 'a' })], {
      [cmd]: () => {
        throw thrown;
      },
    });
    fireEvent.click(row('a').getByTitle(title));
    await waitFor(() => expect(screen.getByText(shown)).toBeTruthy());
    expect(loads()).toBe(1);
    expect(onEditOfferte).not.toHaveBeenCalled();
  });

  it('runs one action at a time: a second click while one runs does nothing', async () => {
    let release: () => void = () => {};
    await setup([quote({ id: 'a' })], {
      duplicate_offerte: () =>
        new Promise((resolve) => {
          release = () => resolve(quote({ id: 'dup' }));
        }),
    });
    fireEvent.click(row('a').getByTitle('Dupliceren'));
    fireEvent.click(row('a').getByTitle('Dupliceren'));
    await waitFor(() => expect(bridge.commands()).toContain('duplicate_offerte'));
    release();
    await waitFor(() => expect(onEditOfferte).toHaveBeenCalledTimes(1));
    expect(bridge.commands().filter((c) => c === 'duplicate_offerte')).toHaveLength(1);
  });

  it('opens a clicked row, and a new quote from the button', async () => {
    await setup([quote({ id: 'a' })]);
    fireEvent.click(rows()[0]!.querySelector('td')!);
    fireEvent.click(screen.getByRole('button', { name: 'Nieuwe Offerte' }));
    expect(onEditOfferte.mock.calls.map((c) => (c[0] as Offerte | null)?.id ?? null)).toEqual(['a', null]);
  });

  it('keeps the previous list when a load fails, and says why with a way to read again', async () => {
    let fail = false;
    await setup([quote({ id: 'a' })], {
      get_offertes: () => {
        if (fail) throw 'Database niet beschikbaar. Herstart de app.';
        return [quote({ id: 'a' })];
      },
      archive_offerte: () => null,
    });
    fail = true;
    fireEvent.click(row('a').getByTitle('Archiveren'));
    await waitFor(() => expect(loads()).toBe(2));
    await loaded();
    expect(rows()).toHaveLength(1);
    expect(screen.getByRole('alert').textContent).toContain(
      'De gegevens konden niet worden geladen. Database niet beschikbaar. Herstart de app.',
    );
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    await waitFor(() => expect(document.querySelector('[role="alert"]')).toBeNull());
    expect(loads()).toBe(3);
  });
});
