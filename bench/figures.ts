// The small figures every browser bench prints: a median, the machine's load
// as it stands, and a row of milliseconds.
import { loadavg } from 'node:os';

export const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)] ?? NaN;
export const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
export const list = (v: number[]) => v.map((t) => t.toFixed(0)).join(', ');
