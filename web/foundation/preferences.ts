import { isLanguage, type Language } from './languages';
import { Listeners } from './useStore';

// An absent `locale` means "follow the system": it is detected at each start.
export interface Preferences {
  locale?: Language;
}

export const PREFERENCES_KEY = 'qualmor.locale';

// Local storage can be missing or throw on access (disabled storage, private
// contexts); the preference then simply lives in memory for this page.
export function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Only a supported code survives loading; anything else stored beside it or
// instead of it falls back to the system default.
export function parsePreferences(text: string | null): Preferences {
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    const locale = (parsed as { locale?: unknown } | null)?.locale;
    return isLanguage(locale) ? { locale } : {};
  } catch {
    return {};
  }
}

export class PreferenceStore extends Listeners {
  #record: Preferences;

  constructor(private readonly storage: Storage | null = pageStorage()) {
    super();
    let text: string | null = null;
    try {
      text = storage?.getItem(PREFERENCES_KEY) ?? null;
    } catch {
      // Unreadable storage is the same as nothing stored.
    }
    this.#record = parsePreferences(text);
  }

  get(): Preferences {
    return this.#record;
  }

  getSnapshot = (): Preferences => this.#record;

  set(partial: Partial<Preferences>): Preferences {
    const merged: Preferences = { ...this.#record, ...partial };
    // `{ locale: undefined }` means "system default": the member is dropped,
    // so the stored text is "{}".
    if (merged.locale === undefined) delete merged.locale;
    this.#record = merged;
    try {
      this.storage?.setItem(PREFERENCES_KEY, JSON.stringify(merged));
    } catch {
      // Storage full or disabled: the choice still holds for this page.
    }
    this.notify();
    return merged;
  }
}

// One store per page, read when the page's script is evaluated.
export const preferences = new PreferenceStore();
