// The frame in Debian's Chromium, served by the real core through
// brevaan-devserver: the start road's commands must reach the core and come
// back, the page must run under the server's content security policy, and
// the theme and the sidebar must work in a real browser.
import { existsSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { missingTools, onboardTestCompany, openSession } from './devserver';
import type { Session } from './devserver';

const missing = missingTools('frame');

describe.skipIf(missing !== null)('frame through brevaan-devserver', () => {
  let session: Session | undefined;
  let url: string;
  let page: Page;
  // Console errors include refusals by the content security policy.
  let pageErrors: string[] = [];

  beforeAll(async () => {
    session = await openSession({ name: 'frame', viewport: { width: 1400, height: 900 }, onboard: false });
    ({ url, page, pageErrors } = session);
  });

  afterAll(() => session?.close());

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
    const { dataDir } = session!;
    // Set the administration up through the core's own onboarding commands.
    await onboardTestCompany(page, dataDir);
    expect(existsSync(path.join(dataDir, 'brevaan.db'))).toBe(true);

    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: 15_000 });
    await expect(page.getByText('Versie 0.5.0').count()).resolves.toBe(1);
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
