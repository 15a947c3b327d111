import { pageStorage } from './preferences';
import { Listeners } from './useStore';

export type Theme = 'light' | 'dark';

// Local storage is the one place every window of the program shares, and
// writing it tells the other windows through their `storage` event.
export const THEME_KEY = 'qualmor.theme';
export const DARK_QUERY = '(prefers-color-scheme: dark)';

const isTheme = (value: unknown): value is Theme => value === 'light' || value === 'dark';

function readChoice(storage: Storage | null): Theme | null {
  try {
    const value = storage?.getItem(THEME_KEY);
    return isTheme(value) ? value : null;
  } catch {
    return null;
  }
}

function systemMedia(): MediaQueryList | null {
  try {
    return window.matchMedia(DARK_QUERY);
  } catch {
    return null;
  }
}

// The theme of every window: the desktop's preference (WebKitGTK answers
// `prefers-color-scheme` from GTK's dark preference), unless the main
// window's toggle chose otherwise during this run.
export class ThemeStore extends Listeners {
  #choice: Theme | null;
  #systemDark: boolean;

  constructor(
    private readonly storage: Storage | null = pageStorage(),
    private readonly media: MediaQueryList | null = systemMedia(),
  ) {
    super();
    this.#choice = readChoice(storage);
    this.#systemDark = media?.matches ?? false;
  }

  getSnapshot = (): Theme => this.#choice ?? (this.#systemDark ? 'dark' : 'light');

  // The other theme, for every window, until the program ends.
  toggle(): void {
    this.#store(this.getSnapshot() === 'dark' ? 'light' : 'dark');
  }

  // A choice is kept for one run only: the next run starts from the
  // desktop's preference again.
  forgetChoice(): void {
    this.#store(null);
  }

  // Follows the desktop's preference and the choices made in other windows.
  follow(target: Window): () => void {
    const onStorage = (event: StorageEvent) => {
      // A null key means the whole storage was cleared.
      if (event.key === THEME_KEY || event.key === null) this.#update(readChoice(this.storage), this.#systemDark);
    };
    const onSystem = (event: MediaQueryListEvent) => this.#update(this.#choice, event.matches);
    target.addEventListener('storage', onStorage);
    this.media?.addEventListener('change', onSystem);
    return () => {
      target.removeEventListener('storage', onStorage);
      this.media?.removeEventListener('change', onSystem);
    };
  }

  #store(choice: Theme | null): void {
    try {
      if (choice) this.storage?.setItem(THEME_KEY, choice);
      else this.storage?.removeItem(THEME_KEY);
    } catch {
      // Storage full or disabled: the choice still holds for this window.
    }
    this.#update(choice, this.#systemDark);
  }

  #update(choice: Theme | null, systemDark: boolean): void {
    const before = this.getSnapshot();
    this.#choice = choice;
    this.#systemDark = systemDark;
    if (this.getSnapshot() !== before) this.notify();
  }
}

// One store per page, read when the page's script is evaluated.
export const theme = new ThemeStore();

// Keeps the page's `dark` class on the document element in step with the
// store. The main window starts the run, so it forgets the last run's choice.
export function startThemeSync({ newRun }: { newRun: boolean }, store: ThemeStore = theme, page: Window = window): () => void {
  if (newRun) store.forgetChoice();
  const root = page.document.documentElement;
  const apply = () => void root.classList.toggle('dark', store.getSnapshot() === 'dark');
  apply();
  const stops = [store.subscribe(apply), store.follow(page)];
  return () => stops.forEach((stop) => stop());
}
