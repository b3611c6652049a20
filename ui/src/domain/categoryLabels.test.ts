import { describe, expect, it } from 'vitest';
import type { ExpenseCategory } from '../api/expenseCategories';
import { DEFAULT_CATEGORY_LABELS, categoryDisplayName, resolveCategoryName } from './categoryLabels';

const cat = (name: string): ExpenseCategory => ({
  id: `id-${name}`,
  company_id: 'c1',
  name,
  description: null,
  is_vat_deductible: true,
  is_active: true,
  created_at: '',
});

describe('resolveCategoryName', () => {
  it.each([
    ['a key whose label is a category', 'travel', ['Reiskosten', 'Overig'], 'Reiskosten'],
    ['a key whose label is no category', 'travel', ['Overig'], 'travel'],
    ['an exact name', 'Reiskosten', ['Reiskosten'], 'Reiskosten'],
    ['a name in other letter case', 'reiskosten', ['Reiskosten'], 'reiskosten'],
    ['a name with a trailing blank', 'Reiskosten ', ['Reiskosten'], 'Reiskosten '],
    ['a key that is itself a category name', 'office', ['office', 'Kantoorbenodigdheden'], 'office'],
    ['neither key nor name', 'Oude naam', ['Overig'], 'Oude naam'],
    ['an inherited property name', 'toString', ['Overig'], 'toString'],
    ['an empty list', 'other', [], 'other'],
  ])('%s', (_, stored, names, expected) => {
    expect(resolveCategoryName(stored, names.map(cat))).toBe(expected);
  });
});

describe('category labels', () => {
  it('holds the seven keys in order, each label the name of a seeded category', () => {
    expect(Object.entries(DEFAULT_CATEGORY_LABELS)).toEqual([
      ['office', 'Kantoorbenodigdheden'],
      ['travel', 'Reiskosten'],
      ['software', 'Software & Abonnementen'],
      ['marketing', 'Marketing & Advertenties'],
      ['equipment', 'Apparatuur'],
      ['professional_services', 'Professionele diensten'],
      ['other', 'Overig'],
    ]);
  });

  it('shows a key by its label and any other text as it stands', () => {
    expect(categoryDisplayName('professional_services')).toBe('Professionele diensten');
    expect(categoryDisplayName('Hardware')).toBe('Hardware');
    expect(categoryDisplayName('constructor')).toBe('constructor');
  });
});
