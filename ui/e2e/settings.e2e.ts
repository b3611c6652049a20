// The settings page in Debian's Chromium against the real core: the company
// is read and written through brevaan-devserver, the refusals show in the
// shell's message box, and a saved profile is what the next start reads.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { missingTools, openSession, testRecord, until } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;

const missing = missingTools('settings');

/** The message boxes the page has shown so far (window.alert goes to the shell's message box). */
async function messages(url: string): Promise<string[]> {
  return (await testRecord(url)).messages.map((m) => m.message);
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
  let session: Session | undefined;
  let url: string;
  let page: Page;
  let dataDir: string;
  let pageErrors: string[] = [];

  beforeAll(async () => {
    session = await openSession({ name: 'settings', viewport: { width: 1400, height: 900 } });
    ({ url, page, dataDir, pageErrors } = session);
  });

  afterAll(() => session?.close());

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
    await until('the refusal in the message box', () => messages(url), (shown) =>
      shown.some((m) => m.startsWith('Het decimaalscheidingsteken en het duizendtalscheidingsteken')),
    );
    await page.waitForTimeout(300);
    expect(companyRow(dataDir)).toMatchObject({ decimal_separator: '.', thousands_separator: ',' });
    expect(pageErrors).toEqual([]);
  });
});
