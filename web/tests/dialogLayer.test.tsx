import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { FlyoutShell } from '../views/flyoutShell';
import { ModalDialog } from '../views/modalDialog';
import { expectReleasedOnUnmount } from './releases';

const escape = () => fireEvent.keyDown(window, { key: 'Escape' });

function Dialogs({ modal, flyout, onClose }: { modal: boolean; flyout: boolean; onClose: (which: string) => void }) {
  return (
    <>
      <FlyoutShell open={flyout} onClose={() => onClose('flyout')} ariaLabel="Settings">
        <p>settings</p>
      </FlyoutShell>
      <ModalDialog open={modal} onClose={() => onClose('modal')}>
        <p>pairing</p>
      </ModalDialog>
    </>
  );
}

describe('stacked dialogs', () => {
  it.each([
    ['the modal, then the flyout', ['modal', 'flyout']],
    ['the flyout, then the modal', ['flyout', 'modal']],
  ])('opened as %s: each Escape closes the topmost only', (_, order) => {
    const open = { modal: false, flyout: false };
    const closed: string[] = [];
    const view = render(<Dialogs {...open} onClose={() => {}} />);
    const show = () =>
      view.rerender(
        <Dialogs
          {...open}
          onClose={(which) => {
            closed.push(which);
            open[which as keyof typeof open] = false;
          }}
        />,
      );
    for (const which of order) {
      open[which as keyof typeof open] = true;
      show();
    }
    const layer = (text: string) => screen.getByText(text).closest('.fixed') as HTMLElement;
    const [lower, upper] = order.map((which) => layer(which === 'modal' ? 'pairing' : 'settings'));
    expect(Number(upper.style.zIndex)).toBeGreaterThan(Number(lower.style.zIndex));

    escape();
    expect(closed).toEqual([order[1]]);
    show();
    escape();
    expect(closed).toEqual([order[1], order[0]]);
    show();
    escape();
    expect(closed).toHaveLength(2);
  });

  it('gives back its key listener', () => {
    vi.useFakeTimers();
    expectReleasedOnUnmount(() => <Dialogs modal flyout onClose={() => {}} />);
  });
});

describe('the modal', () => {
  it('words its close button in the language of the moment', async () => {
    render(
      <ModalDialog open onClose={() => {}}>
        <p>pairing</p>
      </ModalDialog>,
    );
    expect(screen.getByRole('button', { name: 'Close' }).title).toBe('Close');
    await act(() => changeLanguage('de'));
    expect(screen.getByRole('button', { name: 'Schliessen' }).title).toBe('Schliessen');
  });

  it('closes on a press on the backdrop, not on one in the panel', () => {
    const onClose = vi.fn();
    render(
      <ModalDialog open onClose={onClose}>
        <p>pairing</p>
      </ModalDialog>,
    );
    fireEvent.mouseDown(screen.getByText('pairing'));
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
