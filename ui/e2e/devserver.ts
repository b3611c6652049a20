// What the end-to-end tests share: where the devserver and Chromium are, and
// starting a devserver on a home folder of its own.
import { spawn } from 'node:child_process';
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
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
 */
export const BROWSER_LOCALE = 'nl-NL';
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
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

/** Starts the devserver on `home` and resolves with the address (with token) of its first stdout line. */
export function startDevserver(
  home: string,
  flags: string[] = [],
): Promise<{ child: ChildProcessWithoutNullStreams; url: string }> {
  const child = spawn(DEVSERVER, loopbackFlags(flags), {
    env: {
      ...process.env,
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

/** Ends a devserver under test: SIGTERM, then SIGKILL when it has not exited within 5 s. */
export async function stopDevserver(child: ChildProcessWithoutNullStreams | undefined): Promise<void> {
  if (!child || child.exitCode !== null) return;
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await Promise.race([exited, new Promise((r) => setTimeout(r, 5_000))]);
  if (child.exitCode === null) child.kill('SIGKILL');
}

/** A test hook of the devserver at `url` (`/__test/dialog`, `/__test/menu`, `/__test/record`) with its token. */
export function testHook(url: string, route: string, body?: unknown): Promise<Response> {
  const u = new URL(url);
  return fetch(`${u.origin}${route}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Brevaan-Token': u.searchParams.get('token') ?? '', 'Content-Type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
}

/** Queues the answer of the next question the page asks. */
export async function answerNextQuestion(url: string, answer: boolean): Promise<void> {
  const res = await testHook(url, '/__test/dialog', { ask: answer });
  if (!res.ok) throw new Error(`/__test/dialog answered ${res.status}`);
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
    const answer = await bridgeInvoke(page, cmd, args);
    if (answer.err !== undefined) throw new Error(`${cmd}: ${answer.err}`);
  }
}
