import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';

afterEach(cleanup);

function open() {
  render(
    <>
      <button type="button">Achter de dialoog</button>
      <Modal title="Omzetten naar factuur" onClose={vi.fn()}>
        <input aria-label="Datum" />
        <button type="button" disabled>
          Uit
        </button>
        <button type="button">Omzetten</button>
      </Modal>
    </>,
  );
}

describe('Modal keeps the keyboard focus inside', () => {
  it.each([
    ['Tab from the last control', 'Omzetten', false, 'Sluiten'],
    ['Shift+Tab from the first control', 'Sluiten', true, 'Omzetten'],
    ['Tab from the page behind', 'Achter de dialoog', false, 'Sluiten'],
  ])('%s', (_, from, shiftKey, to) => {
    open();
    screen.getByRole('button', { name: from }).focus();
    fireEvent.keyDown(document, { key: 'Tab', shiftKey });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: to }));
  });

  it('leaves Tab between two inner controls to the browser', () => {
    open();
    screen.getByLabelText('Datum').focus();
    const event = fireEvent.keyDown(document, { key: 'Tab' });
    expect(event).toBe(true); // not prevented
  });
});
