// The start road end to end: Debian's Chromium drives the real UI, served
// with the real core by brevaan-devserver on a fresh home folder. Folder
// dialogs and questions are answered through the devserver's /__test/dialog
// hook; the alerts (window.alert goes to the shell's message box) and the
// questions are read back from /__test/record; menu items are fired through
// /__test/menu as a click on them would.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextDialog, fireMenu, launchChromium, messageShown, missingTools, openSession, testRecord, until } from './devserver';
import type { Session } from './devserver';

const missing = missingTools('onboarding');

const WAIT = 20_000;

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
  let sessions: Session[] = [];
  let firstDataDir = '';
  let firstHome: Session | undefined;

  /** A fresh home with a devserver on it and a page on the wizard. */
  async function start(): Promise<Session> {
    const s = await openSession({ name: 'onb', viewport: { width: 1400, height: 900 }, browser, onboard: false });
    sessions.push(s);
    return s;
  }

  beforeAll(async () => {
    browser = await launchChromium();
  });

  afterEach(async () => {
    // The first test's administration serves the later ones: its home stays until the end.
    for (const s of sessions) if (s !== firstHome) await s.close();
    sessions = [];
  });

  afterAll(async () => {
    await firstHome?.close();
    await browser?.close();
  });

  it('a new administration from first start to the dashboard, and a restart that skips the wizard', async () => {
    const s = await start();
    firstHome = s;
    const dataDir = path.join(s.home, 'Documents', 'Brevaan');
    const { page } = s;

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

    await answerNextDialog(s.url, 'open', dataDir);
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
    const folderDialog = (await testRecord(s.url)).file_dialogs[0];
    expect(folderDialog?.args.options).toMatchObject({ directory: true, multiple: false });
    expect(s.pageErrors).toEqual([]);

    // The next start on the same home goes straight to the frame.
    await s.restart();
    await heading(s.page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(await heading(s.page, 'Welkom bij Brevaan').count()).toBe(0);
    expect(s.console.some((l) => l.startsWith('[App] Database reinitialized after onboarding check'))).toBe(true);
    expect(s.pageErrors).toEqual([]);
    firstDataDir = dataDir;
  });

  it('refuses a folder without a database and a file that is no database, then adopts an existing one', async () => {
    expect(firstDataDir, 'needs the administration of the first test').not.toBe('');
    const s = await start();
    const empty = path.join(s.home, 'leeg');
    mkdirSync(empty);
    const junk = path.join(s.home, 'kapot');
    mkdirSync(junk);
    writeFileSync(path.join(junk, 'brevaan.db'), 'Dit is geen database.\n'.repeat(64));

    const { page } = s;
    await heading(page, 'Welkom bij Brevaan').waitFor({ timeout: WAIT });
    await button(page, /Bestaande database openen/).click();
    await button(page, 'Doorgaan').click();
    await heading(page, 'Bestaande database openen').waitFor();

    await answerNextDialog(s.url, 'open', empty);
    await button(page, 'Map selecteren').click();
    await page.getByText(empty, { exact: true }).waitFor();
    await button(page, 'Openen').click();
    await messageShown(s.url, 'Fout bij openen van database: Geen brevaan.db gevonden in deze map');
    // The wizard stays on its step, ready for another folder; nothing was set up.
    await page.waitForFunction(() =>
      [...document.querySelectorAll('button')].some((b) => b.textContent === 'Openen' && !b.disabled),
    );
    expect(existsSync(path.join(empty, 'attachments'))).toBe(false);

    await answerNextDialog(s.url, 'open', junk);
    await button(page, 'Andere map kiezen').click();
    await page.getByText(junk, { exact: true }).waitFor();
    await button(page, 'Openen').click();
    await messageShown(s.url, /^Fout bij openen van database: Kan database niet valideren: \S/);
    await heading(page, 'Bestaande database openen').waitFor();
    expect(existsSync(s.configFile)).toBe(false);

    await answerNextDialog(s.url, 'open', firstDataDir);
    await button(page, 'Andere map kiezen').click();
    await page.getByText(firstDataDir, { exact: true }).waitFor();
    await button(page, 'Openen').click();
    await heading(page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(JSON.parse(readFileSync(s.configFile, 'utf8'))).toEqual({ data_path: firstDataDir, initialized: true });
    expect(companyOf(firstDataDir).name).toBe('Jansen Advies');
  });

  it('menu items fired through the devserver reach their screens and flows', async () => {
    expect(firstDataDir, 'needs the administration of the first test').not.toBe('');
    const s = await start();
    const { page, console: lines } = s;
    await heading(page, 'Welkom bij Brevaan').waitFor({ timeout: WAIT });
    await listenersReady(lines);

    // Bestand › Database openen… straight from the wizard, with a folder the core refuses.
    const empty = path.join(s.home, 'leeg');
    mkdirSync(empty);
    await answerNextDialog(s.url, 'ask', true);
    await answerNextDialog(s.url, 'open', empty);
    await fireMenu(s.url, 'open_database');
    await messageShown(s.url, 'Fout bij openen van database: Geen brevaan.db gevonden in deze map');
    const record = await testRecord(s.url);
    expect(record.questions[0]?.args).toMatchObject({
      message: 'Weet je zeker dat je een andere database wilt openen? Dit zal de huidige database sluiten.',
      title: 'Database openen',
    });
    expect(record.file_dialogs[0]?.args.options).toMatchObject({ title: 'Selecteer map met bestaande database' });
    expect(existsSync(s.configFile)).toBe(false);

    // Again with the existing administration: it is opened and the page reloads onto the dashboard.
    await answerNextDialog(s.url, 'ask', true);
    await answerNextDialog(s.url, 'open', firstDataDir);
    lines.length = 0;
    await fireMenu(s.url, 'open_database');
    await heading(page, 'Dashboard').waitFor({ timeout: WAIT });
    expect(JSON.parse(readFileSync(s.configFile, 'utf8')).data_path).toBe(firstDataDir);

    // The reloaded page registers its listeners anew.
    await listenersReady(lines);
    await fireMenu(s.url, 'nav_invoices');
    await heading(page, 'Facturen').waitFor({ timeout: WAIT });

    expect(await page.locator('html').getAttribute('class')).toBe('light');
    await fireMenu(s.url, 'toggle_theme');
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'), null, { timeout: WAIT });

    await fireMenu(s.url, 'new_offerte');
    await heading(page, 'Nieuwe offerte').waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Terug' }).click();
    await heading(page, 'Offertes').waitFor();
  });
});
