import { afterEach, describe, expect, it } from 'vitest';
import { startThemeSync, THEME_KEY, ThemeStore } from '../foundation/theme';

// The desktop's preference as WebKit reports it, switchable by the test.
function desktop(dark: boolean) {
  const media = Object.assign(new EventTarget(), { matches: dark }) as unknown as MediaQueryList;
  const set = (value: boolean) => {
    Object.assign(media, { matches: value });
    media.dispatchEvent(Object.assign(new Event('change'), { matches: value }));
  };
  return { media, set };
}

// What another window's write looks like to this one.
const storageEvent = (key: string | null) => window.dispatchEvent(new StorageEvent('storage', { key }));

afterEach(() => {
  localStorage.clear();
  document.documentElement.classList.remove('dark');
});

describe('theme', () => {
  it.each([
    [false, null, 'light'],
    [true, null, 'dark'],
    [true, 'light', 'light'],
    [false, 'dark', 'dark'],
    [true, 'blue', 'dark'],
  ])('starts from the desktop (dark %s) unless this run chose (%s): %s', (dark, stored, expected) => {
    if (stored) localStorage.setItem(THEME_KEY, stored);
    expect(new ThemeStore(localStorage, desktop(dark).media).getSnapshot()).toBe(expected);
  });

  it('carries the toggle to the other windows and forgets it when a new run starts', () => {
    const system = desktop(false);
    const main = new ThemeStore(localStorage, system.media);
    const indicator = new ThemeStore(localStorage, system.media);
    const stop = startThemeSync({ newRun: false }, indicator);
    const root = document.documentElement;

    main.toggle();
    expect(root.classList.contains('dark')).toBe(false);
    storageEvent(THEME_KEY);
    expect(indicator.getSnapshot()).toBe('dark');
    expect(root.classList.contains('dark')).toBe(true);

    // The next run's main window clears what this run chose.
    const stopNext = startThemeSync({ newRun: true }, new ThemeStore(localStorage, system.media));
    expect(localStorage.getItem(THEME_KEY)).toBeNull();
    storageEvent(THEME_KEY);
    expect(indicator.getSnapshot()).toBe('light');

    stopNext();
    stop();
    main.toggle();
    storageEvent(THEME_KEY);
    expect(root.classList.contains('dark')).toBe(false);
  });

  it('follows the desktop while nothing was chosen, and the choice after that', () => {
    const system = desktop(false);
    const store = new ThemeStore(localStorage, system.media);
    const stop = store.follow(window);
    const seen: string[] = [];
    store.subscribe(() => seen.push(store.getSnapshot()));
    system.set(true);
    store.toggle();
    system.set(false);
    system.set(true);
    expect(seen).toEqual(['dark', 'light']);
    stop();
  });

  it('keeps a choice for its own window when storage refuses it', () => {
    const refusing = { getItem: () => null, setItem: () => { throw new Error('full'); } } as unknown as Storage;
    const store = new ThemeStore(refusing, null);
    store.toggle();
    expect(store.getSnapshot()).toBe('dark');
  });
});
