// The update banner in Debian's Chromium against the real core: readable in
// both themes (4.5:1 or more, its buttons too), in a row of its own that covers
// nothing of the pages, the sidebar or an editor at the default and the
// smallest window, and kept out of the onboarding wizard.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { missingTools, onboardTestCompany, openSession, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const missing = missingTools('banner');

const THEMES = ['light', 'dark'] as const;

/** A fresh cached answer naming a newer version: the banner shows without asking the vendor. */
function cachedUpdate(theme: string) {
  window.localStorage.setItem('theme', theme);
  window.localStorage.setItem(
    'update_check_cache',
    JSON.stringify({
      timestamp: Date.now(),
      manifest: {
        version: '9.1.0',
        download_url: 'https://www.brevaan.nl/download/brevaan-9.1.0.exe',
        release_notes: 'Snellere rapportages en een nieuwe BTW-pagina',
      },
    }),
  );
}

/** The WCAG contrast of each text in the banner against what lies behind it. */
function bannerContrasts(page: Page): Promise<{ text: string; ratio: number }[]> {
  return page.evaluate(() => {
    type Rgba = [number, number, number, number];
    const parse = (css: string): Rgba => {
      const [r, g, b, a] = (css.match(/[\d.]+/g) ?? []).map(Number);
      return [r ?? 0, g ?? 0, b ?? 0, a ?? 1];
    };
    const over = (top: Rgba, under: Rgba): Rgba =>
      [0, 1, 2].map((i) => top[i]! * top[3] + under[i]! * (1 - top[3])).concat(1) as Rgba;
    const lum = ([r, g, b]: Rgba) => {
      const c = (v: number) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
    };
    const ratio = (a: Rgba, b: Rgba) => {
      const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x) as [number, number];
      return (hi + 0.05) / (lo + 0.05);
    };
    /** The background an element is drawn on: its own and its ancestors' layered. */
    const backdrop = (el: Element): Rgba => {
      const chain: Rgba[] = [];
      for (let e: Element | null = el; e; e = e.parentElement) chain.push(parse(getComputedStyle(e).backgroundColor));
      return chain.reduceRight<Rgba>((under, top) => over(top, under), [255, 255, 255, 1]);
    };
    const banner = document.querySelector('[data-update-banner]')!;
    return [banner, ...banner.querySelectorAll('strong, span, button')].map((el) => ({
      text: (el.textContent ?? '').trim().slice(0, 40) || (el.getAttribute('aria-label') ?? ''),
      ratio: Math.round(ratio(over(parse(getComputedStyle(el).color), backdrop(el)), backdrop(el)) * 100) / 100,
    }));
  });
}

/** Elements other than the banner and what holds it, found at points inside the banner. */
function underBanner(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const banner = document.querySelector('[data-update-banner]')!;
    const box = banner.getBoundingClientRect();
    const found = new Set<string>();
    for (let x = box.left + 2; x < box.right; x += 16) {
      for (const y of [box.top + 1, box.top + box.height / 2, box.bottom - 1]) {
        for (const el of document.elementsFromPoint(x, y)) {
          if (banner.contains(el) || el.contains(banner)) continue;
          found.add(`${el.tagName.toLowerCase()}.${[...el.classList].slice(0, 3).join('.')} "${(el.textContent ?? '').trim().slice(0, 30)}"`);
        }
      }
    }
    return [...found];
  });
}

describe.skipIf(missing !== null)('the update banner through brevaan-devserver', () => {
  let session: Session | undefined;
  let pageErrors: string[] = [];

  // The first page stays on the wizard until the test below onboards.
  beforeAll(async () => {
    session = await openSession({
      name: 'banner',
      viewport: WINDOW_SIZES[1],
      onboard: false,
      preparePage: (page) => page.addInitScript(cachedUpdate, 'light'),
    });
    ({ pageErrors } = session);
  });

  afterAll(() => session?.close());

  async function open(size: (typeof WINDOW_SIZES)[number], theme: string): Promise<Page> {
    const page = await session!.newPage(size);
    await page.addInitScript(cachedUpdate, theme);
    await page.goto(session!.url);
    return page;
  }

  it('stays out of the onboarding wizard', async () => {
    const { page } = session!;
    await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    // The check has answered from its cache by now; the wizard goes without the bar.
    await page.waitForFunction(() => window.localStorage.getItem('update_check_cache') !== null);
    await page.waitForTimeout(300);
    expect(await page.locator('[data-update-banner]').count()).toBe(0);
    await onboardTestCompany(page, session!.dataDir);
    await page.close();
    expect(pageErrors).toEqual([]);
  });

  describe.each(THEMES)('in the %s theme', (theme) => {
    it.each(WINDOW_SIZES)('at the $name size it reads at 4.5:1 and covers nothing', async (size) => {
      const page = await open(size, theme);
      await page.getByRole('heading', { name: 'Dashboard', level: 1 }).waitFor({ timeout: WAIT });
      const banner = page.locator('[data-update-banner]');
      await banner.waitFor({ timeout: WAIT });
      expect(await banner.textContent()).toContain('Update beschikbaar — v9.1.0');

      const low = (await bannerContrasts(page)).filter((c) => c.ratio < 4.5);
      expect(low).toEqual([]);

      // The page, the sidebar with its version line, and an editor's bottom.
      expect(await underBanner(page)).toEqual([]);
      const version = await page.getByText(/^(Versie )?0\.5\.0$/).boundingBox();
      const top = (await banner.boundingBox())!.y;
      expect(version!.y + version!.height).toBeLessThanOrEqual(top);

      await page.getByRole('button', { name: 'Facturen', exact: true }).first().click();
      await page.getByRole('button', { name: /Nieuwe factuur/i }).first().click();
      await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });
      // Scrolled to its end, the editor's totals end above the bar.
      await page.getByText('Totaal', { exact: true }).last().scrollIntoViewIfNeeded();
      await page.mouse.wheel(0, 5000);
      await page.waitForTimeout(200);
      expect(await underBanner(page)).toEqual([]);
      const totals = await page.getByText('Totaal', { exact: true }).last().boundingBox();
      expect(totals!.y + totals!.height).toBeLessThanOrEqual(top);
      await page.close();
      expect(pageErrors).toEqual([]);
    });
  });
});
