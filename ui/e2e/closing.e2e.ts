// Closing with unsaved work in Chromium against the real core: the page asks
// through beforeunload, and the menu's "Afsluiten" and "Venster sluiten" ask
// the page first, so "Nee" keeps the devserver and the typed text, and "Ja"
// ends it with 0.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerNextQuestion, fireMenu, missingTools, openSession, testRecord, until, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const QUESTION = 'Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?';
const missing = missingTools('closing');

describe.skipIf(missing !== null)('closing with unsaved work', () => {
  let session: Session | undefined;
  let url: string;
  let page: Page;

  beforeAll(async () => {
    session = await openSession({ name: 'closing', viewport: WINDOW_SIZES[0] });
    ({ url, page } = session);
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  });

  afterAll(() => session?.close());

  const name = () => page.getByLabel(/^Bedrijfsnaam/);
  const asked = async () => (await testRecord(url)).questions.filter((q) => q.args.message === QUESTION).length;

  it('the page asks through beforeunload while a field is changed, and not while nothing is', async () => {
    const dialogs: string[] = [];
    const onDialog = (dialog: { type(): string; dismiss(): Promise<void> }) => {
      dialogs.push(dialog.type());
      void dialog.dismiss().catch(() => {});
    };
    page.on('dialog', onDialog);
    try {
      // Nothing unsaved: the page goes without a question.
      await page.getByRole('button', { name: 'Facturen' }).first().click();
      await page.reload();
      await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
      expect(dialogs).toEqual([]);

      await fireMenu(url, 'new_business');
      await page.getByText('Nieuwe Relatie Toevoegen').waitFor({ timeout: WAIT });
      await name().click();
      await page.keyboard.type('Bakkerij Jansen');
      // Leaving the page (as closing the tab does) asks; "stay" keeps the editor and its text.
      await page.reload({ timeout: 3_000 }).catch(() => {});
      await until('the beforeunload question', () => dialogs, (d) => d.includes('beforeunload'));
      expect(await name().inputValue()).toBe('Bakkerij Jansen');
    } finally {
      page.off('dialog', onDialog);
    }
  });

  it('"Afsluiten" and "Venster sluiten" ask the page: "Nee" keeps the program and the text, "Ja" ends it with 0', async () => {
    await answerNextQuestion(url, false);
    await fireMenu(url, 'quit');
    await until('the question', asked, (n) => n >= 1);
    // Past the time the shell waits for a page that does not answer.
    await new Promise((r) => setTimeout(r, 4_000));
    expect(session!.child.exitCode).toBeNull();
    expect(await name().inputValue()).toBe('Bakkerij Jansen');

    const exited = new Promise<number | null>((resolve) => session!.child.once('exit', (code) => resolve(code)));
    await answerNextQuestion(url, true);
    await fireMenu(url, 'close_window');
    expect(await exited).toBe(0);
  });
});
