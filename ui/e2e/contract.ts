// The contract between the web application's typed client (ui/src/api) and
// the core: its command table, as `brevaan-invoke --list-commands` prints it,
// and its records, as `brevaan-invoke --list-records` prints them.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

/** One entry of the core's table. */
export interface CoreCommand {
  name: string;
  mode: 'sync' | 'async';
  keys: string[];
}

export interface ClientSide {
  /** Domain file name → command name → argument keys. */
  domains: Readonly<Record<string, Readonly<Record<string, readonly string[]>>>>;
  /** Declared by the client, not yet in the core. */
  pending: readonly string[];
  /** In the core, never called by the web application. */
  coreOnly: readonly string[];
}

const list = (keys: readonly string[]) => `[${keys.join(', ')}]`;

/** Every difference between the two sides, one readable line each; empty when they agree. */
export function contractProblems(core: readonly CoreCommand[], client: ClientSide): string[] {
  const problems: string[] = [];
  const coreKeys = new Map(core.map((c) => [c.name, c.keys]));
  const clientKeys = new Map<string, { file: string; keys: readonly string[] }>();
  for (const [domain, commands] of Object.entries(client.domains)) {
    const file = `ui/src/api/${domain}.ts`;
    for (const [name, keys] of Object.entries(commands)) {
      const earlier = clientKeys.get(name);
      if (earlier) problems.push(`${name}: declared twice in the client, in ${earlier.file} and ${file}`);
      else clientKeys.set(name, { file, keys });
    }
  }
  const pending = new Set(client.pending);
  const coreOnly = new Set(client.coreOnly);

  for (const [name, keys] of coreKeys) {
    const declared = clientKeys.get(name);
    if (declared) {
      if (list(declared.keys) !== list(keys)) {
        problems.push(`${name}: argument keys differ: core ${list(keys)}, client ${list(declared.keys)} (${declared.file})`);
      }
      if (pending.has(name)) problems.push(`${name}: in PENDING_IN_CORE, but the core has it now: take it off the list`);
      if (coreOnly.has(name)) problems.push(`${name}: in CORE_ONLY, but the client declares it (${declared.file})`);
    } else if (!coreOnly.has(name)) {
      problems.push(`${name}: in the core's command table ${list(keys)}, not declared in the client (ui/src/api)`);
    }
  }
  for (const [name, { file }] of clientKeys) {
    if (!coreKeys.has(name) && !pending.has(name)) {
      problems.push(`${name}: declared in the client (${file}), not in the core's command table`);
    }
  }
  for (const name of pending) {
    if (!clientKeys.has(name)) problems.push(`${name}: in PENDING_IN_CORE, but the client does not declare it`);
  }
  for (const name of coreOnly) {
    if (!coreKeys.has(name)) problems.push(`${name}: in CORE_ONLY, but not in the core's command table`);
  }
  return problems.sort();
}

/**
 * Reads what `flag` printed: a JSON array whose every entry `read` takes
 * apart, or null where it is not of the form `shape`; throws with the reason.
 */
function parseListing<T>(text: string, flag: string, shape: string, read: (entry: unknown) => T | null): T[] {
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) throw new Error(`${flag} printed no JSON array`);
  return value.map((entry: unknown, i) => {
    const parsed = read(entry);
    if (parsed === null) throw new Error(`${flag} entry ${i} is not ${shape}: ${JSON.stringify(entry)}`);
    return parsed;
  });
}

/** Reads the printed table; throws with the reason when it is not the expected form. */
export function parseCoreCommands(text: string): CoreCommand[] {
  return parseListing(text, '--list-commands', '{name, mode, keys}', (entry) => {
    const e = entry as Partial<CoreCommand>;
    if (
      typeof e?.name !== 'string' ||
      (e.mode !== 'sync' && e.mode !== 'async') ||
      !Array.isArray(e.keys) ||
      !e.keys.every((k) => typeof k === 'string')
    ) {
      return null;
    }
    return { name: e.name, mode: e.mode, keys: e.keys };
  });
}

// ---- Records: `brevaan-invoke --list-records` against the interfaces of ui/src/api.

/** One record as the core writes it: its keys in order and each key's field type. */
export interface CoreRecord {
  name: string;
  fields: { key: string; type: string }[];
}

/** An interface of the client: its file and each property's type as TypeScript writes it. */
export interface ClientRecord {
  file: string;
  fields: Readonly<Record<string, string>>;
}

export interface ClientRecords {
  /** Interface name → its properties. */
  interfaces: Readonly<Record<string, ClientRecord>>;
  /** Core record name → the client's name for it, where they differ. */
  names: Readonly<Record<string, string>>;
  /** Core records the client declares no interface for. */
  coreOnly: readonly string[];
  /** Records the client only sends: a field may leave out the null the core would take. */
  sentOnly: readonly string[];
}

