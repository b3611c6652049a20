import { describe, expect, it } from 'vitest';
import { countOf } from './counts';

describe('countOf', () => {
  const relatie = { one: 'relatie', many: 'relaties' };
  it.each([
    [0, '0 relaties'],
    [1, '1 relatie'],
    [2, '2 relaties'],
    [11, '11 relaties'],
    [21, '21 relaties'],
  ])('%i → %s', (n, text) => {
    expect(countOf(n, relatie)).toBe(text);
  });
});
