// The frame in Debian's Chromium, served by the real core through
// brevaan-devserver: the start road's commands must reach the core and come
// back, the page must run under the server's content security policy, and
// the theme and the sidebar must work in a real browser.
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_LOCALE, CHROMIUM, CHROMIUM_ARGS, missingTools, startDevserver, stopDevserver } from './devserver';

const missing = missingTools('frame');

describe.skipIf(missing !== null)('frame through brevaan-devserver', () => {
  let home: string;
  let server: ChildProcessWithoutNullStreams | undefined;
  let url: string;
  let context: BrowserContext;
  let page: Page;
  const pageErrors: string[] = [];

  beforeAll(async () => {
    home = mkdtempSync(path.join(tmpdir(), 'brevaan-e2e-'));
    const started = await startDevserver(home);
    server = started.child;
    url = started.url;
    const profile = path.join(home, 'chromium-profile');
    mkdirSync(profile);
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      viewport: { width: 1400, height: 900 },
      locale: BROWSER_LOCALE,
      args: ['--headless', ...CHROMIUM_ARGS],
    });
    page = context.pages()[0] ?? (await context.newPage());
    page.on('pageerror', (error) => pageErrors.push(error.message));
    // Console errors include refusals by the content security policy.
    page.on('console', (msg) => {
      if (msg.type() === 'error') pageErrors.push(msg.text());
    });
  });

  afterAll(async () => {
    await context?.close();
    await stopDevserver(server);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('first start: the core answers check_onboarding with null and the wizard shows', async () => {
    await page.goto(url);
    await expect(page.title()).resolves.toBe('Brevaan - Offline Administratie Tool');
    await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: 15_000 });
    // The wizard shows the whole window: no sidebar, no pages.
    expect(await page.getByRole('button', { name: 'Facturen' }).count()).toBe(0);
    expect(await page.locator('html').getAttribute('lang')).toBe('nl');
    expect(pageErrors).toEqual([]);
  });

  it('with an administration: the database is reopened and the pages work', async () => {
    const dataDir = path.join(home, 'administratie');
    mkdirSync(dataDir);
    // Set the administration up through the core's own onboarding commands.
    await page.evaluate(async (dataPath) => {
      const bridge = (window as unknown as { __brevaanBridge: { invoke(c: string, a: object): Promise<unknown> } })
        .__brevaanBridge;
      await bridge.invoke('initialize_onboarding', {
        dataPath,
        company: { name: 'Testbedrijf', kvk_number: '', vat_number: '', iban: '', address: '', email: '', phone: '' },
      });
      await bridge.invoke('reinitialize_database', {});
    }, dataDir);
    expect(existsSync(path.join(dataDir, 'brevaan.db'))).toBe(true);

    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: 15_000 });
    await expect(page.getByText('Version 0.5.0').count()).resolves.toBe(1);
    // The start road's check reached the core and found the recorded administration.
    const config = await page.evaluate(() =>
      (window as unknown as {
        __brevaanBridge: { invoke(c: string, a: object): Promise<{ data_path: string; initialized: boolean }> };
      }).__brevaanBridge.invoke('check_onboarding', {}),
    );
    expect(config).toEqual({ data_path: dataDir, initialized: true });

    await page.getByRole('button', { name: 'Facturen' }).click();
    await page.getByRole('heading', { name: 'Facturen' }).waitFor();

    // The theme follows the switch and survives a reload.
    expect(await page.locator('html').getAttribute('class')).toBe('light');
    await page.getByRole('button', { name: 'Thema wisselen' }).click();
    expect(await page.locator('html').getAttribute('class')).toBe('dark');
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await background()).toBe('rgb(15, 20, 25)');
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: 15_000 });
    expect(await page.locator('html').getAttribute('class')).toBe('dark');
    expect(pageErrors).toEqual([]);
  });
});
