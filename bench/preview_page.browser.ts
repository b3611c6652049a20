// The appearance page's preview in Debian's Chromium through brevaan-devserver:
// how long from a change of layout or primary colour to the first animation
// frame that shows the typesetter's new picture of the sample invoice (the
// core's render, the answer over the bridge, the picture decoded). A layout
// brings its own colours; each colour typed after it is none of the layouts'
// own, so every colour gives a picture not drawn before (a change that gives
// the same record draws nothing, and a wait for its picture would never end).
// Prints the median, the range and the machine's load; nothing here passes or
// fails on a time. Goal: < 150 ms.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/preview_page.browser.ts
import { loadavg } from 'node:os';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { median } from './figures';

const WAIT = 60_000;
const LAYOUTS = ['bold', 'classic', 'studio', 'minimal', 'footer', 'modern'];
// None of them a layout's own primary colour (appearance.ts).
const COLOURS = ['#d81b60', '#0e7490', '#9333ea', '#be123c', '#b45309', '#047857'];

const missing = missingTools('appearance preview bench');

/** Runs `act` and answers the milliseconds from its first change in the page to the new picture on screen. */
async function timeUntilRedrawn(page: Page, act: () => Promise<void>): Promise<number> {
  await page.evaluate((wait) => {
    const w = window as unknown as { __redrawn?: Promise<number> };
    const img = document.querySelector<HTMLImageElement>('[data-testid="invoice-preview"] img')!;
    const before = img.getAttribute('src');
    w.__redrawn = new Promise<number>((resolve, reject) => {
      let start = -1;
      const late = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`no new picture within ${wait} ms of the change`));
      }, wait);
      const begin = () => {
        if (start < 0) start = performance.now();
      };
      document.addEventListener('input', begin, { capture: true, once: true });
      document.addEventListener('change', begin, { capture: true, once: true });
      const observer = new MutationObserver(() => {
        const now = document.querySelector<HTMLImageElement>('[data-testid="invoice-preview"] img')!;
        if (start < 0 || now.getAttribute('src') === before) return;
        observer.disconnect();
        clearTimeout(late);
        void now.decode().then(() => requestAnimationFrame(() => resolve(performance.now() - start)));
      });
      observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['src'], childList: true });
    });
  }, WAIT);
  await act();
  return page.evaluate(() => (window as unknown as { __redrawn: Promise<number> }).__redrawn);
}

describe.skipIf(missing !== null)('the appearance preview in Chromium', () => {
  let session: Session | undefined;
  let page: Page;

  beforeAll(async () => {
    session = await openSession({ name: 'preview-bench', viewport: { width: 1600, height: 1000 } });
    page = session.page;
  }, 600_000);

  afterAll(() => session?.close());

  it('shows the new picture soon after a change', async () => {
    const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
    console.log(`[bench] load at start ${load()}`);
    // The session onboarded the company through the core: the page shows the dashboard once reloaded.
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.getByRole('button', { name: 'Opmaak', exact: true }).click();
    await page.getByAltText('Voorbeeld van de factuur').waitFor({ timeout: WAIT });
    const layout: number[] = [];
    const colour: number[] = [];
    for (let round = 0; round < 3; round++) {
      for (let i = 0; i < LAYOUTS.length; i++) {
        layout.push(
          await timeUntilRedrawn(page, () => page.getByLabel('Kies een sjabloon').selectOption(LAYOUTS[i]!).then(() => {})),
        );
        colour.push(
          await timeUntilRedrawn(page, () =>
            page.getByLabel('Primaire Kleur', { exact: true }).fill(COLOURS[(i + round) % COLOURS.length]!),
          ),
        );
      }
    }
    expect(layout.length + colour.length).toBeGreaterThan(0);
    const show = (v: number[]) =>
      `${median(v).toFixed(0)} ms median (${Math.min(...v).toFixed(0)}–${Math.max(...v).toFixed(0)}, ÷ 150 ms goal ${(median(v) / 150).toFixed(2)}×)`;
    console.log(`[bench] appearance preview: layout changed -> new picture ${show(layout)}; colour typed -> new picture ${show(colour)}`);
    console.log(`[bench] load at end ${load()}`);
  }, 600_000);
});
