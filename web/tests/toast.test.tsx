import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';
import { ToastContainer } from '../main/toastContainer';
import { ToastStore, toastStore } from '../foundation/toastStore';
import { expectReleasedOnUnmount } from './releases';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  toastStore.clear();
});

describe('ToastStore', () => {
  it.each([
    ['success', 5000],
    ['error', 10000],
    ['warning', 7000],
    ['info', 5000],
  ] as const)('removes a %s toast after %i ms by default', (type, duration) => {
    const store = new ToastStore();
    const id = store[type]('saved');
    expect(store.getSnapshot()[0]).toMatchObject({ id, type, message: 'saved', duration });
    vi.advanceTimersByTime(duration - 1);
    expect(store.getSnapshot()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.getSnapshot()).toHaveLength(0);
  });

  it('numbers toasts for the life of the page and keeps at most five', () => {
    const store = new ToastStore();
    const ids = [1, 2, 3, 4, 5, 6].map((n) => store.info(`m${n}`, undefined, 1000 * n));
    expect(ids).toEqual(['toast-1', 'toast-2', 'toast-3', 'toast-4', 'toast-5', 'toast-6']);
    expect(store.getSnapshot().map((toast) => toast.id)).toEqual(ids.slice(1));
    // The pushed-out toast's timer is gone: nothing happens at its time.
    const listener = vi.fn();
    store.subscribe(listener);
    vi.advanceTimersByTime(1000);
    expect(listener).not.toHaveBeenCalled();
    store.clear();
    expect(store.info('again')).toBe('toast-7');
  });

  it('keeps a toast without a positive duration until it is dismissed', () => {
    const store = new ToastStore();
    const id = store.warning('stays', 'Title', 0);
    store.error('also stays', undefined, -5);
    vi.advanceTimersByTime(3_600_000);
    expect(store.getSnapshot()).toHaveLength(2);
    store.remove(id);
    expect(store.getSnapshot().map((toast) => toast.message)).toEqual(['also stays']);
  });

  it('notifies only on real changes', () => {
    const store = new ToastStore();
    const listener = vi.fn();
    const stop = store.subscribe(listener);
    const id = store.success('done');
    store.remove(id);
    store.remove(id);
    store.remove('toast-99');
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    store.success('unheard');
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('is the page store reachable as window.__qualmorToast', () => {
    expect(window.__qualmorToast).toBe(toastStore);
  });
});

describe('ToastContainer', () => {
  it('gives back what it took when unmounted', () => {
    expectReleasedOnUnmount(() => <ToastContainer />);
  });

  it('draws the page store as status regions with their type, id and close button', async () => {
    await changeLanguage('de');
    render(<ToastContainer />);
    expect(screen.getByTestId('toast-container').children).toHaveLength(0);

    let errorId = '';
    act(() => {
      toastStore.info('Steuerung wurde übernommen');
      errorId = toastStore.error('Kaputt', 'Fehler');
    });
    const toasts = screen.getAllByRole('status');
    expect(toasts.map((toast) => [toast.dataset.toastType, toast.getAttribute('aria-live')])).toEqual([
      ['info', 'polite'],
      ['error', 'assertive'],
    ]);
    expect(toasts[1].dataset.toastId).toBe(errorId);
    expect(toasts[1].textContent).toBe('FehlerKaputt');

    const close = screen.getAllByRole('button', { name: 'Schliessen' });
    act(() => {
      fireEvent.click(close[1]);
    });
    expect(screen.getAllByRole('status')).toHaveLength(1);

    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(screen.queryAllByRole('status')).toHaveLength(0);
    await changeLanguage('en');
  });
});
