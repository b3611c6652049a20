import { act, cleanup, render, screen } from '@testing-library/react';
import { Component, useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { arriving, preloadAll, rehearse } from './arriving';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A script whose loading the test ends by hand. */
function script() {
  let arrive!: () => void;
  let fail!: (error: Error) => void;
  const load = vi.fn(
    () =>
      new Promise<(props: { name: string }) => ReactNode>((resolve, reject) => {
        arrive = () => resolve(({ name }) => <p>Pagina {name}</p>);
        fail = reject;
      }),
  );
  return { load, arrive: () => arrive(), fail: (error: Error) => fail(error) };
}

class Boundary extends Component<{ children: ReactNode }, { error: string | null }> {
  state = { error: null as string | null };
  static getDerivedStateFromError(error: Error) {
    return { error: error.message };
  }
  render() {
    return this.state.error ? <p>Fout: {this.state.error}</p> : this.props.children;
  }
}

describe('a component from a script of its own', () => {
  it('stands in with "Laden..." and draws the component as soon as the script is in, with no timer to wait for', async () => {
    vi.useFakeTimers();
    const { load, arrive } = script();
    const Page = arriving(load);
    render(<Page name="een" />);
    expect(screen.getByText('Laden...')).toBeTruthy();
    await act(async () => arrive());
    // No timer ran: the content does not wait for a hold behind the fallback.
    expect(screen.getByText('Pagina een')).toBeTruthy();
    expect(screen.queryByText('Laden...')).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('once preloaded, draws at once on its first use and loads the script only once', async () => {
    const { load, arrive } = script();
    const Page = arriving(load);
    const preloaded = Page.preload();
    void Page.preload();
    arrive();
    await preloaded;
    render(<Page name="twee" />);
    expect(screen.getByText('Pagina twee')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('keeps the state of what it draws when its parent draws again', async () => {
    const { load, arrive } = script();
    const Counter = arriving(async () => {
      await load();
      return function Counter() {
        const [n, setN] = useState(0);
        return <button onClick={() => setN(n + 1)}>{n}</button>;
      };
    });
    const { rerender } = render(<Counter key="k" />);
    await act(async () => arrive());
    await act(async () => (await screen.findByRole('button')).click());
    rerender(<Counter key="k" />);
    expect(screen.getByRole('button').textContent).toBe('1');
  });

  it('throws a failed load into the error boundary and tries again on its next use', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = script();
    let attempt = 0;
    const second = script();
    const Page = arriving(() => (++attempt === 1 ? first.load() : second.load()));
    const { unmount } = render(
      <Boundary>
        <Page name="drie" />
      </Boundary>,
    );
    await act(async () => first.fail(new Error('script niet geladen')));
    expect(screen.getByText('Fout: script niet geladen')).toBeTruthy();
    unmount();

    render(<Page name="drie" />);
    expect(screen.getByText('Laden...')).toBeTruthy();
    await act(async () => second.arrive());
    expect(screen.getByText('Pagina drie')).toBeTruthy();
  });
});

describe('loading scripts ahead', () => {
  it('loads every one in the next turn, a failed one left for its first use, and not at all when stopped first', async () => {
    vi.useFakeTimers();
    const loaded: string[] = [];
    const entry = (name: string, fails = false) => ({
      preload: vi.fn(async () => {
        loaded.push(name);
        if (fails) throw new Error(name);
      }),
    });
    const all = [entry('a'), entry('b', true), entry('c')];
    preloadAll(all);
    // Nothing in the turn that started it.
    expect(loaded).toEqual([]);
    await vi.runOnlyPendingTimersAsync();
    expect(loaded).toEqual(['a', 'b', 'c']);

    const later = entry('d');
    preloadAll([later])();
    await vi.runOnlyPendingTimersAsync();
    expect(later.preload).not.toHaveBeenCalled();
  });
});

describe('a rehearsal', () => {
  /** A screen that notes its renders and its effects (which would ask the core). */
  function screenOf(log: string[], name: string) {
    return function Screen() {
      log.push(`render ${name}`);
      useEffect(() => {
        log.push(`effect ${name}`);
      }, []);
      return <h1>{name}</h1>;
    };
  }
  const settled = () => act(() => new Promise<void>((done) => setTimeout(done, 50)));

  it('runs the code of every screen once, none of their effects, outside the page, and then drops it', async () => {
    const log: string[] = [];
    const A = screenOf(log, 'a');
    const B = screenOf(log, 'b');
    const Broken = () => {
      throw new Error('kapot');
    };
    const errors = vi.spyOn(console, 'error');
    rehearse(
      <>
        <A />
        <B />
      </>,
    );
    await settled();
    expect(log.filter((l) => l.startsWith('render')).sort()).toEqual(['render a', 'render b']);
    expect(log.filter((l) => l.startsWith('effect'))).toEqual([]);
    expect(document.body.textContent).toBe('');
    // One that fails stays in it.
    rehearse(<Broken />);
    await settled();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it('then draws what a first click runs with its effects, clicks it once and takes it apart, outside the page', async () => {
    const log: string[] = [];
    const A = screenOf(log, 'a');
    function Clicked() {
      const [clicks, setClicks] = useState(0);
      log.push(`render clicked ${clicks}`);
      useEffect(() => {
        log.push('mounted');
        return () => {
          log.push('taken apart');
        };
      }, []);
      return <button type="button" data-rehearsal-click onClick={() => setClicks((n) => n + 1)} />;
    }
    rehearse(<A />, <Clicked />);
    // Each stage waits for a task or two after the one before.
    for (let turn = 0; turn < 10 && !log.includes('taken apart'); turn++) await settled();
    // The hidden screen first, without its effects; then the acted part, clicked once, then unmounted.
    expect(log).toEqual(['render a', 'render clicked 0', 'mounted', 'render clicked 1', 'taken apart']);
    expect(document.body.textContent).toBe('');
    expect(document.querySelector('[data-rehearsal-click]')).toBeNull();
  });

  it('draws nothing of what a first click runs once stopped before the screens are drawn', async () => {
    const log: string[] = [];
    const A = screenOf(log, 'a');
    const B = screenOf(log, 'b');
    const stop = rehearse(<A />, <B />);
    stop();
    await settled();
    expect(log.filter((l) => l.endsWith(' b'))).toEqual([]);
  });

  it('comes once the scripts are in, and not when stopped before', async () => {
    const log: string[] = [];
    const A = screenOf(log, 'a');
    let arrive!: () => void;
    const slow = { preload: () => new Promise<void>((done) => (arrive = done)) };
    preloadAll([slow], () => <A />);
    await settled();
    expect(log).toEqual([]);
    await act(async () => arrive());
    await settled();
    expect(log).toEqual(['render a']);

    const stopped: string[] = [];
    const B = screenOf(stopped, 'b');
    const stop = preloadAll([slow], () => <B />);
    await settled();
    stop();
    await settled();
    expect(stopped).toEqual([]);
  });
});
