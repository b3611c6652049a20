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
 * all are in, `rehearsal` (when given) is drawn once where no one sees it,
 * and then `acted` (see `rehearse`). Returns the function that stops all.
 */
export function preloadAll(
  components: readonly { preload(): Promise<void> }[],
  rehearsal?: () => ReactNode,
  acted?: () => ReactNode,
): () => void {
  let stopped = false;
  let drop = () => {};
  const timer = setTimeout(() => {
    const loads = components.map((component) => component.preload().catch(() => {}));
    if (!rehearsal) return;
    void Promise.all(loads).then(() => {
      if (!stopped) drop = rehearse(rehearsal(), acted?.());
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
 *
 * Then `acted` (when given), in a root of its own outside the page too, is
 * drawn with its effects, each of its elements marked `data-rehearsal-click`
 * is clicked once, and it is taken apart again: what the first click on the
 * page runs besides the new screen (React's way from a click to a new state)
 * then does not run for the first time in it either. It must ask the core for
 * nothing.
 *
 * Whatever goes wrong in either stays in it. Returns the function that drops
 * both, drawn or not.
 */
export function rehearse(tree: ReactNode, acted?: ReactNode): () => void {
  let stopped = false;
  let dropActed = () => {};
  const dropTree = stage(
    (marker) => (
      <Activity mode="hidden">
        <ThemeProvider>
          <ToastProvider>
            {tree}
            {marker}
          </ToastProvider>
        </ThemeProvider>
      </Activity>
    ),
    false,
    (container) => {
      layOutOnce(container);
      if (acted === undefined || stopped) return;
      dropActed = stage(
        (marker) => (
          <>
            {acted}
            {marker}
          </>
        ),
        true,
        clickOnce,
      );
    },
  );
  return () => {
    stopped = true;
    dropTree();
    dropActed();
  };
}

/** Clicks every element of a rehearsal marked for it. */
function clickOnce(container: HTMLElement): void {
  for (const target of container.querySelectorAll<HTMLElement>('[data-rehearsal-click]')) target.click();
}

/**
 * One part of a rehearsal, in a root of its own whose container is no part
 * of the page: `tree` draws what it is given with a marker as its last
 * element. Once the marker is drawn (with `effects`, once its effect ran:
 * after the effects of all before it), `drawn` is given the container, and
 * the root is unmounted a task later, after what `drawn` set going.
 * Unfinished after REHEARSAL_MS, it is dropped. Returns the function that
 * drops it.
 */
function stage(
  tree: (marker: ReactNode) => ReactNode,
  effects: boolean,
  drawn: (container: HTMLElement) => void,
): () => void {
  const quiet = () => {};
  const container = document.createElement('div');
  const root = createRoot(container, {
    onUncaughtError: quiet,
    onCaughtError: quiet,
    onRecoverableError: quiet,
  });
  let dropped = false;
  const drop = (done = false) => {
    if (dropped) return;
    dropped = true;
    clearTimeout(limit);
    // Never while React renders the tree: the end of its render asks this.
    setTimeout(() => {
      if (done) drawn(container);
      // After the updates `drawn` set going, which React draws in this task's microtasks.
      setTimeout(() => root.unmount(), 0);
    }, 0);
  };
  const limit = setTimeout(drop, REHEARSAL_MS);
  const onDrawn = () => drop(true);
  root.render(tree(effects ? <Mounted onMounted={onDrawn} /> : <Rehearsed onDrawn={onDrawn} />));
  return () => drop();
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

/** The last of a rehearsal drawn with its effects: mounted, it says so. */
function Mounted({ onMounted }: { onMounted: () => void }) {
  useEffect(() => onMounted(), [onMounted]);
  return null;
}
