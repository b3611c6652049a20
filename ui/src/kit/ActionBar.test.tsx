import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ActionBar } from './ActionBar';
import type { ActionBarAction } from './ActionBar';

afterEach(cleanup);

const act = (over: Partial<ActionBarAction> & { id: string }): ActionBarAction => ({
  label: over.id,
  onClick: () => {},
  ...over,
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('ActionBar', () => {
  it('shows a loading action with its loading text and holds every other action while busy', () => {
    const onBack = vi.fn();
    render(
      <ActionBar
        busy
        onBack={onBack}
        actions={[
          act({ id: 'save', label: 'Opslaan', primary: true, loading: true, loadingLabel: 'Opslaan...' }),
          act({ id: 'pdf', label: 'PDF' }),
          act({ id: 'send', label: 'Versturen', loading: true }),
          act({ id: 'delete', label: 'Verwijderen', variant: 'danger', align: 'right' }),
        ]}
      />,
    );
    expect(button('Opslaan').textContent).toBe('Opslaan...');
    expect(button('Versturen').textContent).toBe('...');
    for (const name of ['Opslaan', 'PDF', 'Versturen', 'Verwijderen']) {
      expect(button(name).disabled).toBe(true);
    }
    expect(button('Terug').disabled).toBe(false);
    fireEvent.click(button('Terug'));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['disabled with a reason', { disabled: true, disabledReason: 'Eerst opslaan', tooltip: 'Tip' }, 'Eerst opslaan'],
    ['disabled with a tooltip only', { disabled: true, tooltip: 'Tip' }, 'Tip'],
    ['disabled without either', { disabled: true }, 'Actie'],
    ['enabled with a reason and a tooltip', { disabledReason: 'Eerst opslaan', tooltip: 'Tip' }, 'Tip'],
    ['enabled without a tooltip', { disabledReason: 'Eerst opslaan' }, 'Actie'],
    // Busy or loading disable the button but do not make its own reason the tooltip.
    ['loading with a reason', { loading: true, disabledReason: 'Eerst opslaan' }, 'Actie'],
  ] as [string, Partial<ActionBarAction>, string][])('tooltip when %s', (_, over, tooltip) => {
    render(<ActionBar actions={[act({ id: 'x', label: 'Actie', ...over })]} />);
    expect(button('Actie').title).toBe(tooltip);
  });

  it('puts right-aligned actions after the others, each group in its order, and styles them', () => {
    render(
      <ActionBar
        actions={[
          act({ id: 'a', label: 'A', align: 'right' }),
          act({ id: 'b', label: 'B', primary: true }),
          act({ id: 'c', label: 'C', align: 'right', variant: 'success' }),
          act({ id: 'd', label: 'D' }),
        ]}
      />,
    );
    const order = screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'));
    expect(order).toEqual(['B', 'D', 'A', 'C']);
    expect(screen.queryByRole('button', { name: 'Terug' })).toBeNull();
    expect(button('B').className).toContain('btn-primary');
    expect(button('C').className).toContain('text-success');
  });
});
