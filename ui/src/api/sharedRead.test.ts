import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge } from '../shell/testing/fakeBridge';
import { sharedRead } from './sharedRead';

let bridge: FakeBridge | null = null;
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
  vi.useRealTimers();
});

/** A read through the bridge whose answers count up, so a shared answer shows. */
function counting() {
  let n = 0;
  bridge = installFakeBridge({ get_company: () => ++n });
  return () => sharedRead('company', () => bridge!.invoke('get_company', {}) as Promise<number>, 1_000);
}

describe('sharedRead', () => {
  it('hands one answer to the reads asked while it is on its way and within its keeping time', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const read = counting();
    expect(await Promise.all([read(), read()])).toEqual([1, 1]);
    vi.setSystemTime(Date.now() + 999);
    expect(await read()).toBe(1);
    vi.setSystemTime(Date.now() + 2);
    expect(await read()).toBe(2);
    expect(await sharedRead('company', () => Promise.resolve(-1))).toBe(-1); // no keeping asked: a read of its own
  });

  it('never hands on a failure, and a new bridge starts empty', async () => {
    bridge = installFakeBridge();
    await expect(sharedRead('k', () => Promise.reject('kapot'), 1_000)).rejects.toBe('kapot');
    expect(await sharedRead('k', () => Promise.resolve('heel'), 1_000)).toBe('heel');
    bridge.uninstall();
    bridge = installFakeBridge();
    expect(await sharedRead('k', () => Promise.resolve('nieuw'), 1_000)).toBe('nieuw');
  });
});
