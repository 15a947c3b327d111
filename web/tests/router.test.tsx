import { render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { AppRouter } from '../app/pages';
import { ContextMenuGuard } from '../foundation/contextMenuGuard';
import { windowKind } from '../foundation/router';
import { expectReleasedOnUnmount } from './releases';

describe('window routing', () => {
  it.each([
    ['', 'main', 'view-main'],
    ['?window=main', 'main', 'view-main'],
    ['?window=splash', 'splash', 'view-splash'],
    ['?window=dev', 'dev', 'view-dev'],
    ['?window=connected-indicator', 'connected-indicator', 'view-connected-indicator'],
    ['?window=Connected-Indicator', 'main', 'view-main'],
    ['?window=SPLASH', 'main', 'view-main'],
    ['?window=pairing', 'pairing', 'view-main'],
    ['?window=pairing-mgmt', 'pairing-mgmt', 'view-main'],
    ['?window=settings', 'main', 'view-main'],
    ['?window=', 'main', 'view-main'],
  ])('%j is the %s window and shows %s', (search, kind, testId) => {
    expect(windowKind(search)).toBe(kind);
    render(<AppRouter kind={windowKind(search)} />);
    expect(screen.getByTestId(testId)).toBeTruthy();
  });
});

describe('ContextMenuGuard', () => {
  function rightClick(target: Element | Node): boolean {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  const page = (
    <div>
      <p id="plain">text</p>
      <input id="field" />
      <textarea id="area" />
      <div contentEditable id="editable">
        <b id="inside-editable">x</b>
      </div>
      <section data-allow-context-menu="">
        <span id="opted-in">y</span>
      </section>
    </div>
  );

  it('blocks the menu on plain content but not where text is edited or the menu is allowed', () => {
    const { unmount } = render(
      <>
        <ContextMenuGuard />
        {page}
      </>,
    );
    const byId = (id: string) => document.getElementById(id)!;
    expect(document.documentElement.getAttribute('data-qualmor-locked')).toBe('true');
    expect(rightClick(byId('plain'))).toBe(true);
    expect(rightClick(byId('plain').firstChild!)).toBe(true);
    for (const id of ['field', 'area', 'inside-editable', 'opted-in']) expect(rightClick(byId(id)), id).toBe(false);

    unmount();
    expect(document.documentElement.hasAttribute('data-qualmor-locked')).toBe(false);
  });

  it('releases everything on unmount and works again when mounted anew', () => {
    vi.useFakeTimers();
    expectReleasedOnUnmount(() => <ContextMenuGuard />);
    vi.useRealTimers();
    render(page);
    const plain = document.getElementById('plain')!;
    expect(rightClick(plain)).toBe(false);
    expect(document.documentElement.hasAttribute('data-qualmor-locked')).toBe(false);

    render(<ContextMenuGuard />);
    expect(rightClick(plain)).toBe(true);
    expect(document.documentElement.getAttribute('data-qualmor-locked')).toBe('true');
  });
});
