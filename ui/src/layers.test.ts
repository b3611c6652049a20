// The web application's folders form layers: each imports only from the ones
// below it, so the bridge, the client, the domain rules and the kit never
// depend on a screen and the frame knows the screens only through pages.tsx.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = __dirname;

/** What a folder may import besides itself. Screen folders: the ground, each other's rules and the frame's contract. */
const GROUND: Record<string, readonly string[]> = {
  shell: [],
  api: ['shell'],
  domain: ['api'],
  kit: ['domain', 'api', 'shell'],
  frame: ['kit', 'domain', 'api', 'shell'],
};

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sources(join(dir, e.name)) : /\.tsx?$/.test(e.name) ? [join(dir, e.name)] : [],
  );
}

/** Each relative import of a file as a path below src/ (without extension). */
function importsOf(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  const found = [...text.matchAll(/(?:from|import|vi\.mock\()\s*\(?\s*'(\.{1,2}\/[^']+)'/g)].map((m) => m[1]!);
  return found.map((spec) => relative(SRC, resolve(dirname(file), spec)));
}

function violation(from: string, target: string): string | null {
  const [folder, ...rest] = from.split('/');
  if (rest.length === 0) return null; // pages.tsx, main.tsx and the tests of the assembled application
  const to = target.split('/')[0]!;
  if (to === folder) return null;
  const ground = GROUND[folder!];
  if (ground) return ground.includes(to) ? null : `${from} imports ${target}`;
  // A screen folder.
  if (to in GROUND) return to !== 'frame' || target === 'frame/screens' ? null : `${from} imports ${target}`;
  if (!target.includes('/')) return `${from} imports ${target}`; // a root file
  // Another screen folder's rule, never one of its screens: what two features
  // show alike is a widget of the kit.
  return existsSync(join(SRC, `${target}.tsx`)) ? `${from} imports the screen ${target}` : null;
}

describe('import layers', () => {
  it('no folder imports from a folder above it', () => {
    const problems = sources(SRC).flatMap((file) => {
      const from = relative(SRC, file);
      return importsOf(file)
        .map((target) => violation(from, target))
        .filter((p): p is string => p !== null);
    });
    expect(problems).toEqual([]);
  });

  it.each([
    ['frame/App.tsx', 'expenses/ExpensesPage', false],
    ['frame/App.tsx', 'pages', false],
    ['kit/Card.tsx', 'frame/frameState', false],
    ['api/expenses.ts', 'domain/format', false],
    ['domain/lineMath.ts', 'api/lines', true],
    ['domain/typedNumber.ts', 'kit/Field', false],
    ['domain/documentDates.ts', 'invoices/invoiceStanding', false],
    ['kit/lines/LineItemsEditor.tsx', 'domain/lineMath', true],
    ['reports/reportFigures.ts', 'domain/categoryLabels', true],
    ['shell/platform.ts', 'api/client', false],
    ['update/UpdateBanner.tsx', 'frame/screens', true],
    ['update/UpdateBanner.tsx', 'frame/App', false],
    ['expenses/ExpensesPage.tsx', 'pages', false],
    ['expenses/ExpenseEditor.tsx', 'businesses/address', true],
    ['businesses/BusinessDetail.tsx', 'invoices/InvoicesPage', false],
    ['invoices/InvoiceEditor.tsx', 'invoices/InvoicesPage', true],
    ['reports/reportFigures.ts', 'expenses/ExpensesPage', false],
    ['pages.tsx', 'frame/App', true],
  ])('%s → %s allowed: %s', (from, target, allowed) => {
    expect(violation(from, target) === null).toBe(allowed);
  });
});