const SCALARS: Readonly<Record<string, string>> = {
  text: 'string',
  'optional text': 'string | null',
  i64: 'number',
  i32: 'number',
  'optional i32': 'number | null',
  'optional i64': 'number | null',
  f64: 'number',
  boolean: 'boolean',
  'optional boolean': 'boolean | null',
};

/** The TypeScript type that holds a core field type, with the client's record names. */
export function clientTypeOf(coreType: string, names: Readonly<Record<string, string>> = {}): string {
  const scalar = SCALARS[coreType];
  if (scalar) return scalar;
  const rename = (record: string) => names[record] ?? record;
  if (coreType.startsWith('list of ')) return `${rename(coreType.slice('list of '.length))}[]`;
  if (coreType.startsWith('optional ')) return `${rename(coreType.slice('optional '.length))} | null`;
  return rename(coreType);
}

/** Every difference between the core's records and the client's interfaces, one line each. */
export function recordProblems(core: readonly CoreRecord[], client: ClientRecords): string[] {
  const problems: string[] = [];
  const coreOnly = new Set(client.coreOnly);
  for (const record of core) {
    const name = client.names[record.name] ?? record.name;
    const declared = client.interfaces[name];
    if (coreOnly.has(record.name)) {
      if (declared) problems.push(`${record.name}: in CORE_ONLY_RECORDS, but the client declares it (${declared.file})`);
      continue;
    }
    if (!declared) {
      problems.push(`${record.name}: a record of the core, no interface ${name} in the client (ui/src/api)`);
      continue;
    }
    const where = `${name} in ${declared.file}`;
    const sent = client.sentOnly.includes(record.name);
    for (const { key, type } of record.fields) {
      const want = clientTypeOf(type, client.names);
      const got = declared.fields[key];
      if (got === undefined) problems.push(`${record.name}.${key}: core ${type}, missing from ${where}`);
      else if (got !== want && !(sent && `${got} | null` === want)) {
        problems.push(`${record.name}.${key}: core ${type} (${want}), client ${got} (${where})`);
      }
    }
    const keys = new Set(record.fields.map((f) => f.key));
    for (const key of Object.keys(declared.fields)) {
      if (!keys.has(key)) problems.push(`${record.name}.${key}: in ${where}, not a key of the core's record`);
    }
  }
  const coreNames = new Set(core.map((r) => r.name));
  for (const name of [...coreOnly, ...client.sentOnly]) {
    if (!coreNames.has(name)) problems.push(`${name}: listed in the client's registry, but not a record of the core`);
  }
  for (const [coreName, clientName] of Object.entries(client.names)) {
    if (!coreNames.has(coreName)) problems.push(`${coreName}: named ${clientName} in the client, but not a record of the core`);
  }
  return problems.sort();
}

/** Reads the printed records; throws with the reason when they are not the expected form. */
export function parseCoreRecords(text: string): CoreRecord[] {
  return parseListing(text, '--list-records', '{name, fields: [{key, type}]}', (entry) => {
    const e = entry as Partial<CoreRecord>;
    if (
      typeof e?.name !== 'string' ||
      !Array.isArray(e.fields) ||
      !e.fields.every((f) => typeof f?.key === 'string' && typeof f?.type === 'string')
    ) {
      return null;
    }
    return { name: e.name, fields: e.fields.map(({ key, type }) => ({ key, type })) };
  });
}

/** The exported interfaces of the client's domain files, each property's type as the type checker writes it. */
export function clientInterfaces(apiDir: string): Record<string, ClientRecord> {
  const files = readdirSync(apiDir)
    .filter((f) => f.endsWith('.ts') && !f.endsWith('.test.ts'))
    .map((f) => path.join(apiDir, f));
  const program = ts.createProgram(files, {
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    types: [],
  });
  const checker = program.getTypeChecker();
  const found: Record<string, ClientRecord> = {};
  for (const file of files) {
    const source = program.getSourceFile(file);
    if (!source) continue;
    for (const statement of source.statements) {
      if (!ts.isInterfaceDeclaration(statement)) continue;
      if (!statement.modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) continue;
      const fields: Record<string, string> = {};
      for (const property of checker.getPropertiesOfType(checker.getTypeAtLocation(statement.name))) {
        const type = checker.typeToString(checker.getTypeOfSymbolAtLocation(property, statement));
        // The core writes every key, so a key the interface makes optional is a difference too.
        fields[property.name] = property.flags & ts.SymbolFlags.Optional ? `${type} (optional key)` : type;
      }
      found[statement.name.text] = { file: `ui/src/api/${path.basename(file)}`, fields };
    }
  }
  return found;
}
