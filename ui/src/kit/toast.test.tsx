import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider, useToast } from './toast';
import type { ShowToast, ToastOptions } from './toast';

let show: ShowToast;
function Grab() {
  show = useToast();
  return null;
}

function mount() {
  render(
    <ToastProvider>
      <Grab />
    </ToastProvider>,
  );
}

const toast = (options: ToastOptions) => act(() => show(options));
const shown = () => document.querySelectorAll('[data-toast-id]');
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  mount();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('toast timer', () => {
  it.each([
    ['no actions', { message: 'Opgeslagen' }, 6_000],
    ['an action', { message: 'Verwijderd', actions: [{ label: 'Ongedaan maken', onClick: () => {} }] }, 10_000],
    ['durationMs', { message: 'Kort', durationMs: 2_000 }, 2_000],
    ['durationMs and an action', { message: 'x', durationMs: 3_000, actions: [{ label: 'a', onClick: () => {} }] }, 3_000],
  ] as [string, ToastOptions, number][])('with %s stays %i ms', (_, options, ms) => {
    toast(options);
    advance(ms - 1);
    expect(shown()).toHaveLength(1);
    advance(1);
    expect(shown()).toHaveLength(0);
  });

  it('pauses while hovered and then counts the whole duration again', () => {
    toast({ message: 'Verwijderd', actions: [{ label: 'Ongedaan maken', onClick: () => {} }] });
    const el = shown()[0]!;
    advance(9_000);
    fireEvent.mouseEnter(el);
    advance(20_000);
    expect(shown()).toHaveLength(1);
    fireEvent.mouseLeave(el);
    advance(9_999);
    expect(shown()).toHaveLength(1);
    advance(1);
    expect(shown()).toHaveLength(0);
  });

  it('pauses while an action runs', async () => {
    let finish!: (v: unknown) => void;
    toast({
      message: 'Bezig',
      durationMs: 1_000,
      actions: [{ label: 'Opnieuw', onClick: () => new Promise((r) => (finish = r)) }],
    });
    fireEvent.click(screen.getByText('Opnieuw'));
    expect(screen.getByText('Opnieuw')).toHaveProperty('disabled', true);
    advance(5_000);
    expect(shown()).toHaveLength(1);
    await act(async () => finish(false));
    expect(screen.getByText('Opnieuw')).toHaveProperty('disabled', false);
    advance(999);
    expect(shown()).toHaveLength(1);
    advance(1);
    expect(shown()).toHaveLength(0);
  });
});

describe('toast actions and dismissal', () => {
  it.each([
    ['false keeps the toast', false, 1],
    ['nothing dismisses it', undefined, 0],
    ['true dismisses it', true, 0],
  ])('an action returning %s', async (_, result, left) => {
    const onClick = vi.fn(async () => result);
    toast({ message: 'Vraag', actions: [{ label: 'Doe het', onClick }] });
    await act(async () => {
      fireEvent.click(screen.getByText('Doe het'));
    });
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(shown()).toHaveLength(left);
  });

  it('closes at once with the close button', () => {
    toast({ message: 'Weg ermee' });
    fireEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(shown()).toHaveLength(0);
  });

  it('stacks toasts oldest first with ids from 1, and gives errors the alert role', () => {
    toast({ message: 'Eerste' });
    toast({ message: 'Tweede', variant: 'error' });
    const ids = [...shown()].map((e) => e.getAttribute('data-toast-id'));
    expect(ids).toEqual(['1', '2']);
    expect(shown()[0]!.getAttribute('role')).toBe('status');
    expect(shown()[1]!.getAttribute('role')).toBe('alert');
    expect(shown()[1]!.textContent).toContain('Tweede');
  });
});

describe('useToast', () => {
  it('fails outside its provider', () => {
    cleanup();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow('useToast must be used within a ToastProvider');
  });
});
