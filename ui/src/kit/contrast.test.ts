// Every text colour of both themes against the backgrounds it is shown on,
// with the WCAG 2 contrast ratio computed from the colour tokens in
// src/index.css (the only place they are defined). Tints are the token at
// the alpha the kit uses (bg-warning/10, the sidebar's accent/15, …) laid
// over the page or card background.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

type Rgb = [number, number, number];
type Tokens = Record<string, Rgb>;

const CSS = readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'index.css'),
  'utf8',
);

/** The `--color-*` tokens of the block whose selector list ends in `selector`. */
function block(selector: string): Tokens {
  const match = CSS.match(new RegExp(`(?:^|[\\s,])\\${selector}\\s*\\{([^}]*)\\}`, 'm'));
  if (!match) throw new Error(`no ${selector} block in index.css`);
  const tokens: Tokens = {};
  for (const [, name, r, g, b] of match[1]!.matchAll(/--color-([\w-]+):\s*(\d+)\s+(\d+)\s+(\d+)\s*;/g)) {
    tokens[name!] = [Number(r), Number(g), Number(b)];
  }
  return tokens;
}

const light = block('.light');
// The dark theme overrides some tokens; the others come from the light one.
const dark = { ...light, ...block('.dark') };

function luminance([r, g, b]: Rgb): number {
  const channel = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** `fg` at `alpha` over `under`, as the browser composes it. */
function over(fg: Rgb, alpha: number, under: Rgb): Rgb {
  return fg.map((c, i) => c * alpha + under[i]! * (1 - alpha)) as Rgb;
}

interface Pair {
  text: string;
  /** A token, or [token, alpha] for a tint of it over `bg` and `surface` (or over `under`). */
  on: string | [string, number];
  under?: string;
}

const TEXT = ['text-primary', 'text-secondary', 'text-muted', 'accent-primary', 'success', 'warning', 'danger'];
const PAIRS: Pair[] = [
  ...TEXT.flatMap((text) => [
    { text, on: 'bg' },
    { text, on: 'surface' },
  ]),
  // Alerts, badges, the onboarding and settings notes: coloured text on its own tint.
  ...['accent-primary', 'success', 'warning', 'danger'].map((t): Pair => ({ text: t, on: [t, 0.1] })),
  // The sidebar's active item.
  { text: 'accent-primary', on: ['accent-primary', 0.15] },
  // The neutral badge.
  { text: 'text-secondary', on: ['text-muted', 0.15] },
  // The onboarding's step numbers still to come.
  { text: 'text-secondary', on: 'border' },
  // Filled buttons, step numbers and the bell's unread count (on-accent on danger).
  ...['accent-primary', 'danger', 'success', 'warning'].map((fill): Pair => ({ text: 'on-accent', on: fill })),
  // The update banner's buttons, at rest and under the mouse, on the warning bar.
  { text: 'on-accent', on: ['on-accent', 0.1], under: 'warning' },
  { text: 'on-accent', on: ['on-accent', 0.15], under: 'warning' },
];

function backgrounds(tokens: Tokens, { on, under: only }: Pair): { name: string; rgb: Rgb }[] {
  if (typeof on === 'string') return [{ name: on, rgb: tokens[on]! }];
  const [tint, alpha] = on;
  return (only ? [only] : ['bg', 'surface']).map((under) => ({
    name: `${tint}/${alpha * 100} over ${under}`,
    rgb: over(tokens[tint]!, alpha, tokens[under]!),
  }));
}

describe.each([
  ['light', light],
  ['dark', dark],
])('the %s theme', (_name, tokens) => {
  it('defines every token the pairs use', () => {
    const names = new Set(PAIRS.flatMap((p) => [p.text, typeof p.on === 'string' ? p.on : p.on[0]]));
    expect([...names].filter((n) => !tokens[n])).toEqual([]);
  });

  // 4.5:1 holds for body text; none of these pairs is kept to large text only.
  it('gives every text colour at least 4.5:1 on its backgrounds', () => {
    const failing = PAIRS.flatMap((pair) =>
      backgrounds(tokens, pair)
        .map(({ name, rgb }) => ({ pair: `${pair.text} on ${name}`, ratio: contrast(tokens[pair.text]!, rgb) }))
        .filter((r) => r.ratio < 4.5)
        .map((r) => `${r.pair}: ${r.ratio.toFixed(2)}:1`),
    );
    expect(failing).toEqual([]);
  });
});

// The pairs above hold only for text set in the tokens: a fixed white or black
// text colour on a token's fill escapes them (the bell's count was white on
// the dark theme's light red, 2.77:1).
describe('text colours on filled tokens', () => {
  const SRC = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
  const sources = (readdirSync(SRC, { recursive: true }) as string[]).filter(
    (f) => f.endsWith('.tsx') && !f.endsWith('.test.tsx'),
  );
  it('come from the tokens, never a fixed white or black', () => {
    const fixed = sources.flatMap((f) =>
      readFileSync(path.join(SRC, f), 'utf8')
        .split('\n')
        .map((line, i) => ({ where: `${f}:${i + 1}`, line }))
        .filter(({ line }) => /\bbg-(accent-primary|danger|success|warning)\b/.test(line) && /\btext-(white|black)\b/.test(line))
        .map(({ where }) => where),
    );
    expect(fixed).toEqual([]);
  });
});

describe('contrast', () => {
  it.each([
    ['black on white', [0, 0, 0], [255, 255, 255], 21],
    ['equal colours', [120, 30, 200], [120, 30, 200], 1],
    ['mid grey on white', [118, 118, 118], [255, 255, 255], 4.54],
    // The old accent blue on the dark card: the fault this table guards against.
    ['old accent on the dark card', [15, 74, 249], [26, 31, 46], 2.63],
  ] as [string, Rgb, Rgb, number][])('%s', (_n, a, b, ratio) => {
    expect(contrast(a, b)).toBeCloseTo(ratio, 2);
    expect(contrast(b, a)).toBeCloseTo(ratio, 2);
  });
});
