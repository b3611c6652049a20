// Another program holds the administration when the program starts (Debian's
// sqlite3 in a process of its own, its exclusive lock taken): the start gives
// up opening within seconds, the window says so instead of showing pages or
// the wizard, and "Opnieuw proberen" opens the administration once the other
// program has let go. A database file that holds no administration (0 bytes:
// a synchronisation's placeholder) is said in Dutch in the same place, with
// the way to choose the folder again, and is left as it is. A data folder
// that never answers (a FUSE mount whose server never answers, in a mount
// namespace of the devserver's own) is named on that screen within seconds.
import { spawn, spawnSync } from 'node:child_process';
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEVSERVER, missingTools, openSession, startDevserver, stopDevserver } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;

const missing = missingTools('held administration');

/** sqlite3 on `file` with an exclusive lock held until `release`. */
async function holdExclusively(file: string): Promise<{ release: () => Promise<void> }> {
  const other: ChildProcessWithoutNullStreams = spawn('sqlite3', [file], { stdio: 'pipe' });
  let out = '';
  other.stdout.on('data', (chunk: Buffer) => (out += chunk.toString()));
  other.stdin.write("BEGIN EXCLUSIVE; UPDATE companies SET name = name; SELECT 'vast';\n");
  const deadline = Date.now() + WAIT;
  while (!out.includes('vast')) {
    if (Date.now() > deadline || other.exitCode !== null) throw new Error(`sqlite3 did not take the lock: ${out}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    release: () =>
      new Promise<void>((resolve) => {
        if (other.exitCode !== null) return resolve();
        other.once('exit', () => resolve());
        other.stdin.end('ROLLBACK;\n.quit\n');
      }),
  };
}

describe.skipIf(missing !== null)('an administration another program holds at start', () => {
  let session: Session | undefined;
  let release: (() => Promise<void>) | undefined;

  beforeAll(async () => {
    session = await openSession({ name: 'held', viewport: { width: 1400, height: 900 } });
  });

  afterAll(async () => {
    await release?.();
    await session?.close();
  });

  it('says it is busy within seconds, and "Opnieuw proberen" opens it once it is free', async () => {
    const s = session!;
    ({ release } = await holdExclusively(path.join(s.dataDir, 'brevaan.db')));
    await s.restart();
    const { page } = s;
    // The previous program waited out the whole lock (minutes) and then
    // showed the pages; here the start gives up opening and says why.
    await page.getByRole('heading', { name: 'De administratie kon niet worden geopend' }).waitFor({ timeout: WAIT });
    await page.getByText('De administratie is bezet; probeer het opnieuw.').waitFor({ timeout: WAIT });
    // Neither the pages nor the wizard of a new administration.
    expect(await page.getByRole('button', { name: 'Facturen' }).count()).toBe(0);
    expect(await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).count()).toBe(0);

    // Still held: trying again says the same.
    const retry = page.getByRole('button', { name: 'Opnieuw proberen' });
    await retry.click();
    await expect.poll(() => retry.isEnabled(), { timeout: WAIT }).toBe(true);
    expect(await page.getByText('De administratie is bezet; probeer het opnieuw.').count()).toBe(1);

    await release();
    release = undefined;
    await retry.click();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    expect(await page.getByRole('heading', { name: 'De administratie kon niet worden geopend' }).count()).toBe(0);
    expect(s.pageErrors).toEqual([]);
  });
});

describe.skipIf(missing !== null)('a database file that holds no administration at start', () => {
  let session: Session | undefined;

  beforeAll(async () => {
    session = await openSession({ name: 'empty-db', viewport: { width: 1400, height: 900 } });
  });

  afterAll(async () => {
    await session?.close();
  });

  it('says so in Dutch instead of the wizard, offers another folder and leaves the file empty', async () => {
    const s = session!;
    const file = path.join(s.dataDir, 'brevaan.db');
    fs.writeFileSync(file, '');
    await s.restart();
    const { page } = s;
    await page.getByRole('heading', { name: 'De administratie kon niet worden geopend' }).waitFor({ timeout: WAIT });
    await page.getByText('is leeg of geen administratie', { exact: false }).waitFor({ timeout: WAIT });
    expect(await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Facturen' }).count()).toBe(0);
    expect(fs.statSync(file).size).toBe(0);

    await page.getByRole('button', { name: 'Andere map kiezen' }).click();
    await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    expect(fs.statSync(file).size).toBe(0);
    expect(s.pageErrors).toEqual([]);
  });
});

describe.skipIf(missing !== null)('a recorded data folder that is no folder at start', () => {
  let session: Session | undefined;

  beforeAll(async () => {
    session = await openSession({ name: 'no-folder', viewport: { width: 1400, height: 900 } });
  });

  afterAll(async () => {
    await session?.close();
  });

  it('says in Dutch what stands in the folder\'s place, naming it, and offers another folder', async () => {
    const s = session!;
    // config.json names a plain file, a path that is gone and a pipe as the
    // data folder (the core's check answers null for each, as for a first day).
    const plain = path.join(s.home, 'geen-map');
    fs.writeFileSync(plain, 'tekst');
    const pipe = path.join(s.home, 'pijp');
    expect(spawnSync('mkfifo', [pipe]).status).toBe(0);
    // Each is said for what it is, naming the folder; the first as before
    // ("is geen map").
    const cases = [
      { folder: plain, said: 'is geen map maar een gewoon bestand' },
      { folder: path.join(s.home, 'verdwenen', 'administratie'), said: 'bestaat niet (meer)' },
      { folder: pipe, said: 'is geen map maar een speciaal bestand' },
    ];
    for (const { folder, said } of cases) {
      fs.writeFileSync(s.configFile, JSON.stringify({ data_path: folder, initialized: true }, null, 2));
      await s.restart();
      const { page } = s;
      await page.getByRole('heading', { name: 'De administratie kon niet worden geopend' }).waitFor({ timeout: WAIT });
      const alert = (await page.getByRole('alert').textContent()) ?? '';
      expect(alert).toContain(`${folder}, ${said}`);
      if (folder === plain) expect(alert).toContain('is geen map');
      expect(alert).not.toMatch(/Database file|does not exist|Please/);
      expect(await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).count()).toBe(0);
      expect(await page.getByRole('button', { name: 'Facturen' }).count()).toBe(0);
    }

    await s.page.getByRole('button', { name: 'Andere map kiezen' }).click();
    await s.page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    expect(fs.readFileSync(plain, 'utf8')).toBe('tekst');
    expect(s.pageErrors).toEqual([]);
  });
});

/** build/brevaan-unanswering beside the devserver, and why it cannot run here (null when it can). */
const UNANSWERING = path.join(path.dirname(DEVSERVER), 'brevaan-unanswering');
function unansweringMissing(): string | null {
  if (!fs.existsSync(UNANSWERING)) return `${UNANSWERING} is missing`;
  const probe = spawnSync(UNANSWERING, ['mount', fs.mkdtempSync('/tmp/brevaan-mount-'), '--', 'true'], {
    encoding: 'utf8',
  });
  return probe.status === 0 ? null : probe.stdout.trim() || `brevaan-unanswering ended with ${probe.status}`;
}
const noHungMount = missing ?? unansweringMissing();
if (noHungMount !== null) console.log(`[e2e] a data folder that never answers: skipped (${noHungMount})`);

describe.skipIf(noHungMount !== null)('a data folder that never answers at start', () => {
  let session: Session | undefined;

  beforeAll(async () => {
    session = await openSession({ name: 'hung-folder', viewport: { width: 1400, height: 900 } });
  });

  afterAll(async () => {
    await session?.close();
  });

  it('shows the start screen naming the folder, with a retry and another folder, never a blank page', async () => {
    const s = session!;
    await s.page.close();
    await stopDevserver(s.child);
    // The same home, its data folder now on a file system that never answers.
    const hung = await startDevserver(s.home, ['mount', s.dataDir, '--', DEVSERVER], {}, UNANSWERING);
    try {
      const page = await s.newPage({ width: 1400, height: 900 });
      await page.goto(hung.url);
      await page.getByRole('heading', { name: 'De administratie kon niet worden geopend' }).waitFor({ timeout: WAIT });
      const alert = (await page.getByRole('alert').textContent()) ?? '';
      expect(alert).toContain(`De map ${s.dataDir} reageert niet`);
      expect(await page.getByRole('button', { name: 'Opnieuw proberen' }).count()).toBe(1);
      expect(await page.getByRole('button', { name: 'Andere map kiezen' }).count()).toBe(1);
      expect(await page.getByRole('button', { name: 'Facturen' }).count()).toBe(0);
      await page.close();
    } finally {
      await stopDevserver(hung.child);
    }
    expect(s.pageErrors).toEqual([]);
  });
});
