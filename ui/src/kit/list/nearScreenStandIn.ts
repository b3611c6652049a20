// For tests: a stand-in for the browser's view of what is on screen, in
// which the test says which parts of a long list come near it.
import { act } from '@testing-library/react';
import { vi } from 'vitest';

export interface NearScreenStandIn {
  /** The parts that wait to come near the screen. */
  watched: Map<Element, IntersectionObserverCallback>;
  /** Brings `part` near the screen. */
  comeNear: (part: Element) => void;
  /** Puts the browser's own (none, in tests) back. */
  restore: () => void;
}

export function standInForNearScreen(): NearScreenStandIn {
  const watched = new Map<Element, IntersectionObserverCallback>();
  class NearScreen {
    constructor(private readonly callback: IntersectionObserverCallback) {}
    observe(el: Element) {
      watched.set(el, this.callback);
    }
    disconnect() {
      for (const [el, cb] of watched) if (cb === this.callback) watched.delete(el);
    }
  }
  vi.stubGlobal('IntersectionObserver', NearScreen);
  return {
    watched,
    comeNear: (part) =>
      act(() => watched.get(part)!([{ isIntersecting: true, target: part } as IntersectionObserverEntry], {} as never)),
    restore: () => vi.unstubAllGlobals(),
  };
}
