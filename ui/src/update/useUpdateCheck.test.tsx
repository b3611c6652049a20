// The update check against the fake bridge: the 24-hour cache on a pinned
// clock, failures that must not be cached, the shared forced check and the
// telemetry of each real fetch.
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../api/update';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { UPDATE_CACHE_KEY, isNewerVersion, toAvailableUpdate, useUpdateCheck } from './useUpdateCheck';

const HOUR = 3_600_000;
const START = new Date('2026-03-02T09:00:00Z').getTime();

const NEWER: UpdateInfo = {
  version: '0.6.0',
  download_url: 'https://www.brevaan.nl/download/brevaan-0.6.0.exe',
  release_notes: 'Sneller exporteren',
};

let bridge: FakeBridge;

function install(checkForUpdate: FakeHandler): FakeBridge {
  bridge = installFakeBridge({
    check_for_update: checkForUpdate,
    telemetry_record_update_check: () => null,
  });
  return bridge;
}

const fetches = () => bridge.calls.filter((c) => c.cmd === 'check_for_update').length;
const telemetry = () => bridge.calls.filter((c) => c.cmd === 'telemetry_record_update_check').map((c) => c.args.meta);
const storedCache = () => {
  const text = window.localStorage.getItem(UPDATE_CACHE_KEY);
  return text === null ? null : (JSON.parse(text) as { timestamp: number; manifest: UpdateInfo | null });
};

/** Mounts the hook and waits for its start check to end. */
async function mount() {
  const view = renderHook(() => useUpdateCheck());
  await waitFor(() => expect(view.result.current.busy).toBe(false));
  return view;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(START);
  window.localStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
});

describe('isNewerVersion', () => {
  it.each([
    ['0.5.0', '0.5.0', false],
    ['0.5.1', '0.5.0', true],
    ['0.6', '0.5.0', true],
    ['1.0.0', '0.5.0', true],
    ['0.4.9', '0.5.0', false],
    ['1.10.0', '1.9.0', true],
    ['v1.2', '1.2.0', false],
    ['1.2.3-rc.1', '1.2.3', false],
    ['1.2.3.9', '1.2.3', false],
    ['', '0.0.0', false],
  ])('%s against %s', (remote, local, newer) => {
    expect(isNewerVersion(remote, local)).toBe(newer);
  });

  it('gives the empty text for missing release notes', () => {
    expect(toAvailableUpdate({ ...NEWER, release_notes: null })).toEqual({
      version: '0.6.0',
      downloadUrl: NEWER.download_url,
      releaseNotes: '',
    });
  });
});

