// What the end-to-end tests share: where the devserver and Chromium are, and
// starting a devserver on a home folder of its own.
import { spawn } from 'node:child_process';
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import type { Browser } from 'playwright-core';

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
