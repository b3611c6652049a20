// What the end-to-end tests share: where the devserver and Chromium are,
// starting a devserver on a home folder of its own, its test hooks, and one
// whole session (home, devserver, Chromium, page, error collector, the test
// company's administration).
import { spawn } from 'node:child_process';
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import type { Browser, Page } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const DEVSERVER = process.env.BREVAAN_DEVSERVER ?? path.join(ROOT, 'build', 'brevaan-devserver');
export const CHROMIUM = process.env.BREVAAN_CHROMIUM ?? '/usr/bin/chromium';

const START_WAIT = 20_000;

/**
 * Chromium as the tests run it: headless, no traffic of its own, and Dutch
 * like the desktop window whatever the machine's locale (date fields then
 * read DD-MM-YYYY). Pages take `BROWSER_LOCALE` as their context's locale.
 *
 * No name is resolved: every address but 127.0.0.1 and localhost (which the
 * tests use alone) fails at once inside the browser, so it never asks the
 * machine's DNS resolver, and none of its update, safe-browsing, metrics or
 * hint services runs.
 */
export const BROWSER_LOCALE = 'nl-NL';
export const HOST_RESOLVER_RULES = 'MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost';
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  `--host-resolver-rules=${HOST_RESOLVER_RULES}`,
  '--dns-prefetch-disable',
  '--disable-background-networking',
  '--disable-component-update',
  '--safebrowsing-disable-auto-update',
  '--disable-client-side-phishing-detection',
  '--disable-domain-reliability',
  '--disable-features=OptimizationHints,MediaRouter,Translate,AutofillServerCommunication,CertificateTransparencyComponentUpdater,NetworkTimeServiceQuerying',
  '--metrics-recording-only',
  '--no-pings',
  '--disable-sync',
  `--lang=${BROWSER_LOCALE}`,
];

/**
 * Chromium draws its native date fields in the order of the process locale
 * (from the environment, with the language packs of `chromium-l10n`), not
 * the page's: the browser gets a Dutch environment of its own.
 */
export const CHROMIUM_ENV: Record<string, string> = {
  LANGUAGE: 'nl',
  LANG: 'nl_NL.UTF-8',
  LC_ALL: 'nl_NL.UTF-8',
};

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    env: { ...(process.env as Record<string, string>), ...CHROMIUM_ENV },
  });
}

/** Why the test named `name` cannot run here (and says so), or null. */
export function missingTools(name: string): string | null {
  const missing = !existsSync(DEVSERVER)
    ? `${DEVSERVER} is missing (build it first, or point BREVAAN_DEVSERVER at one)`
    : !existsSync(CHROMIUM)
      ? `${CHROMIUM} is missing (apt-get install chromium)`
      : null;
  if (missing) console.warn(`[e2e] ${name} test skipped: ${missing}`);
  return missing;
}

/**
 * The network services of a devserver under test never reach an outside
 * address: unless the test chose addresses, they get a closed loopback port.
 */
export function loopbackFlags(flags: string[]): string[] {
  if (flags.some((f) => f.startsWith('--vendor-url'))) return flags;
  return [...flags, '--vendor-url=https://127.0.0.1:9', '--font-repository-url=https://127.0.0.1:9'];
}

/**
 * Starts the devserver on `home` and resolves with the address (with token) of its first stdout line.
 * `env` adds to (or replaces in) the test process's environment; `binary` is another build's devserver.
 */
export function startDevserver(
  home: string,
  flags: string[] = [],
  env: Record<string, string> = {},
  binary: string = DEVSERVER,
): Promise<{ child: ChildProcessWithoutNullStreams; url: string }> {
  const child = spawn(binary, loopbackFlags(flags), {
    env: {
      ...process.env,
      ...env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_DATA_HOME: path.join(home, 'data'),
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`brevaan-devserver printed no address within ${START_WAIT} ms; stderr:\n${stderr}`));
    }, START_WAIT);
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const url = line.trim().match(/https?:\/\/\S+/)?.[0];
      if (url) resolve({ child, url });
      else reject(new Error(`unexpected first line from brevaan-devserver: ${line}`));
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`brevaan-devserver exited with ${code}; stderr:\n${stderr}`));
    });
  });
}

/** Ends a devserver under test: SIGTERM, then SIGKILL when it has not exited within 10 s. */
export async function stopDevserver(child: ChildProcessWithoutNullStreams | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await Promise.race([exited, new Promise((r) => setTimeout(r, 10_000))]);
  if (child.exitCode === null && child.signalCode === null) {
    child.kill('SIGKILL');
    await exited;
  }
}

const POLL_WAIT = 20_000;