describe('useUpdateCheck', () => {
  it('announces a newer version at start, caches it and reports the fetch', async () => {
    install(() => NEWER);
    const { result } = await mount();
    expect(result.current.update).toEqual({
      version: '0.6.0',
      downloadUrl: NEWER.download_url,
      releaseNotes: 'Sneller exporteren',
    });
    expect(storedCache()).toEqual({ timestamp: START, manifest: NEWER });
    expect(telemetry()).toEqual([
      { success: true, current_version: '0.5.0', latest_version: '0.6.0', update_available: true },
    ]);
  });

  it('waits with the check at start until an administration is open, then checks once', async () => {
    install(() => NEWER);
    const view = renderHook(({ ready }) => useUpdateCheck(ready), { initialProps: { ready: false } });
    await act(async () => {});
    expect(fetches()).toBe(0);
    view.rerender({ ready: true });
    await waitFor(() => expect(view.result.current.update?.version).toBe('0.6.0'));
    // A new administration from the menu passes through onboarding again: no second check.
    view.rerender({ ready: false });
    view.rerender({ ready: true });
    await act(async () => {});
    expect(fetches()).toBe(1);
  });

  it('reads a cache younger than 24 hours without fetching or reporting, and fetches once it is older', async () => {
    install(() => ({ ...NEWER, version: '0.5.0' }));
    window.localStorage.setItem(UPDATE_CACHE_KEY, JSON.stringify({ timestamp: START, manifest: NEWER }));

    vi.setSystemTime(START + 24 * HOUR - 1);
    const fresh = await mount();
    expect(fetches()).toBe(0);
    expect(telemetry()).toEqual([]);
    expect(fresh.result.current.update?.version).toBe('0.6.0');
    fresh.unmount();

    vi.setSystemTime(START + 24 * HOUR);
    const expired = await mount();
    expect(fetches()).toBe(1);
    expect(expired.result.current.update).toBeNull();
    expect(storedCache()).toEqual({ timestamp: START + 24 * HOUR, manifest: { ...NEWER, version: '0.5.0' } });
  });

  it('does not cache a failed check: the next start fetches again', async () => {
    install(() => null);
    const first = await mount();
    expect(storedCache()).toBeNull();
    expect(telemetry()).toEqual([{ success: false, current_version: '0.5.0' }]);
    first.unmount();

    vi.setSystemTime(START + HOUR);
    bridge.handlers.check_for_update = () => NEWER;
    const second = await mount();
    expect(fetches()).toBe(2);
    expect(second.result.current.update?.version).toBe('0.6.0');
  });

  it('keeps the last good answer when a forced check fails, and says so only to the forced check', async () => {
    install(() => NEWER);
    const { result } = await mount();
    bridge.handlers.check_for_update = () => null;

    vi.setSystemTime(START + HOUR);
    let answer: unknown;
    await act(async () => {
      answer = await result.current.checkNow();
    });
    expect(answer).toEqual({ status: 'error' });
    expect(storedCache()).toEqual({ timestamp: START, manifest: NEWER });
    // An update once known stays known.
    expect(result.current.update?.version).toBe('0.6.0');
  });

  it.each([
    ['the command failing', () => install(() => { throw 'Command check_for_update not found'; }), 1],
    ['an unreadable cache entry', () => {
      install(() => NEWER);
      window.localStorage.setItem(UPDATE_CACHE_KEY, '{"timestamp":');
    }, 0],
  ])('ends the start check in an error with telemetry on %s', async (_name, arrange, fetched) => {
    arrange();
    const { result } = await mount();
    expect(fetches()).toBe(fetched);
    expect(result.current.update).toBeNull();
    expect(telemetry()).toEqual([{ success: false, current_version: '0.5.0' }]);
    expect(console.error).toHaveBeenCalledWith('[UpdateCheck] Error during update check:', expect.anything());
  });

  it('answers an untrusted download address as such, never cached nor announced', async () => {
    install(() => NEWER);
    const { result } = await mount();
    const before = storedCache();
    bridge.handlers.check_for_update = () => ({ version: '', download_url: '', release_notes: null });
    vi.setSystemTime(START + HOUR);
    let answer: unknown;
    await act(async () => {
      answer = await result.current.checkNow();
    });
    expect(answer).toEqual({ status: 'error', untrusted: true });
    expect(storedCache()).toEqual(before);
    expect(result.current.update?.version).toBe('0.6.0');
  });

  it('says nothing of an untrusted download address at start', async () => {
    install(() => ({ version: '', download_url: '', release_notes: null }));
    const { result } = await mount();
    expect(result.current.update).toBeNull();
  });

  it('answers "error" to a forced check whose command fails', async () => {
    install(() => NEWER);
    const { result } = await mount();
    bridge.handlers.check_for_update = () => {
      throw 'Command check_for_update not found';
    };
    let answer: unknown;
    await act(async () => {
      answer = await result.current.checkNow();
    });
    expect(answer).toEqual({ status: 'error' });
  });

  it('shares one request between two forced checks in quick succession', async () => {
    let answer: (value: UpdateInfo | null) => void = () => {};
    install(() => new Promise<UpdateInfo | null>((resolve) => (answer = resolve)));
    window.localStorage.setItem(UPDATE_CACHE_KEY, JSON.stringify({ timestamp: START, manifest: null }));
    const { result } = await mount();
    expect(fetches()).toBe(0);

    let a: Promise<unknown> = Promise.resolve();
    let b: Promise<unknown> = Promise.resolve();
    act(() => {
      a = result.current.checkNow();
      b = result.current.checkNow();
    });
    await waitFor(() => expect(fetches()).toBe(1));
    expect(result.current.busy).toBe(true);
    let both: unknown[] = [];
    await act(async () => {
      answer({ ...NEWER, version: '0.5.0' });
      both = await Promise.all([a, b]);
    });
    expect(both).toEqual([
      { status: 'up-to-date', currentVersion: '0.5.0' },
      { status: 'up-to-date', currentVersion: '0.5.0' },
    ]);
    expect(fetches()).toBe(1);
    expect(result.current.busy).toBe(false);
  });
});
