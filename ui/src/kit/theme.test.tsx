import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider, useTheme } from './theme';
import type { ThemeContextValue } from './theme';

let ctx: ThemeContextValue;
function Grab() {
  ctx = useTheme();
  return null;
}

function mountWith(stored: string | null) {
  document.documentElement.className = 'light';
  if (stored === null) localStorage.removeItem('theme');
  else localStorage.setItem('theme', stored);
  render(
    <ThemeProvider>
      <Grab />
    </ThemeProvider>,
  );
}

const rootClasses = () => [...document.documentElement.classList];

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('theme', () => {
  it.each([
    [null, 'light', 'dark'],
    ['', 'light', 'dark'],
    ['dark', 'dark', 'light'],
    ['light', 'light', 'dark'],
    // Another stored text is used as it is, and the first toggle makes it light.
    ['sepia', 'sepia', 'light'],
  ])('stored %j shows %s and toggles to %s', (stored, first, toggled) => {
    mountWith(stored);
    expect(rootClasses()).toEqual([first]);
    expect(ctx.theme).toBe(first);
    expect(localStorage.getItem('theme')).toBe(first);

    act(() => ctx.toggleTheme());
    expect(rootClasses()).toEqual([toggled]);
    expect(localStorage.getItem('theme')).toBe(toggled);
  });

  it('shows the light colours for a stored text that cannot be a class name', () => {
    mountWith('my theme');
    expect(rootClasses()).toEqual(['light']);
    act(() => ctx.toggleTheme());
    expect(rootClasses()).toEqual(['light']);
  });

  it('fails outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Grab />)).toThrow('useTheme must be used within ThemeProvider');
  });
});
