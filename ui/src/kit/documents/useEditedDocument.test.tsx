import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newEditorLine } from '../../domain/lineMath';
import type { EditorLine } from '../../domain/lineMath';
import { installFakeBridge } from '../../shell/testing/fakeBridge';
import type { FakeBridge } from '../../shell/testing/fakeBridge';
import { ToastProvider } from '../toast';
import type { IssueQuery } from './issueRefusal';
import { useEditedDocument } from './useEditedDocument';
import type { EditedDocumentOptions } from './useEditedDocument';

interface Doc {
  id: string;
  number: string;
}
interface Form {
  title: string;
}

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

let bridge: FakeBridge;
beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

const wrapper = ({ children }: { children: ReactNode }) => <ToastProvider>{children}</ToastProvider>;
const askIssue = (d: Doc): IssueQuery => ({ invoiceId: d.id });
const savable: EditorLine = { description: 'Ontwerp', quantity: 1, unit_price_euros: 10, vat_rate: 21 };

/** The road with a load that shows each record's title and one line; `over` replaces any option. */
function road(given: Doc | null, over: Partial<EditedDocumentOptions<Doc, Form>> = {}) {
  return renderHook(
    ({ given: g }: { given: Doc | null }) => {
      const doc = useEditedDocument<Doc, Form>({
        given: g,
        initialForm: () => ({ title: '' }),
        fields: ['title'],
        what: 'test document',
        load: async (target, current) => {
          if (!current()) return;
          doc.putForm({ title: target?.number ?? '' });
          doc.replaceLines(target ? [{ ...savable }] : [newEditorLine()]);
        },
        read: async () => null,
        noun: 'document',
        worthSaving: (form, lines) => form.title !== '' && lines.some((l) => l.description !== ''),
        ...over,
      });
      return doc;
    },
    { initialProps: { given }, wrapper },
  );
}

describe('the document road', () => {
  it('shows only the latest record handed in, with the core asked about that one', async () => {
    const loads: Record<string, ReturnType<typeof deferred<void>>> = { a: deferred(), b: deferred() };
    const answers: Record<string, ReturnType<typeof deferred<string | null>>> = { a: deferred(), b: deferred() };
    bridge = installFakeBridge({ get_issue_refusal: (args) => answers[String(args.invoiceId)]!.promise });
    const view = road(
      { id: 'a', number: 'A-1' },
      {
        issue: askIssue,
        load: async (target, current) => {
          await loads[target!.id]!.promise;
          if (current()) view.result.current.putForm({ title: target!.number });
        },
      },
    );
    view.rerender({ given: { id: 'b', number: 'B-1' } });
    expect(view.result.current.record?.id).toBe('b');
    await act(async () => {
      loads.b!.resolve();
      answers.b!.resolve(null);
    });
    // The first record's load and answer arrive last: neither replaces what belongs to the second.
    await act(async () => {
      loads.a!.resolve();
      answers.a!.resolve('Deze factuur mag zo niet weg.');
    });
    expect(view.result.current.form.title).toBe('B-1');
    expect(view.result.current.loading).toBe(false);
    expect(view.result.current.refusal).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd === 'get_issue_refusal').map((c) => c.args.invoiceId)).toEqual(['a', 'b']);
  });

  it.each([
    // name, given, change to the loaded form and lines, linesKnown, unsaved
    ['a new document with nothing typed', null, {}, true, false],
    ['a new document with a title but no line worth saving', null, { title: 'Offerte' }, true, false],
    ['a new document with a title and a line', null, { title: 'Offerte', lines: [savable] }, true, true],
    ['a stored document as loaded', { id: 'a', number: 'A-1' }, {}, true, false],
    ['a stored document typed over and back', { id: 'a', number: 'A-1' }, { title: 'A-1' }, true, false],
    ['a stored document with another title', { id: 'a', number: 'A-1' }, { title: 'A-2' }, true, true],
    ['a stored document with a line more', { id: 'a', number: 'A-1' }, { lines: [savable, savable] }, true, true],
    ['a stored document whose lines did not load', { id: 'a', number: 'A-1' }, { lines: [savable, savable] }, false, false],
  ] as const)('counts changes: %s', async (_name, given, change, linesKnown, unsaved) => {
    bridge = installFakeBridge({});
    const view = road(given, { linesKnown });
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    act(() => {
      if ('title' in change) view.result.current.setForm({ title: change.title });
      if ('lines' in change) view.result.current.setLines(change.lines.map((l) => ({ ...l })));
    });
    expect(view.result.current.unsaved).toBe(unsaved);
  });

  it('reads the record back, and keeps the one it had when the read fails', async () => {
    bridge = installFakeBridge({});
    const fresh = { id: 'a', number: 'A-1 (opgeslagen)' };
    const read = vi.fn(async (): Promise<Doc | null> => fresh);
    const view = road({ id: 'a', number: 'A-1' }, { read });
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    await act(async () => void (await view.result.current.readBack({ id: 'a', number: 'A-1 verzonden' })));
    expect([read.mock.calls.length, view.result.current.record]).toEqual([1, fresh]);
    read.mockRejectedValueOnce('De administratie is bezet; probeer het opnieuw.');
    await act(async () => void (await view.result.current.readBack({ id: 'a', number: 'A-1 verzonden' })));
    expect(view.result.current.record).toEqual({ id: 'a', number: 'A-1 verzonden' });
    expect(view.result.current.stored.current).toEqual({ id: 'a', number: 'A-1 verzonden' });
  });

  it('exports the record as the save before it left it, and nothing when that save stops', async () => {
    bridge = installFakeBridge({ 'plugin:dialog|save': (args) => `/tmp/${String((args.options as { defaultPath: string }).defaultPath)}` });
    const write = vi.fn(async (_doc: Doc, path: string) => path);
    const view = road({ id: 'a', number: 'A-1' });
    await waitFor(() => expect(view.result.current.loading).toBe(false));
    await act(() => view.result.current.exportPdf(async () => false, (d) => d.number, write));
    expect([write.mock.calls.length, bridge.commands()]).toEqual([0, []]);
    await act(() =>
      view.result.current.exportPdf(
        async () => {
          view.result.current.setRecord({ id: 'a', number: 'A-2' });
          return true;
        },
        (d) => d.number,
        write,
      ),
    );
    expect(write.mock.calls).toEqual([[{ id: 'a', number: 'A-2' }, '/tmp/A-2.pdf']]);
  });
});
