import { Activity, useEffect, useState } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { Loading } from './Loading';
import { ThemeProvider } from './theme';
import { ToastProvider } from './toast';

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
 * seconds on a busy machine); a failed one is left for its first use. Once
 * all are in, `rehearsal` (when given) is drawn once where no one sees it
 * (see `rehearse`). Returns the function that stops both.
 */
export function preloadAll(
  components: readonly { preload(): Promise<void> }[],
  rehearsal?: () => ReactNode,
): () => void {
  let stopped = false;
  let drop = () => {};
  const timer = setTimeout(() => {
    const loads = components.map((component) => component.preload().catch(() => {}));
    if (!rehearsal) return;
    void Promise.all(loads).then(() => {
      if (!stopped) drop = rehearse(rehearsal());
    });
  }, 0);
  return () => {
    stopped = true;
    clearTimeout(timer);
    drop();
  };
}

/** The longest a rehearsal may take before it is dropped unfinished. */
const REHEARSAL_MS = 5000;

/**
 * Draws `tree` once in a root of its own that is no part of the page, as a
 * hidden activity: React renders it when nothing else waits, runs none of
 * its effects (so it asks the core for nothing) and the page never shows it;
 * once drawn it is dropped. A window's web process compiles each function
 * the first time it runs and keeps nothing across starts, so without this
 * the first visit of a screen ran all of its code for the first time.
 * Whatever goes wrong in it stays in it. Returns the function that drops it.
 */
export function rehearse(tree: ReactNode): () => void {
  const quiet = () => {};
  const container = document.createElement('div');
  const root = createRoot(container, {
    onUncaughtError: quiet,
    onCaughtError: quiet,
    onRecoverableError: quiet,
  });
  let dropped = false;
  const drop = (drawn = false) => {
    if (dropped) return;
    dropped = true;
    clearTimeout(limit);
    // Never while React renders the tree: the end of its render asks this.
    setTimeout(() => {
      if (drawn) layOutOnce(container);
      root.unmount();
    }, 0);
  };
  const limit = setTimeout(drop, REHEARSAL_MS);
  root.render(
    <Activity mode="hidden">
      <ThemeProvider>
        <ToastProvider>
          {tree}
          <Rehearsed onDrawn={() => drop(true)} />
        </ToastProvider>
      </ThemeProvider>
    </Activity>,
  );
  return drop;
}

/**
 * Lays out a copy of what a rehearsal drew, once, in a part of the page that
 * no one sees and that is gone again before this task ends (so no frame ever
 * shows it): the view works out its styles and loads its fonts then, rather
 * than at the first visit.
 */
function layOutOnce(drawn: HTMLElement): void {
  const stage = document.createElement('div');
  stage.setAttribute('aria-hidden', 'true');
  stage.inert = true;
  stage.style.cssText = 'position:fixed;left:-30000px;top:0;width:1280px;visibility:hidden;pointer-events:none';
  for (const node of Array.from(drawn.childNodes)) {
    const copy = node.cloneNode(true);
    // A hidden activity hides its top elements; the copy is laid out.
    if (copy instanceof HTMLElement) copy.style.removeProperty('display');
    stage.appendChild(copy);
  }
  document.body.appendChild(stage);
  void stage.offsetHeight;
  stage.remove();
}

/** The last of a rehearsal: drawn, it says so. */
function Rehearsed({ onDrawn }: { onDrawn: () => void }) {
  onDrawn();
  return null;
}
