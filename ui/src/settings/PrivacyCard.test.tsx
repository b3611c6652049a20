import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { PRIVACY_POLICY_URL, PrivacyCard } from './PrivacyCard';

let bridge: FakeBridge;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
});

function setup(handlers: Record<string, FakeHandler>) {
  bridge = installFakeBridge({ 'plugin:opener|open_url': () => null, ...handlers });
  render(<PrivacyCard />);
  return screen.getByRole('switch', { name: 'Help Brevaan verbeteren' }) as HTMLButtonElement;
}

const on = (s: HTMLElement) => s.getAttribute('aria-checked');

describe('PrivacyCard', () => {
  it.each([
    ['opted out', () => true, 'false'],
    ['not opted out', () => false, 'true'],
    [
      'unreadable',
      () => {
        throw 'command telemetry_get_opt_out not found';
      },
      'true',
    ],
  ])('shows the switch for %s, disabled while it reads', async (_what, read, shown) => {
    const toggle = setup({ telemetry_get_opt_out: read });
    expect(toggle.disabled).toBe(true);
    await waitFor(() => expect(toggle.disabled).toBe(false));
    expect(on(toggle)).toBe(shown);
  });

  it('writes the new opt-out at each toggle, disabled while writing', async () => {
    let finish: (v: null) => void = () => {};
    const toggle = setup({
      telemetry_get_opt_out: () => false,
      telemetry_set_opt_out: () => new Promise((resolve) => (finish = resolve)),
    });
    await waitFor(() => expect(toggle.disabled).toBe(false));
    fireEvent.click(toggle);
    expect(on(toggle)).toBe('false');
    expect(toggle.disabled).toBe(true);
    await act(async () => {});
    await act(async () => finish(null));
    expect(toggle.disabled).toBe(false);
    expect(on(toggle)).toBe('false');
    expect(bridge.calls.filter((c) => c.cmd === 'telemetry_set_opt_out').map((c) => c.args)).toEqual([
      { optOut: true },
    ]);
  });

  it('puts the switch back when the write fails', async () => {
    const toggle = setup({
      telemetry_get_opt_out: () => true,
      telemetry_set_opt_out: () => {
        throw 'command telemetry_set_opt_out not found';
      },
    });
    await waitFor(() => expect(toggle.disabled).toBe(false));
    fireEvent.click(toggle);
    await waitFor(() => expect(toggle.disabled).toBe(false));
    expect(on(toggle)).toBe('false');
    expect(consoleError).toHaveBeenCalledWith(
      'Failed to update telemetry setting:',
      'command telemetry_set_opt_out not found',
    );
  });

  it('opens the privacy page through the shell, not inside the window', async () => {
    setup({ telemetry_get_opt_out: () => false });
    const link = screen.getByRole('link', { name: 'privacybeleid' });
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await waitFor(() =>
      expect(bridge.calls).toContainEqual({ cmd: 'plugin:opener|open_url', args: { url: PRIVACY_POLICY_URL } }),
    );
  });
});
