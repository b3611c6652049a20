// The update banner: which download addresses reach the shell's opener, and
// closing it for one version.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AvailableUpdate } from '../frame/screens';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge } from '../shell/testing/fakeBridge';
import { UPDATE_DISMISSED_KEY, UpdateBanner } from './UpdateBanner';

const UPDATE: AvailableUpdate = {
  version: '0.6.0',
  downloadUrl: 'https://www.brevaan.nl/download/brevaan-0.6.0.exe',
  releaseNotes: 'Sneller exporteren\nEn meer',
};

let bridge: FakeBridge;
const opened = () => bridge.calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args.url);

beforeEach(() => {
  window.localStorage.clear();
  bridge = installFakeBridge({ 'plugin:opener|open_url': () => null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge.uninstall();
});

describe('UpdateBanner', () => {
  it('shows the version and the first line of the notes, and opens a download on the vendor host', async () => {
    render(<UpdateBanner update={UPDATE} />);
    expect(screen.getByText('Update beschikbaar — v0.6.0')).toBeTruthy();
    expect(screen.getByText('Sneller exporteren')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Downloaden' }));
    await vi.waitFor(() => expect(opened()).toEqual([UPDATE.downloadUrl]));
  });

  it.each([
    ['another host', 'https://downloads.example.com/brevaan.exe', '[UpdateBanner] Untrusted download URL rejected:'],
    ['a subdomain', 'https://cdn.www.brevaan.nl/brevaan.exe', '[UpdateBanner] Untrusted download URL rejected:'],
    ['a host that only starts alike', 'https://www.brevaan.nl.example.com/x', '[UpdateBanner] Untrusted download URL rejected:'],
    ['the host as user name', 'https://www.brevaan.nl@example.com/x', '[UpdateBanner] Untrusted download URL rejected:'],
    ['plain http', 'http://www.brevaan.nl/brevaan.exe', '[UpdateBanner] Untrusted download URL rejected:'],
    ['a file address', 'file:///etc/passwd', '[UpdateBanner] Untrusted download URL rejected:'],
    ['no address at all', 'brevaan-0.6.0.exe', '[UpdateBanner] Invalid download URL:'],
  ])('opens nothing for %s', async (_name, url, line) => {
    render(<UpdateBanner update={{ ...UPDATE, downloadUrl: url }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Downloaden' }));
    await Promise.resolve();
    expect(console.error).toHaveBeenCalledWith(line, url);
    expect(opened()).toEqual([]);
  });

  it('stays closed for the dismissed version and comes back for a later one', () => {
    const view = render(<UpdateBanner update={UPDATE} />);
    fireEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(screen.queryByText('Update beschikbaar — v0.6.0')).toBeNull();
    expect(window.localStorage.getItem(UPDATE_DISMISSED_KEY)).toBe('0.6.0');
    view.unmount();

    // The next start reads the dismissed version.
    const again = render(<UpdateBanner update={UPDATE} />);
    expect(screen.queryByRole('status')).toBeNull();
    again.rerender(<UpdateBanner update={{ ...UPDATE, version: '0.6.1', releaseNotes: '' }} />);
    expect(screen.getByText('Update beschikbaar — v0.6.1')).toBeTruthy();
    expect(screen.queryByText('·')).toBeNull();
  });
});
