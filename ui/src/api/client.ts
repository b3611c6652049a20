// The typed client's machinery. Each domain file (businesses.ts, expenses.ts,
// …) declares its commands once, name → argument keys in the order the core's
// command table takes them, and calls them only through that declaration:
// a name or key that is not declared does not compile, and the contract test
// (e2e/contract.e2e.ts) compares the declarations with the core's table.
//
// Argument keys are camelCase; records inside keep their snake_case fields.
// Nothing is caught here: a failure reaches the calling screen as the core's
// error text.
import { invoke } from '../shell/platform';

/** The argument object of a command: exactly its declared keys. */
export type ArgsOf<K extends string> = { [P in K]: unknown };

export interface Command<K extends string> {
  readonly name: string;
  readonly keys: readonly K[];
  /** Sends the command with its arguments and resolves with the core's answer. */
  call<T>(...args: [K] extends [never] ? [] : [ArgsOf<K>]): Promise<T>;
}

export type Commands<C extends Record<string, readonly string[]>> = {
  readonly [N in keyof C]: Command<C[N][number]>;
};

/** Declares a domain's commands: `{ get_expense_lines: ['expenseId'], … }`. */
export function defineCommands<const C extends Record<string, readonly string[]>>(table: C): Commands<C> {
  const out: Record<string, Command<string>> = {};
  for (const [name, keys] of Object.entries(table)) {
    out[name] = {
      name,
      keys,
      call: <T>(...args: [ArgsOf<string>] | []) => invoke<T>(name, args[0] ?? {}),
    };
  }
  return out as Commands<C>;
}

/** What the contract test reads: every declared command with its keys. */
export type CommandKeys = Readonly<Record<string, readonly string[]>>;

export function keysOf(commands: Record<string, Command<string>>): CommandKeys {
  return Object.fromEntries(Object.values(commands).map((c) => [c.name, c.keys]));
}
