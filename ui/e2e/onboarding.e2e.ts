// The start road end to end: Debian's Chromium drives the real UI, served
// with the real core by brevaan-devserver on a fresh home folder. Folder
// dialogs and questions are answered through the devserver's /__test/dialog
// hook; the alerts (window.alert goes to the shell's message box) and the
// questions are read back from /__test/record; menu items are fired through
// /__test/menu as a click on them would.
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { BROWSER_LOCALE, launchChromium, missingTools, startDevserver, stopDevserver, testHook, testRecord, until } from './devserver';
import type { TestRecord } from './devserver';

const missing = missingTools('onboarding');

const WAIT = 20_000;

/** One devserver process on a home folder of its own. */
class Devserver {
  child: ChildProcessWithoutNullStreams | undefined;
  url = '';

  constructor(readonly home: string) {}

  get configFile(): string {
    return path.join(this.home, 'config', 'nl.tarvik.brevaan', 'config.json');
  }

  async start(): Promise<void> {
    const started = await startDevserver(this.home);
    this.child = started.child;
    this.url = started.url;
  }

  async stop(): Promise<void> {
    const child = this.child;
    this.child = undefined;
    await stopDevserver(child);
  }

  private async post(route: string, body: unknown): Promise<void> {
    const res = await testHook(this.url, route, body);
    if (!res.ok) throw new Error(`${route} answered ${res.status}: ${await res.text()}`);
  }

  /** The answer the next dialog of this kind gives ("open": a path or null, "ask": true/false). */
  answerNext(kind: 'open' | 'ask', answer: unknown): Promise<void> {
    return this.post('/__test/dialog', { [kind]: answer });
  }

  fireMenu(id: string): Promise<void> {
    return this.post('/__test/menu', { id });
  }

  record(): Promise<TestRecord> {
    return testRecord(this.url);
  }

  /** Waits until a message box with this text was shown. */
  async messageShown(text: string | RegExp): Promise<TestRecord['messages'][number]> {
    const shown = (m: TestRecord['messages'][number]) => (typeof text === 'string' ? m.message === text : text.test(m.message));
    const messages = await until(`a message ${text}`, async () => (await this.record()).messages, (all) => all.some(shown));
    return messages.find(shown)!;
  }
}

/** The company row of an administration, read with Debian's sqlite3 beside the running core. */
function companyOf(dataDir: string): Record<string, string | null> {
  const rows = sqlRows<Record<string, string | null>>(dataDir, 'SELECT name, kvk_number, iban, email FROM companies');
  expect(rows).toHaveLength(1);
  return rows[0]!;
}

const heading = (page: Page, name: string) => page.getByRole('heading', { name, exact: true, level: 1 });
const button = (page: Page, name: string | RegExp) => page.getByRole('button', { name, exact: typeof name === 'string' });

/** Waits until every listener of the menu is registered (the last log line of that setup). */
async function listenersReady(lines: string[]): Promise<void> {
  await until('the menu listeners', () => lines, (seen) => seen.includes('[App] All menu event listeners registered'));
}

