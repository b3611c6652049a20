// The typed client against the core's real command table and records: a
// command renamed, forgotten or given other argument keys on either side, or
// a record field renamed, dropped or typed otherwise, fails here, naming the
// command or field, the side and what differs.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import {
  CLIENT_DOMAINS,
  CORE_ONLY,
  CORE_ONLY_RECORDS,
  PENDING_IN_CORE,
  RECORD_NAMES,
  SENT_ONLY_RECORDS,
} from '../src/api/registry';
import {
  clientInterfaces,
  clientTypeOf,
  contractProblems,
  parseCoreCommands,
  parseCoreRecords,
  recordProblems,
} from './contract';
import type { ClientRecords, ClientSide, CoreCommand, CoreRecord } from './contract';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const INVOKE = process.env.BREVAAN_INVOKE ?? path.join(ROOT, 'build', 'brevaan-invoke');

/** What `brevaan-invoke <flag>` prints. */
async function coreList(flag: '--list-commands' | '--list-records'): Promise<string> {
  const home = mkdtempSync(path.join(tmpdir(), 'brevaan-contract-'));
  try {
    // The list flags stand alone: they print and exit without starting up (no network).
    const { stdout } = await promisify(execFile)(INVOKE, [flag], {
      env: {
        ...process.env,
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, 'config'),
        XDG_DATA_HOME: path.join(home, 'data'),
      },
      timeout: 20_000,
    });
    return stdout;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

describe('the client and the core agree on every command', () => {
  const missing = existsSync(INVOKE) ? null : `${INVOKE} is missing (build it first, or point BREVAAN_INVOKE at one)`;
  if (missing) console.warn(`[e2e] contract test skipped: ${missing}`);

  it.skipIf(missing !== null)('names and argument keys, in order', async () => {
    const core = parseCoreCommands(await coreList('--list-commands'));
    expect(core.length).toBeGreaterThan(0);
    const problems = contractProblems(core, { domains: CLIENT_DOMAINS, pending: PENDING_IN_CORE, coreOnly: CORE_ONLY });
    expect(problems, `\n${problems.join('\n')}\n`).toEqual([]);
  });

  it.skipIf(missing !== null)('record keys and their types', async () => {
    const core = parseCoreRecords(await coreList('--list-records'));
    expect(core.map((r) => r.name)).toContain('Invoice');
    const problems = recordProblems(core, {
      interfaces: clientInterfaces(path.join(ROOT, 'ui', 'src', 'api')),
      names: RECORD_NAMES,
      coreOnly: CORE_ONLY_RECORDS,
      sentOnly: SENT_ONLY_RECORDS,
    });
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

describe('the record comparison names the field, the side and the types', () => {
  const core: CoreRecord[] = [
    {
      name: 'Business',
      fields: [
        { key: 'id', type: 'text' },
        { key: 'vat_number', type: 'optional text' },
        { key: 'payment_term', type: 'optional i32' },
        { key: 'is_active', type: 'boolean' },
      ],
    },
    { name: 'CreateInvoiceRequest', fields: [{ key: 'lines', type: 'list of InvoiceLine' }] },
  ];
  const business = { id: 'string', vat_number: 'string | null', payment_term: 'number | null', is_active: 'boolean' };
  const client = (fields: Record<string, string>, rest: Partial<ClientRecords> = {}): ClientRecords => ({
    interfaces: { Business: { file: 'ui/src/api/businesses.ts', fields } },
    names: {},
    coreOnly: ['CreateInvoiceRequest'],
    sentOnly: [],
    ...rest,
  });
  const where = '(Business in ui/src/api/businesses.ts)';

  it.each<[string, ClientRecords, string[]]>([
    ['both sides alike', client(business), []],
    [
      'a field typed without its null',
      client({ ...business, vat_number: 'string' }),
      [`Business.vat_number: core optional text (string | null), client string ${where}`],
    ],
    ['the same in a record the client only sends', client({ ...business, vat_number: 'string' }, { sentOnly: ['Business'] }), []],
    [
      'a key the client makes optional',
      client({ ...business, is_active: 'boolean (optional key)' }),
      [`Business.is_active: core boolean (boolean), client boolean (optional key) ${where}`],
    ],
    [
      'a field renamed in the client',
      client({ id: 'string', btw_number: 'string | null', payment_term: 'number | null', is_active: 'boolean' }),
      [
        'Business.btw_number: in Business in ui/src/api/businesses.ts, not a key of the core\'s record',
        'Business.vat_number: core optional text, missing from Business in ui/src/api/businesses.ts',
      ],
    ],
    [
      'a record without an interface',
      client(business, { coreOnly: [] }),
      ['CreateInvoiceRequest: a record of the core, no interface CreateInvoiceRequest in the client (ui/src/api)'],
    ],
    [
      'listed as core-only although the client declares it',
      client(business, { coreOnly: ['Business', 'CreateInvoiceRequest'] }),
      ['Business: in CORE_ONLY_RECORDS, but the client declares it (ui/src/api/businesses.ts)'],
    ],
    [
      'renamed in the client and listed so',
      { ...client(business), interfaces: { Relation: { file: 'ui/src/api/businesses.ts', fields: business } }, names: { Business: 'Relation' } },
      [],
    ],
  ])('%s', (_, clientSide, expected) => {
    expect(recordProblems(core, clientSide)).toEqual([...expected].sort());
  });

  it('writes lists and nested records under the client\'s names', () => {
    expect(clientTypeOf('list of InvoiceLine')).toBe('InvoiceLine[]');
    expect(clientTypeOf('optional PlatformAsset')).toBe('PlatformAsset | null');
    expect(clientTypeOf('CreateOfferteInput', { CreateOfferteInput: 'NewOfferte' })).toBe('NewOfferte');
  });

  it('refuses printed records of another form', () => {
    expect(() => parseCoreRecords('{}')).toThrow('no JSON array');
    expect(() => parseCoreRecords('[{"name": "Invoice", "fields": [{"key": "id"}]}]')).toThrow('entry 0');
  });
});
