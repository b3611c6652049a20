import { useEffect, useState } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { Loading } from './Loading';

/** A component whose script is loaded on first use, or ahead of it by `preload`. */
export type ArrivingComponent<P extends object> = ComponentType<P> & {
  /** Starts loading the script (once); resolves when it is in. */
  preload(): Promise<void>;
};

/**
 * A component from a script of its own. Until the script is in, `fallback`
 * ("Laden..." by default) stands in its place; once it is in, every later use
 * draws the component at once. A script that fails to load throws into the
 * nearest error boundary, and the next use tries again.
 *
 * Unlike `React.lazy` under a suspense boundary, the component comes in with
 * an ordinary state update: React holds back the content that replaces a
 * suspense fallback until 300 ms after the fallback showed, whatever the
 * script cost, and that hold made every first visit of a screen a
 * noticeable wait.
 */
export function arriving<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: ReactNode = <Loading />,
): ArrivingComponent<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const fetch = () => {
    pending ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        pending = null;
        throw error;
      },
    );
    return pending;
  };

  function Arriving(props: P) {
    const [component, setComponent] = useState<{ type: ComponentType<P> | null; error?: unknown }>(() => ({
      type: loaded,
    }));
    useEffect(() => {
      if (component.type || component.error !== undefined) return;
      let current = true;
      fetch().then(
        (type) => current && setComponent({ type }),
        (error: unknown) => current && setComponent({ type: null, error: error ?? new Error('script not loaded') }),
      );
      return () => {
        current = false;
      };
    }, [component]);
    if (component.error !== undefined) throw component.error;
    const Type = component.type;
    return Type ? <Type {...props} /> : fallback;
  }
  return Object.assign(Arriving, { preload: () => fetch().then(() => undefined) });
}

/**
 * Loads the scripts ahead of their first use, all at once in the page's next
 * turn (the browser fetches them side by side; one after another took
 * seconds on a busy machine); a failed one is left for its first use.
 * Returns the function that stops it before it began.
 */
export function preloadAll(components: readonly { preload(): Promise<void> }[]): () => void {
  const timer = setTimeout(() => {
    for (const component of components) component.preload().catch(() => {});
  }, 0);
  return () => clearTimeout(timer);
}
