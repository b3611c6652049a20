// The settings page in Debian's Chromium against the real core: the company
// is read and written through brevaan-devserver, the refusals show in the
// shell's message box, and a saved profile is what the next start reads.
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { BROWSER_LOCALE, launchChromium, missingTools, onboardTestCompany, startDevserver, stopDevserver } from './devserver';

const WAIT = 20_000;

const missing = missingTools('settings');

/** The message boxes the page has shown so far (window.alert goes to the shell's message box). */
async function messages(url: string): Promise<string[]> {
  const u = new URL(url);
  const res = await fetch(`${u.origin}/__test/record`, {
    headers: { 'X-Brevaan-Token': u.searchParams.get('token') ?? '' },
  });
  const record = (await res.json()) as { messages: { message: string }[] };
  return record.messages.map((m) => m.message);
}

function companyRow(dataDir: string): Record<string, unknown> {
  const rows = sqlRows(
    dataDir,
    'SELECT name, trade_name, address, decimal_separator, thousands_separator, currency, currency_symbol, default_payment_term FROM companies',
  );
  expect(rows).toHaveLength(1);
  return rows[0]!;
}

describe.skipIf(missing !== null)('settings page through brevaan-devserver', () => {
  let home: string;
  let child: ChildProcessWithoutNullStreams | undefined;
  let url: string;
  let browser: Browser;
  let page: Page;
  let dataDir: string;
  const pageErrors: string[] = [];

  beforeAll(async () => {
    home = mkdtempSync(path.join(tmpdir(), 'brevaan-settings-'));
    ({ child, url } = await startDevserver(home));
    browser = await launchChromium();
    page = await browser.newPage({ viewport: { width: 1400, height: 900 }, locale: BROWSER_LOCALE });
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error') pageErrors.push(msg.text());
    });
    dataDir = path.join(home, 'administratie');
    mkdirSync(dataDir);
    await page.goto(url);
    await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    await onboardTestCompany(page, dataDir);
  });

  afterAll(async () => {
    await browser?.close();
    await stopDevserver(child);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  async function openSettings(): Promise<void> {
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Instellingen' }).click();
    await page.getByRole('heading', { name: 'Instellingen', level: 1 }).waitFor({ timeout: WAIT });
  }

  it('shows the company of the core and stores the edits', async () => {
    await openSettings();
    expect(await page.getByLabel('Bedrijfsnaam *', { exact: true }).inputValue()).toBe('Testbedrijf');
    expect(await page.getByLabel('Adres *', { exact: true }).inputValue()).toBe('Dorpsstraat 2, 1234 AB Ede');

    await page.getByLabel('Handelsnaam', { exact: true }).fill('Test & Co');
    await page.getByRole('tab', { name: 'Facturatie' }).click();
    await page.getByLabel('Standaard betaaltermijn (dagen)', { exact: true }).fill('21');
    await page.getByRole('tab', { name: 'Opmaak' }).click();
    await page.getByLabel('Valuta', { exact: true }).selectOption('USD');
    await page.getByLabel('Decimaalscheidingsteken', { exact: true }).selectOption('.');
    await page.getByLabel('Duizendtalscheidingsteken', { exact: true }).selectOption(',');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    await page.getByText('Opgeslagen').waitFor({ timeout: WAIT });

    expect(companyRow(dataDir)).toEqual({
      name: 'Testbedrijf',
      trade_name: 'Test & Co',
      address: 'Dorpsstraat 2, 1234 AB Ede',
      decimal_separator: '.',
      thousands_separator: ',',
      currency: 'USD',
      currency_symbol: '$',
      default_payment_term: 21,
    });
    expect(pageErrors).toEqual([]);
  });

  it('refuses equal separators in the message box and stores nothing', async () => {
    await openSettings();
    await page.getByRole('tab', { name: 'Opmaak' }).click();
    // Loaded afresh: the values saved before.
    expect(await page.getByLabel('Valutateken', { exact: true }).inputValue()).toBe('$');
    await page.getByLabel('Duizendtalscheidingsteken', { exact: true }).selectOption('.');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    const deadline = Date.now() + WAIT;
    while (!(await messages(url)).some((m) => m.startsWith('Het decimaalscheidingsteken en het duizendtalscheidingsteken'))) {
      if (Date.now() > deadline) throw new Error(`no refusal shown: ${JSON.stringify(await messages(url))}`);
      await page.waitForTimeout(100);
    }
    await page.waitForTimeout(300);
    expect(companyRow(dataDir)).toMatchObject({ decimal_separator: '.', thousands_separator: ',' });
    expect(pageErrors).toEqual([]);
  });
});
