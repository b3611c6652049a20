// For tests: the page's timers on a fake clock that only the test moves, or
// Testing Library's waitFor (a step of its interval per check). What a timer
// holds back then comes when the test says, never because the machine was
// slow between two of its lines.
import { vi } from 'vitest';

type Faked = 'setTimeout' | 'clearTimeout' | 'requestAnimationFrame' | 'cancelAnimationFrame';

/** Fakes `timers` until restoreClock(); Date, setInterval and the rest stay real. */
export function fakeClock(timers: Faked[] = ['setTimeout', 'clearTimeout']): void {
  vi.useFakeTimers({ toFake: timers });
  // Testing Library moves a fake clock through the global `jest`.
  vi.stubGlobal('jest', { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) });
}

export function restoreClock(): void {
  vi.useRealTimers();
  vi.unstubAllGlobals();
}
