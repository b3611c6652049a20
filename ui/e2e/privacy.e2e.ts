// The network services seen from the real UI in Debian's Chromium: the
// devserver's core talks to a loopback HTTPS vendor server with a test CA
// made here, never to an outside address. Covered: the privacy switch and
// what it does to telemetry.json and to the batches, the update banner and
// its cache, and the due-date reminders.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import type { Server } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { APP_VERSION } from '../src/frame/navigation';
import { bridgeCommand, fireMenu, launchChromium, missingTools, onboardTestCompany, openSession, testRecord, until } from './devserver';
import type { Session, TestRecord } from './devserver';

const WAIT = 20_000;
const DOWNLOAD = 'https://www.brevaan.nl/download/brevaan-0.6.0.exe';

function hasOpenssl(): boolean {
  try {
    execFileSync('openssl', ['version'], { stdio: 'ignore' });
    return true;
  } catch {
    console.warn('[e2e] privacy test skipped: openssl is missing (apt-get install openssl)');
    return false;
  }
}

const missing = missingTools('privacy') ?? (hasOpenssl() ? null : 'openssl');

interface Recorded {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

/** A test CA and a certificate for 127.0.0.1 signed by it, as PEM files in `dir`. */
function makePki(dir: string): { ca: string; cert: string; key: string } {
  const file = (name: string) => path.join(dir, name);
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  const run = (args: string[]) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  run(['req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=Brevaan e2e test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  run(['req', ...ec, '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1']);
  writeFileSync(
    file('server.ext'),
    'basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n',
  );
  run(['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext')]);
  return { ca: file('ca.pem'), cert: file('server.pem'), key: file('server.key') };
}

/** The vendor's telemetry address and release manifest on a loopback port. */
class Vendor {
  requests: Recorded[] = [];
  manifest: { status: number; body: string } = { status: 404, body: 'not found' };
  private server: Server;

  constructor(pki: { cert: string; key: string }) {
    this.server = createServer({ cert: readFileSync(pki.cert), key: readFileSync(pki.key) }, (req, res) => {
      let body = '';
      req.on('data', (chunk: Buffer) => (body += chunk.toString()));
      req.on('end', () => {
        this.requests.push({ method: req.method ?? '', path: req.url ?? '', headers: req.headers, body });
        if (req.url === '/bin/latest.json') {
          res.writeHead(this.manifest.status, { 'Content-Type': 'application/json' });
          res.end(this.manifest.body);
        } else {
          res.writeHead(200, { 'Content-Type': 'application/json' });
          res.end('{}');
        }
      });
    });
  }

  listen(): Promise<string> {
    return new Promise((resolve) =>
      this.server.listen(0, '127.0.0.1', () => resolve(`https://127.0.0.1:${(this.server.address() as AddressInfo).port}`)),
    );
  }

  close(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  batches(): Record<string, unknown>[] {
    return this.requests.filter((r) => r.path === '/api/telemetry').map((r) => JSON.parse(r.body) as Record<string, unknown>);
  }

  manifestFetches(): number {
    return this.requests.filter((r) => r.path === '/bin/latest.json').length;
  }
}

/** What a test does with a run of the program: onboard, wait for the dashboard, find the privacy switch. */
class Run {
  constructor(readonly session: Session) {}

  get page(): Page {
    return this.session.page;
  }

  /** Chooses a menu item as a click would; answers once its handler has run. */
  menu(id: string): Promise<void> {
    return fireMenu(this.session.url, id);
  }

  record(): Promise<TestRecord> {
    return testRecord(this.session.url);
  }

  invoke(cmd: string, args: object): Promise<unknown> {
    return bridgeCommand(this.page, cmd, args);
  }

  /** Onboards the test company and reloads; answers the index in `session.console` where the reloaded page's lines begin. */
  async onboard(): Promise<number> {
    await this.page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    await onboardTestCompany(this.page, this.session.dataDir);
    await this.page.reload();
    const reloadedAt = this.session.navigatedAt;
    await this.dashboard();
    return reloadedAt;
  }

  async dashboard(): Promise<void> {
    await this.page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  }

  /** The privacy tab's switch. */
  async privacySwitch() {
    await this.page.getByRole('button', { name: 'Instellingen' }).click();
    await this.page.getByRole('tab', { name: 'Privacy' }).click();
    const toggle = this.page.getByRole('switch', { name: 'Help Brevaan verbeteren' });
    await until('the switch to be ready', () => toggle.isEnabled(), (v) => v);
    return toggle;
  }
}

/** The local calendar date `days` from today, as the core stores due dates. */
function localDate(days: number): string {
  const d = new Date();
  d.setDate(d.getDate() + days);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

describe.skipIf(missing !== null)('network services through brevaan-devserver', () => {
  let dir: string;
  let pki: { ca: string; cert: string; key: string };
  let vendor: Vendor;
  let vendorUrl: string;
  let browser: Browser;
  let runs: Run[] = [];

  beforeAll(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'brevaan-privacy-'));
    pki = makePki(dir);
    vendor = new Vendor(pki);
    vendorUrl = await vendor.listen();
    browser = await launchChromium();
  });

  afterEach(async () => {
    for (const r of runs) await r.session.close();
    runs = [];
    vendor.requests = [];
  });

  afterAll(async () => {
    await browser?.close();
    await vendor?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  /** The program on a fresh home, talking to the loopback vendor; the page on the wizard. */
  async function run(): Promise<Run> {
    const session = await openSession({
      name: 'privacy',
      viewport: { width: 1400, height: 900 },
      browser,
      onboard: false,
      flags: [`--vendor-url=${vendorUrl}`, `--ca-file=${pki.ca}`, '--font-repository-url=https://127.0.0.1:9'],
    });
    const r = new Run(session);
    runs.push(r);
    return r;
  }

  it('sends batches while the privacy switch is on and nothing once it is off, across a restart', async () => {
    const first = await run();
    const telemetryFile = path.join(first.session.home, 'config', 'nl.tarvik.brevaan', 'telemetry.json');
    const config = () => JSON.parse(readFileSync(telemetryFile, 'utf8')) as { install_id: string; opt_out: boolean };
    await first.onboard();
    const { install_id } = config();
    expect(install_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(config().opt_out).toBe(false);

    // The first batch, about five seconds after start, carries this installation.
    const [batch] = await until('the first batch', () => vendor.batches(), (b) => b.length > 0);
    expect((batch!.install as { id: string }).id).toBe(install_id);
    expect((batch!.events as { type: string }[]).map((e) => e.type)).toContain('app_start');
    const post = vendor.requests.find((r) => r.path === '/api/telemetry')!;
    expect(post.method).toBe('POST');
    expect(post.headers['x-telemetry-key']).toMatch(/^[0-9a-f]{32}$/);

    const toggle = await first.privacySwitch();
    expect(await toggle.getAttribute('aria-checked')).toBe('true');
    await toggle.click();
    await until('opt-out stored', () => config().opt_out, (v) => v);
    expect(config()).toEqual({ install_id, opt_out: true });
    expect(await toggle.getAttribute('aria-checked')).toBe('false');
    // Screens that would otherwise be reported.
    await first.page.getByRole('button', { name: 'Facturen' }).click();
    await first.page.getByRole('button', { name: 'Dashboard' }).click();
    const sent = vendor.batches().length;

    // The next start reads the opt-out: the switch shows off, and the first
    // send (five seconds after start) finds nothing to send.
    await first.session.restart();
    const second = first;
    await second.dashboard();
    const off = await second.privacySwitch();
    expect(await off.getAttribute('aria-checked')).toBe('false');
    await second.page.getByRole('button', { name: 'Facturen' }).click();
    await second.page.waitForTimeout(Math.max(0, second.session.startedAt + 8_000 - Date.now()));
    expect(vendor.batches()).toHaveLength(sent);

    // Switched on again: the same installation, opted in.
    const on = await second.privacySwitch();
    await on.click();
    await until('opt-in stored', () => config().opt_out, (v) => !v);
    expect(config()).toEqual({ install_id, opt_out: false });
    expect(first.session.pageErrors).toEqual([]);
  });

  it('shows the banner from the manifest, opens its download, and answers a restart from the cache', async () => {
    vendor.manifest = {
      status: 200,
      body: JSON.stringify({ version: '0.6.0', release_notes: 'Sneller exporteren', windows: { download_url: DOWNLOAD } }),
    };
    const r = await run();
    // Nothing leaves the machine before the first administration: the wizard asks no one.
    await r.page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    await r.page.waitForTimeout(1_500);
    expect(vendor.requests).toEqual([]);
    await r.onboard();
    const banner = r.page.getByRole('status', { name: 'Update beschikbaar' });
    await banner.getByText('Update beschikbaar — v0.6.0').waitFor({ timeout: WAIT });
    expect(await banner.textContent()).toContain('Sneller exporteren');
    expect(vendor.manifestFetches()).toBe(1);

    await banner.getByRole('button', { name: 'Downloaden' }).click();
    const opened = await until('the download opened', async () => (await r.record()).opened, (o) => o.length > 0);
    expect(opened).toEqual([{ function: 'open_url', args: { url: DOWNLOAD } }]);

    // A restart within the day answers from the cache of the last good answer.
    await r.page.reload();
    await r.dashboard();
    await until('the cache to be read', () => r.session.console, (lines) => lines.includes('[UpdateCheck] Cache is fresh, using cached result'));
    expect(vendor.manifestFetches()).toBe(1);
    await r.page.getByText('Update beschikbaar — v0.6.0').waitFor({ timeout: WAIT });
    expect(r.session.pageErrors).toEqual([]);
  });

  it("answers the menu's update check with one of its three message boxes, asking the vendor each time", async () => {
    vendor.manifest = { status: 500, body: 'kapot' };
    const r = await run();
    const reloadedAt = await r.onboard();
    // A menu event reaches only listeners already registered: those of the
    // reloaded page, not the wizard's before it.
    await until('the menu listeners', () => r.session.console.slice(reloadedAt), (lines) => lines.includes('[App] All menu event listeners registered'));
    // The start's own check asks the vendor once; on a busy machine it may
    // still run when the listeners are in, and a menu check then shares its
    // answer. The menu's checks are counted from its end.
    await until('the start check', () => r.session.console.slice(reloadedAt), (lines) =>
      lines.some((l) => l.startsWith('[UpdateCheck] Manifest:')),
    );
    expect(vendor.manifestFetches()).toBe(1);
    const cases = [
      {
        manifest: { status: 200, body: JSON.stringify({ version: '0.6.0', windows: { download_url: DOWNLOAD } }) },
        box: { title: 'Update beschikbaar', kind: 'info', message: 'Versie 0.6.0 is beschikbaar. Download deze via de melding onderaan het scherm.' },
      },
      {
        manifest: { status: 200, body: JSON.stringify({ version: APP_VERSION, windows: { download_url: DOWNLOAD } }) },
        box: { title: 'Geen updates', kind: 'info', message: `Je gebruikt de nieuwste versie (${APP_VERSION}).` },
      },
      {
        manifest: { status: 500, body: 'kapot' },
        box: {
          title: 'Controle mislukt',
          kind: 'warning',
          message: 'Kon niet controleren op updates. Controleer je internetverbinding en probeer het opnieuw.',
        },
      },
    ];
    for (const [i, c] of cases.entries()) {
      vendor.manifest = c.manifest;
      const fetched = vendor.manifestFetches();
      await r.menu('menu_check_updates');
      const messages = await until('the message box', async () => (await r.record()).messages, (m) => m.length > i);
      expect(messages[i]).toMatchObject(c.box);
      // A forced check: the cache of the earlier answer is not used.
      expect(vendor.manifestFetches()).toBe(fetched + 1);
    }
    expect(r.session.pageErrors).toEqual([]);
  });

  it('reminds of the invoices that fall due, once, and lists them under the bell', async () => {
    const r = await run();
    await r.onboard();
    const company = (await r.invoke('get_company', {})) as { id: string };
    const business = (await r.invoke('create_business', {
      business: { id: '', company_id: company.id, name: 'Klant', payment_term: 14, is_customer: true, is_supplier: false, is_active: true, created_at: '' },
    })) as { id: string };
    const invoice = async (due: string, total: number) => {
      const made = (await r.invoke('create_invoice_with_lines', {
        request: {
          invoice: {
            id: '', company_id: company.id, business_id: business.id, invoice_number: '', invoice_date: localDate(-20),
            due_date: due, status: 'draft', subtotal: total, vat_total: 0, total, created_at: '',
          },
          // One line of the whole amount: the core takes the totals from the lines.
          lines: [{ description: 'Werk', quantity: 1, unit_price: total, vat_rate: 0, total }],
        },
      })) as { id: string; invoice_number: string };
      await r.invoke('update_invoice_status', { invoiceId: made.id, status: 'sent' });
      return made;
    };
    const late = await invoice(localDate(-1), 12100);
    const soon = await invoice(localDate(3), 50000);
    await invoice(localDate(30), 999);

    await r.page.reload();
    await r.dashboard();
    const notes = await until('the reminders', async () => (await r.record()).notifications, (n) => n.length >= 2);
    expect(notes).toEqual([
      { title: '⚠️ Factuur Verlopen', body: `Factuur ${late.invoice_number} is 1 dag verlopen. Openstaand: € 121,00`, sound: 'default' },
      { title: '📅 Factuur Vervalt Binnenkort', body: `Factuur ${soon.invoice_number} vervalt over 3 dagen. Openstaand: € 500,00` },
    ]);

    const bell = r.page.getByRole('button', { name: 'Notificaties (2 ongelezen)' });
    await bell.waitFor({ timeout: WAIT });
    await bell.click();
    const panel = r.page.getByRole('dialog', { name: 'Notificaties' });
    await panel.getByText(`Factuur ${late.invoice_number}`).waitFor({ timeout: WAIT });
    expect(await panel.getByText('1 dag verlopen').count()).toBe(1);
    expect(await panel.getByText('Vervalt over 3 dagen').count()).toBe(1);
    await panel.getByRole('button', { name: 'Alles gelezen' }).click();
    await r.page.getByRole('button', { name: 'Notificaties', exact: true }).waitFor({ timeout: WAIT });

    // Started again within the day with one more invoice falling due, later
    // than the others: only that one is new to the bell and to the reminders,
    // and when its reminder shows, the two before it were passed over.
    const later = await invoice(localDate(5), 2500);
    await r.page.reload();
    await r.dashboard();
    await r.page.getByRole('button', { name: 'Notificaties (1 ongelezen)' }).waitFor({ timeout: WAIT });
    const again = await until('the new reminder', async () => (await r.record()).notifications, (n) => n.length >= 3);
    expect(again.slice(2)).toEqual([
      { title: '📅 Factuur Vervalt Binnenkort', body: `Factuur ${later.invoice_number} vervalt over 5 dagen. Openstaand: € 25,00` },
    ]);
    expect(r.session.pageErrors).toEqual([]);
  });
});
