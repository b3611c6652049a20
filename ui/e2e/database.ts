// Reading (and, for seeding, writing) the administration a devserver under
// test keeps open, with Debian's sqlite3 beside the running core.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

/** How long sqlite3 waits for the core's lock before it gives up ("database is locked"). */
const BUSY_WAIT_MS = 10_000;

/** The rows of `statement` on `<dataDir>/brevaan.db`; read-only unless `write` is set. */
export function sqlRows<Row = Record<string, unknown>>(
  dataDir: string,
  statement: string,
  options: { write?: boolean } = {},
): Row[] {
  const out = execFileSync(
    'sqlite3',
    [
      ...(options.write ? [] : ['-readonly']),
      '-cmd',
      `.timeout ${BUSY_WAIT_MS}`,
      '-json',
      path.join(dataDir, 'brevaan.db'),
      statement,
    ],
    { encoding: 'utf8' },
  );
  return out.trim() === '' ? [] : (JSON.parse(out) as Row[]);
}