/** Asks `probe` every 100 ms until `ok` holds for its answer, which it returns; throws after 20 s naming `what`. */
export async function until<T>(what: string, probe: () => T | Promise<T>, ok: (value: T) => boolean): Promise<T> {
  const deadline = Date.now() + POLL_WAIT;
  for (;;) {
    const value = await probe();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`${what}: still ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * A route of the devserver at `url` with its token: a test hook (`/__test/dialog`,
 * `/__test/menu`, `/__test/record`) or a command (`/__ipc/<name>`), posted when `body` is given.
 */
export function testHook(url: string, route: string, body?: unknown): Promise<Response> {
  const u = new URL(url);
  return fetch(`${u.origin}${route}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Brevaan-Token': u.searchParams.get('token') ?? '', 'Content-Type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
}

/** What the devserver's shell has shown, asked and opened so far (`GET /__test/record`). */
export interface TestRecord {
  notifications: { title: string; body?: string; sound?: string }[];
  messages: { message: string; title?: string; kind?: string }[];
  questions: { function: string; args: { message: string; title?: string }; answer: unknown }[];
  file_dialogs: { function: string; args: { options?: Record<string, unknown> }; answer: unknown }[];
  opened: { function: string; args: { url?: string; path?: string } }[];
}

export async function testRecord(url: string): Promise<TestRecord> {
  const res = await testHook(url, '/__test/record');
  if (!res.ok) throw new Error(`/__test/record answered ${res.status}`);
  return (await res.json()) as TestRecord;
}

/** Queues the answer of the next question the page asks. */
export function answerNextQuestion(url: string, answer: boolean): Promise<void> {
  return answerNextDialog(url, 'ask', answer);
}

/** Queues the answer of the next dialog of a kind: "open" a path or null, "ask" true or false. */
export async function answerNextDialog(url: string, kind: 'open' | 'ask', answer: unknown): Promise<void> {
  const res = await testHook(url, '/__test/dialog', { [kind]: answer });
  if (!res.ok) throw new Error(`/__test/dialog answered ${res.status}: ${await res.text()}`);
}

/** Chooses a menu item as a click would; answers once its handler has run. */
export async function fireMenu(url: string, id: string): Promise<void> {
  const res = await testHook(url, '/__test/menu', { id });
  if (!res.ok) throw new Error(`/__test/menu answered ${res.status}: ${await res.text()}`);
}

/** Waits until a message box with this text was shown. */
export async function messageShown(url: string, text: string | RegExp): Promise<TestRecord['messages'][number]> {
  const shown = (m: TestRecord['messages'][number]) => (typeof text === 'string' ? m.message === text : text.test(m.message));
  const messages = await until(`a message ${text}`, async () => (await testRecord(url)).messages, (all) => all.some(shown));
  return messages.find(shown)!;
}

/** A command through the page's own bridge: its answer, or its refusal as text. */
export function bridgeInvoke<T = unknown>(page: Page, cmd: string, args: object): Promise<{ ok?: T; err?: string }> {
  return page.evaluate(
    ([c, a]) =>
      (window as unknown as { __brevaanBridge: { invoke(c: string, a: object): Promise<unknown> } }).__brevaanBridge
        .invoke(c as string, a as object)
        .then(
          (ok) => ({ ok }),
          (err: unknown) => ({ err: String(err) }),
        ),
    [cmd, args] as const,
  ) as Promise<{ ok?: T; err?: string }>;
}

/** A command through the page's own bridge: its answer; a refusal throws, naming the command. */
export async function bridgeCommand<T = unknown>(page: Page, cmd: string, args: object): Promise<T> {
  const answer = await bridgeInvoke<T>(page, cmd, args);
  if (answer.err !== undefined) throw new Error(`${cmd}: ${answer.err}`);
  return answer.ok as T;
}

/**
 * Sets up the administration in `dataDir` with the test company through the
 * core's own onboarding commands, from the page showing the wizard.
 */
export async function onboardTestCompany(page: Page, dataDir: string): Promise<void> {
  for (const [cmd, args] of [
    [
      'initialize_onboarding',
      {
        dataPath: dataDir,
        company: { name: 'Testbedrijf', kvk_number: '', vat_number: '', iban: '', address: 'Dorpsstraat 2, 1234 AB Ede', email: '', phone: '' },
      },
    ],
    ['reinitialize_database', {}],
  ] as const) {
    await bridgeCommand(page, cmd, args);
  }
}

/** The test company's customer, as `create_business` takes it. */
export const TEST_CUSTOMER = {
  id: '',
  company_id: '00000000-0000-0000-0000-000000000001',
  name: 'Bakkerij Jansen',
  is_customer: true,
  is_supplier: false,
  is_active: true,
  created_at: '',
} as const;

/** The window sizes the screens must fit: the one the desktop window opens at and the smallest it allows. */
export const WINDOW_SIZES = [
  { name: 'default', width: 1280, height: 800 },
  { name: 'minimum', width: 1024, height: 680 },
] as const;

export type Viewport = { width: number; height: number };

/** A Dutch page of `browser` whose uncaught errors and console errors go into `errors`, its console lines into `lines`. */
async function watchedPage(browser: Browser, viewport: Viewport, errors: string[], lines: string[]): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: viewport.width, height: viewport.height }, locale: BROWSER_LOCALE });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (msg) => {
    lines.push(msg.text());
    if (msg.type() === 'error') errors.push(msg.text());
  });
  return page;
}

