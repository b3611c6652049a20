// The contract between the web application's typed client (ui/src/api) and
// the core's command table, as `brevaan-invoke --list-commands` prints it.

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

/** Reads the printed table; throws with the reason when it is not the expected form. */
export function parseCoreCommands(text: string): CoreCommand[] {
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value)) throw new Error('--list-commands printed no JSON array');
  return value.map((entry: unknown, i) => {
    const e = entry as Partial<CoreCommand>;
    if (
      typeof e?.name !== 'string' ||
      (e.mode !== 'sync' && e.mode !== 'async') ||
      !Array.isArray(e.keys) ||
      !e.keys.every((k) => typeof k === 'string')
    ) {
      throw new Error(`--list-commands entry ${i} is not {name, mode, keys}: ${JSON.stringify(entry)}`);
    }
    return { name: e.name, mode: e.mode, keys: e.keys };
  });
}
