// The page's own "Laden..." (in index.html, shown before the scripts run)
// is the one the frame draws first, so the window does not change when the
// scripts take over.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Loading } from './Loading';

describe('the loading text before the scripts run', () => {
  it('is what the frame draws over the window while it starts', () => {
    const page = new DOMParser().parseFromString(readFileSync(resolve(__dirname, '../../index.html'), 'utf8'), 'text/html');
    const { container } = render(<Loading place="window" />);
    expect(page.getElementById('root')?.innerHTML.trim()).toBe(container.innerHTML);
  });
});
