// The typed client against the core's real command table: a command renamed,
// forgotten or given other argument keys on either side fails here, naming
// the command, the side and the keys.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import { CLIENT_DOMAINS, CORE_ONLY, PENDING_IN_CORE } from '../src/api/registry';
import { contractProblems, parseCoreCommands } from './contract';
import type { ClientSide, CoreCommand } from './contract';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const INVOKE = process.env.BREVAAN_INVOKE ?? path.join(ROOT, 'build', 'brevaan-invoke');

async function coreTable(): Promise<CoreCommand[]> {
  const home = mkdtempSync(path.join(tmpdir(), 'brevaan-contract-'));
  try {
    // --list-commands stands alone: it prints the table and exits without starting up (no network).
    const { stdout } = await promisify(execFile)(INVOKE, ['--list-commands'], {
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, 'config'),
        XDG_DATA_HOME: path.join(home, 'data'),
      },
      timeout: 20_000,
    });
    return parseCoreCommands(stdout);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

describe('the client and the core agree on every command', () => {
  const missing = existsSync(INVOKE) ? null : `${INVOKE} is missing (build it first, or point BREVAAN_INVOKE at one)`;
  if (missing) console.warn(`[e2e] contract test skipped: ${missing}`);

  it.skipIf(missing !== null)('names and argument keys, in order', async () => {
    const core = await coreTable();
    expect(core.length).toBeGreaterThan(0);
    const problems = contractProblems(core, { domains: CLIENT_DOMAINS, pending: PENDING_IN_CORE, coreOnly: CORE_ONLY });
    expect(problems, `\n${problems.join('\n')}\n`).toEqual([]);
  });
});

describe('the comparison names what differs and on which side', () => {
  const core: CoreCommand[] = [
    { name: 'delete_expense', mode: 'async', keys: ['id'] },
    { name: 'get_expense_lines', mode: 'sync', keys: ['expenseId'] },
    { name: 'update_expense_lines', mode: 'sync', keys: ['expenseId', 'lines'] },
  ];
  const agreeing: ClientSide = {
    domains: { expenses: { delete_expense: ['id'], get_expense_lines: ['expenseId'], update_expense_lines: ['expenseId', 'lines'] } },
    pending: [],
    coreOnly: [],
  };
  const withExpenses = (expenses: Record<string, readonly string[]>, rest: Partial<ClientSide> = {}): ClientSide => ({
    ...agreeing,
    domains: { expenses },
    ...rest,
  });

  it.each<[string, readonly CoreCommand[], ClientSide, string[]]>([
    ['both sides alike', core, agreeing, []],
    [
      'renamed in the core',
      [...core.slice(1), { name: 'remove_expense', mode: 'async', keys: ['id'] }],
      agreeing,
      [
        'delete_expense: declared in the client (ui/src/api/expenses.ts), not in the core\'s command table',
        'remove_expense: in the core\'s command table [id], not declared in the client (ui/src/api)',
      ],
    ],
    [
      'forgotten in the client',
      core,
      withExpenses({ delete_expense: ['id'], get_expense_lines: ['expenseId'] }),
      ["update_expense_lines: in the core's command table [expenseId, lines], not declared in the client (ui/src/api)"],
    ],
    [
      'a key renamed on one side',
      core,
      withExpenses({ delete_expense: ['expenseId'], get_expense_lines: ['expenseId'], update_expense_lines: ['expenseId', 'lines'] }),
      ['delete_expense: argument keys differ: core [id], client [expenseId] (ui/src/api/expenses.ts)'],
    ],
    [
      'keys in another order',
      core,
      withExpenses({ delete_expense: ['id'], get_expense_lines: ['expenseId'], update_expense_lines: ['lines', 'expenseId'] }),
      ['update_expense_lines: argument keys differ: core [expenseId, lines], client [lines, expenseId] (ui/src/api/expenses.ts)'],
    ],
    [
      'pending while the core lacks it',
      core,
      withExpenses({ ...agreeing.domains.expenses, get_expenses: [] }, { pending: ['get_expenses'] }),
      [],
    ],
    [
      'pending although the core has it',
      core,
      { ...agreeing, pending: ['delete_expense'] },
      ['delete_expense: in PENDING_IN_CORE, but the core has it now: take it off the list'],
    ],
    [
      'core-only although the client declares it',
      core,
      { ...agreeing, coreOnly: ['get_expense_lines'] },
      ['get_expense_lines: in CORE_ONLY, but the client declares it (ui/src/api/expenses.ts)'],
    ],
  ])('%s', (_, coreSide, clientSide, expected) => {
    expect(contractProblems(coreSide, clientSide)).toEqual([...expected].sort());
  });

  it('refuses a printed table of another form', () => {
    expect(() => parseCoreCommands('{"commands": []}')).toThrow('no JSON array');
    expect(() => parseCoreCommands('[{"name": "get_company", "mode": "sync"}]')).toThrow('entry 0');
  });
});
