import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ask,
  invoke,
  isPermissionGranted,
  listen,
  message,
  openDialog,
  openUrl,
  revealItemInDir,
  saveDialog,
  sendNotification,
} from './platform';
import { installFakeBridge } from './testing/fakeBridge';
import type { FakeBridge } from './testing/fakeBridge';

let bridge: FakeBridge | null = null;
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
});

describe('invoke', () => {
  it('sends the name and argument object and resolves with the answer', async () => {
    bridge = installFakeBridge({ get_company: () => ({ id: 'c1' }) });
    await expect(invoke('get_company')).resolves.toEqual({ id: 'c1' });
    expect(bridge.calls).toEqual([{ cmd: 'get_company', args: {} }]);
  });

  it.each([
    ['an error text', 'Factuur niet gevonden.', 'Factuur niet gevonden.'],
    ['an Error object', new Error('network down'), 'network down'],
    ['an object with a message', { message: 'kapot' }, 'kapot'],
    ['another value', { code: 7 }, '{"code":7}'],
  ])('rejects with plain text for %s', async (_, thrown, text) => {
    bridge = installFakeBridge({
      boom: () => {
        throw thrown;
      },
    });
    await expect(invoke('boom')).rejects.toBe(text);
  });

  it('rejects with text when the shell has no bridge', async () => {
    await expect(invoke('get_company')).rejects.toBeTypeOf('string');
  });
});

describe('listen', () => {
  it('delivers events to the callback until unlistened', async () => {
    bridge = installFakeBridge();
    const seen = vi.fn();
    const unlisten = await listen<string>('menu:navigate', (e) => seen(e.payload));

    const call = bridge.calls[0]!;
    expect(call.cmd).toBe('plugin:event|listen');
    expect(call.args).toMatchObject({ event: 'menu:navigate', target: { kind: 'Any' } });
    expect(call.args.handler).toBeTypeOf('number');

    bridge.emit('menu:navigate', 'invoices');
    bridge.emit('menu:refresh');
    expect(seen.mock.calls).toEqual([['invoices']]);

    await unlisten();
    await unlisten();
    expect(bridge.commands().filter((c) => c === 'plugin:event|unlisten')).toHaveLength(1);
    expect(bridge.calls.at(-1)!.args).toEqual({ event: 'menu:navigate', eventId: 1 });
    bridge.emit('menu:navigate', 'vat');
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it('gives the handler number back when the subscription is refused', async () => {
    bridge = installFakeBridge({
      'plugin:event|listen': () => {
        throw 'event.listen not allowed';
      },
    });
    const unregister = vi.spyOn(bridge, 'unregisterHandler');
    await expect(listen('menu:refresh', () => {})).rejects.toBe('event.listen not allowed');
    expect(unregister).toHaveBeenCalledTimes(1);
  });

  it('keeps handler numbers itself when the bridge has no registry', async () => {
    const calls: { cmd: string; args: Record<string, unknown> }[] = [];
    const previousEvent = vi.fn();
    const plain = {
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        calls.push({ cmd, args });
        return 11;
      },
      event: previousEvent,
    };
    window.__brevaanBridge = plain;
    try {
      const seen = vi.fn();
      await listen('menu:refresh', seen);
      const handler = calls[0]!.args.handler as number;
      window.__brevaanBridge.event!(handler, { event: 'menu:refresh', id: 11, payload: null });
      expect(seen).toHaveBeenCalledWith({ event: 'menu:refresh', id: 11, payload: null });
      window.__brevaanBridge.event!(handler + 100, { event: 'x', id: 1, payload: null });
      // Numbers it does not know stay with the bridge's own delivery.
      expect(previousEvent).toHaveBeenCalledTimes(1);
      expect(seen).toHaveBeenCalledTimes(1);
    } finally {
      delete window.__brevaanBridge;
    }
  });
});

describe('shell services', () => {
  it('sends each service call under its plugin name with its arguments', async () => {
    bridge = installFakeBridge({
      'plugin:dialog|ask': () => true,
      'plugin:dialog|message': () => null,
      'plugin:dialog|open': () => '/home/u/adm',
      'plugin:dialog|save': () => null,
      'plugin:opener|open_url': () => null,
      'plugin:opener|reveal_item_in_dir': () => null,
      'plugin:notification|is_permission_granted': () => true,
      'plugin:notification|notify': () => null,
    });

    await expect(
      ask('Weet je het zeker?', {
        title: 'Nieuwe database',
        kind: 'warning',
        okLabel: 'Ja',
        cancelLabel: 'Annuleren',
      }),
    ).resolves.toBe(true);
    await message('Klaar', { title: 'Geen updates', kind: 'info' });
    await expect(openDialog({ directory: true, multiple: false, title: 'Kies' })).resolves.toBe(
      '/home/u/adm',
    );
    await expect(saveDialog({ defaultPath: 'factuur.pdf' })).resolves.toBeNull();
    await openUrl('https://example.org/docs');
    await revealItemInDir('/tmp/a.pdf');
    await expect(isPermissionGranted()).resolves.toBe(true);
    await sendNotification({ title: 'Factuur vervalt', body: 'F-2025-001' });

    expect(bridge.calls).toEqual([
      {
        cmd: 'plugin:dialog|ask',
        args: {
          message: 'Weet je het zeker?',
          title: 'Nieuwe database',
          kind: 'warning',
          yesButtonLabel: 'Ja',
          noButtonLabel: 'Annuleren',
        },
      },
      { cmd: 'plugin:dialog|message', args: { message: 'Klaar', title: 'Geen updates', kind: 'info' } },
      { cmd: 'plugin:dialog|open', args: { options: { directory: true, multiple: false, title: 'Kies' } } },
      { cmd: 'plugin:dialog|save', args: { options: { defaultPath: 'factuur.pdf' } } },
      { cmd: 'plugin:opener|open_url', args: { url: 'https://example.org/docs' } },
      { cmd: 'plugin:opener|reveal_item_in_dir', args: { paths: ['/tmp/a.pdf'] } },
      { cmd: 'plugin:notification|is_permission_granted', args: {} },
      {
        cmd: 'plugin:notification|notify',
        args: { options: { title: 'Factuur vervalt', body: 'F-2025-001' } },
      },
    ]);
  });

  it('reads a question box answer other than true as no', async () => {
    bridge = installFakeBridge({ 'plugin:dialog|ask': () => 'yes' });
    await expect(ask('?')).resolves.toBe(false);
  });
});