/**
 * One test's world: a home folder, a devserver on it, Chromium with one page on the devserver.
 * A restart ends the page and the devserver and starts both again on the same home, so
 * `child`, `url` and `page` are those of the latest start.
 */
export interface Session {
  home: string;
  /** `<home>/administratie`, made empty; the test company's administration unless `onboard` was false. */
  dataDir: string;
  /** The devserver's config.json on the home folder. */
  configFile: string;
  child: ChildProcessWithoutNullStreams;
  url: string;
  browser: Browser;
  page: Page;
  /** The uncaught errors and console errors of the session's pages, as they come. */
  pageErrors: string[];
  /** The console lines of the session's pages since the latest start. */
  console: string[];
  /** Where in `console` the lines of what `page` last navigated to begin. */
  navigatedAt: number;
  /** When the latest start began (`Date.now()`). */
  startedAt: number;
  /** Another page in the session's browser, not yet loaded; its errors go into `pageErrors` too. */
  newPage(viewport: Viewport): Promise<Page>;
  /** The program closed and started again on the same home: a new devserver and a new page, loaded, whatever it shows. */
  restart(): Promise<void>;
  /** Ends the page, the devserver and (unless it was given) the browser, and removes the home folder. */
  close(): Promise<void>;
}

export interface SessionOptions {
  /** Names the home folder (`brevaan-<name>-…`). */
  name: string;
  viewport: Viewport;
  /** Onboards the test company from the wizard (default); false leaves the page on the wizard. */
  onboard?: boolean;
  /** The devserver's flags, kept for a restart; without `--vendor-url` the network services get a closed loopback port. */
  flags?: string[];
  /** A browser the caller keeps open across sessions; without it the session launches and closes its own. */
  browser?: Browser;
  /** Prepares the new home folder before the devserver starts; what it answers is added to the devserver's environment. */
  prepareHome?: (home: string) => Record<string, string>;
  /** Runs on the new page before it first loads (routes, init scripts). */
  preparePage?: (page: Page) => Promise<unknown>;
  /** Another build's devserver (a benchmark's "before"); `DEVSERVER` by default. */
  devserver?: string;
}

const WIZARD_WAIT = 20_000;

/**
 * Starts a session and waits for the onboarding wizard; then, unless told
 * otherwise, sets up the test company's administration in `dataDir`. On a
 * failure half-way, what was started is ended again.
 */
export async function openSession(options: SessionOptions): Promise<Session> {
  const home = mkdtempSync(path.join(tmpdir(), `brevaan-${options.name}-`));
  const env = options.prepareHome?.(home) ?? {};
  const flags = options.flags ?? [];
  let child: ChildProcessWithoutNullStreams | undefined;
  let browser: Browser | undefined = options.browser;
  let page: Page | undefined;
  const close = async () => {
    await page?.close();
    if (!options.browser) await browser?.close();
    await stopDevserver(child);
    rmSync(home, { recursive: true, force: true });
  };
  try {
    const pageErrors: string[] = [];
    const lines: string[] = [];
    const startedAt = Date.now();
    let url: string;
    ({ child, url } = await startDevserver(home, flags, env, options.devserver));
    browser ??= await launchChromium();
    const opened = browser;
    const newPage = (viewport: Viewport) => watchedPage(opened, viewport, pageErrors, lines);
    const dataDir = path.join(home, 'administratie');
    mkdirSync(dataDir);
    const session: Session = {
      home,
      dataDir,
      configFile: path.join(home, 'config', 'nl.tarvik.brevaan', 'config.json'),
      child,
      url,
      browser,
      page: undefined as unknown as Page,
      pageErrors,
      console: lines,
      navigatedAt: 0,
      startedAt,
      newPage,
      close,
      async restart() {
        await page?.close();
        page = undefined;
        await stopDevserver(child);
        lines.length = 0;
        session.startedAt = Date.now();
        ({ child, url } = await startDevserver(home, flags, env, options.devserver));
        session.child = child;
        session.url = url;
        await load();
      },
    };
    // The lines of the page before come all ahead of a navigation, however late they were logged.
    const load = async () => {
      const next = await newPage(options.viewport);
      page = next;
      session.page = next;
      session.navigatedAt = lines.length;
      next.on('framenavigated', (frame) => {
        if (frame === next.mainFrame()) session.navigatedAt = lines.length;
      });
      await options.preparePage?.(next);
      await next.goto(session.url);
    };
    await load();
    await session.page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WIZARD_WAIT });
    if (options.onboard !== false) await onboardTestCompany(session.page, dataDir);
    return session;
  } catch (error) {
    await close();
    throw error;
  }
}