describe.skipIf(missing !== null)('onboarding and the menu through brevaan-devserver', () => {
  let browser: Browser;
  const temp: string[] = [];
  const servers: Devserver[] = [];
  let firstDataDir = '';

  const freshHome = () => {
    const home = mkdtempSync(path.join(tmpdir(), 'brevaan-onb-'));
    temp.push(home);
    return home;
  };

  async function server(home: string): Promise<Devserver> {
    const s = new Devserver(home);
    servers.push(s);
    await s.start();
    return s;
  }

  /** A new page on the server, with its console lines, uncaught errors and policy refusals collected. */
  async function open(s: Devserver) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 }, locale: BROWSER_LOCALE });
    const lines: string[] = [];
    const errors: string[] = [];
    page.on('console', (msg) => {
      lines.push(msg.text());
      // Refusals by the content security policy; screens whose commands are not in the core yet
      // only log their failure, which is no fault of the start road.
      if (msg.type() === 'error' && /Content Security Policy|Refused to/.test(msg.text())) errors.push(msg.text());
    });
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(s.url);
    return { page, lines, errors };
  }

  beforeAll(async () => {
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    for (const s of servers) await s.stop();
    for (const dir of temp) rmSync(dir, { recursive: true, force: true });
  });

  it('a new administration from first start to the dashboard, and a restart that skips the wizard', async () => {
    const home = freshHome();
    const dataDir = path.join(home, 'Documents', 'Brevaan');
    const s = await server(home);
    const { page, errors } = await open(s);

    await heading(page, 'Welkom bij Brevaan').waitFor({ timeout: WAIT });
    expect(existsSync(s.configFile)).toBe(false);
    await button(page, 'Doorgaan').click();
    await heading(page, 'Bedrijfsgegevens').waitFor();
    await page.getByLabel('Bedrijfsnaam *').fill('Jansen Advies');
    await page.getByLabel('KvK-nummer').fill('12345678');
    await page.getByLabel('IBAN').fill('NL91 ABNA 0417 1643 00');
    await button(page, /^Volgende/).click();
    await heading(page, 'Gegevenslocatie').waitFor();
    expect(await button(page, 'Voltooien').isDisabled()).toBe(true);

    await s.answerNext('open', dataDir);
    await button(page, 'Map selecteren').click();
    await page.getByText(dataDir, { exact: true }).waitFor();
    await button(page, 'Voltooien').click();

    // The wizard reloads the page, whose start road now finds the administration.
    await heading(page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(await page.getByRole('button', { name: 'Facturen' }).count()).toBe(1);
    expect(JSON.parse(readFileSync(s.configFile, 'utf8'))).toEqual({ data_path: dataDir, initialized: true });
    expect(existsSync(path.join(dataDir, 'brevaan.db'))).toBe(true);
    expect(existsSync(path.join(dataDir, 'attachments'))).toBe(true);
    const company = companyOf(dataDir);
    expect(company).toMatchObject({ name: 'Jansen Advies', kvk_number: '12345678', iban: 'NL91 ABNA 0417 1643 00' });
    // Fields left blank are stored as empty texts.
    expect(company.email).toBe('');
    const folderDialog = (await s.record()).file_dialogs[0];
    expect(folderDialog?.args.options).toMatchObject({ directory: true, multiple: false });
    expect(errors).toEqual([]);
    await page.close();

    // The next start on the same home goes straight to the frame.
    await s.stop();
    const again = await server(home);
    const second = await open(again);
    await heading(second.page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(await heading(second.page, 'Welkom bij Brevaan').count()).toBe(0);
    expect(second.lines.some((l) => l.startsWith('[App] Database reinitialized after onboarding check'))).toBe(
      true,
    );
    expect(second.errors).toEqual([]);
    await second.page.close();
    firstDataDir = dataDir;
  });

  it('refuses a folder without a database and a file that is no database, then adopts an existing one', async () => {
    expect(firstDataDir, 'needs the administration of the first test').not.toBe('');
    const home = freshHome();
    const empty = path.join(home, 'leeg');
    mkdirSync(empty);
    const junk = path.join(home, 'kapot');
    mkdirSync(junk);
    writeFileSync(path.join(junk, 'brevaan.db'), 'Dit is geen database.\n'.repeat(64));

    const s = await server(home);
    const { page } = await open(s);
    await heading(page, 'Welkom bij Brevaan').waitFor({ timeout: WAIT });
    await button(page, /Bestaande database openen/).click();
    await button(page, 'Doorgaan').click();
    await heading(page, 'Bestaande database openen').waitFor();

    await s.answerNext('open', empty);
    await button(page, 'Map selecteren').click();
    await page.getByText(empty, { exact: true }).waitFor();
    await button(page, 'Openen').click();
    await s.messageShown('Fout bij openen van database: Geen brevaan.db gevonden in deze map');
    // The wizard stays on its step, ready for another folder; nothing was set up.
    await page.waitForFunction(() =>
      [...document.querySelectorAll('button')].some((b) => b.textContent === 'Openen' && !b.disabled),
    );
    expect(existsSync(path.join(empty, 'attachments'))).toBe(false);

    await s.answerNext('open', junk);
    await button(page, 'Andere map kiezen').click();
    await page.getByText(junk, { exact: true }).waitFor();
    await button(page, 'Openen').click();
    await s.messageShown(/^Fout bij openen van database: Kan database niet valideren: \S/);
    await heading(page, 'Bestaande database openen').waitFor();
    expect(existsSync(s.configFile)).toBe(false);

    await s.answerNext('open', firstDataDir);
    await button(page, 'Andere map kiezen').click();
    await page.getByText(firstDataDir, { exact: true }).waitFor();
    await button(page, 'Openen').click();
    await heading(page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(JSON.parse(readFileSync(s.configFile, 'utf8'))).toEqual({ data_path: firstDataDir, initialized: true });
    expect(companyOf(firstDataDir).name).toBe('Jansen Advies');
    await page.close();
  });

  it('menu items fired through the devserver reach their screens and flows', async () => {
    expect(firstDataDir, 'needs the administration of the first test').not.toBe('');
    const home = freshHome();
    const s = await server(home);
    const { page, lines } = await open(s);
    await heading(page, 'Welkom bij Brevaan').waitFor({ timeout: WAIT });
    await listenersReady(lines);

    // Bestand › Database openen… straight from the wizard, with a folder the core refuses.
    const empty = path.join(home, 'leeg');
    mkdirSync(empty);
    await s.answerNext('ask', true);
    await s.answerNext('open', empty);
    await s.fireMenu('open_database');
    await s.messageShown('Fout bij openen van database: Geen brevaan.db gevonden in deze map');
    const record = await s.record();
    expect(record.questions[0]?.args).toMatchObject({
      message: 'Weet je zeker dat je een andere database wilt openen? Dit zal de huidige database sluiten.',
      title: 'Database openen',
    });
    expect(record.file_dialogs[0]?.args.options).toMatchObject({ title: 'Selecteer map met bestaande database' });
    expect(existsSync(s.configFile)).toBe(false);

    // Again with the existing administration: it is opened and the page reloads onto the dashboard.
    await s.answerNext('ask', true);
    await s.answerNext('open', firstDataDir);
    lines.length = 0;
    await s.fireMenu('open_database');
    await heading(page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(JSON.parse(readFileSync(s.configFile, 'utf8')).data_path).toBe(firstDataDir);

    // The reloaded page registers its listeners anew.
    await listenersReady(lines);
    await s.fireMenu('nav_invoices');
    await heading(page, 'Facturen').waitFor({ timeout: WAIT });

    expect(await page.locator('html').getAttribute('class')).toBe('light');
    await s.fireMenu('toggle_theme');
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'), null, { timeout: WAIT });

    await s.fireMenu('new_offerte');
    await heading(page, 'Nieuwe offerte').waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Terug' }).click();
    await heading(page, 'Offertes').waitFor();
    await page.close();
  });
});
