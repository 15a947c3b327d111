import i18next from 'i18next';
import { useEffect, useReducer } from 'preact/hooks';
import en from '../i18n/en.json';
import { loadCatalog } from './catalogs';
import { FALLBACK_LANGUAGE, isLanguage, LANGUAGES, normalizeLocale, type Language } from './languages';
import { preferences, type PreferenceStore, type Preferences } from './preferences';

// Every dotted path to a text of the catalog, so a misspelt key fails the
// type check.
type Paths<T> = {
  [K in keyof T & string]: T[K] extends string ? K : `${K}.${Paths<T[K]>}`;
}[keyof T & string];
export type TranslationKey = Paths<typeof en>;

export type TranslationValues = Record<string, unknown>;

// The stored choice wins; otherwise the web view's own language; otherwise
// English. Decided synchronously; the page asks for it (and renders) in
// `languageReady`.
export function initialLanguage(record: Preferences, navigatorLanguage: string | undefined): Language {
  if (record.locale) return record.locale;
  if (navigatorLanguage) return normalizeLocale(navigatorLanguage);
  return FALLBACK_LANGUAGE;
}

// The first render waits this long for the texts of the page's language;
// after that the page shows English and turns when the texts arrive.
export const FIRST_RENDER_WAIT_MS = 1500;

const translator = i18next.createInstance();
void translator.init({
  resources: { en: { translation: en } },
  // The page shows a language only once its texts are there: English, the
  // built-in one, until then.
  lng: FALLBACK_LANGUAGE,
  fallbackLng: FALLBACK_LANGUAGE,
  supportedLngs: [...LANGUAGES],
  // Synchronous start with the built-in English; other languages are added
  // as they arrive.
  initAsync: false,
  partialBundledLanguages: true,
  nsSeparator: false,
  showSupportNotice: false,
  // Views render texts as plain text, so values go in unescaped; a value
  // that looks like a placeholder or a nesting is not expanded again.
  interpolation: { escapeValue: false, skipOnVariables: true },
});

// The page-wide lookup: the language current at the moment of the call.
export function t(key: TranslationKey, values?: TranslationValues): string {
  return String(translator.t(key, values as never));
}

export function currentLanguage(): Language {
  const language = translator.language;
  return isLanguage(language) ? language : FALLBACK_LANGUAGE;
}

const loading = new Map<Language, Promise<void>>();

// Fetches a language's texts once; a failed fetch is forgotten, so the next
// request for that language tries again.
function ensureTexts(language: Language): Promise<void> {
  if (language === FALLBACK_LANGUAGE || translator.hasResourceBundle(language, 'translation')) return Promise.resolve();
  let pending = loading.get(language);
  if (!pending) {
    pending = loadCatalog(language).then(
      (texts) => void translator.addResourceBundle(language, 'translation', texts),
      (error: unknown) => {
        loading.delete(language);
        throw error;
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

// The latest request for a language. Loads finish in any order; only the
// latest request may switch the page, so the last choice always wins.
let latest: { language: Language; generation: number; byUser: boolean } = {
  language: FALLBACK_LANGUAGE,
  generation: 0,
  byUser: false,
};

async function request(language: Language, byUser: boolean): Promise<void> {
  const generation = latest.generation + 1;
  latest = { language, generation, byUser };
  try {
    await ensureTexts(language);
  } catch (error) {
    // The page keeps the language it shows; choosing again retries.
    console.warn(`[i18n] texts for ${language} not loaded:`, error);
    return;
  }
  if (latest.generation === generation) await translator.changeLanguage(language);
}

// A user's choice: the page turns to it once its texts are there, unless
// another choice came meanwhile.
export function changeLanguage(language: Language): Promise<void> {
  return request(language, true);
}

// Drops a choice still waiting for its texts; the page keeps what it shows.
function keepShownLanguage(): void {
  latest = { language: currentLanguage(), generation: latest.generation + 1, byUser: false };
}

// Asks for the page's starting language and resolves once it shows, or
// after `waitMs` at the latest: a window is never left blank for a slow or
// missing translation file.
export function languageReady(
  language: Language = initialLanguage(preferences.get(), globalThis.navigator?.language),
  waitMs = FIRST_RENDER_WAIT_MS,
): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<void>((resolve) => (timer = setTimeout(resolve, waitMs)));
  const shown = request(language, preferences.get().locale === language);
  return Promise.race([shown, bound]).finally(() => clearTimeout(timer));
}

export function onLanguageChanged(listener: (language: Language) => void): () => void {
  const handler = () => listener(currentLanguage());
  translator.on('languageChanged', handler);
  return () => translator.off('languageChanged', handler);
}

// The per-view binding: the lookup plus a re-render whenever the language
// changes.
export function useTranslation(): { t: typeof t; language: Language } {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const language = currentLanguage();
  useEffect(() => {
    const stop = onLanguageChanged(() => rerender(0));
    // The language may have changed between render and subscription.
    if (currentLanguage() !== language) rerender(0);
    return stop;
  }, []);
  return { t, language };
}

// The operating system's locale is asked only when the user chose nothing,
// and its answer is applied only if the user still has chosen nothing: a
// choice made while the query or the texts' load ran must not be overridden.
export async function adoptSystemLocale(
  store: PreferenceStore,
  queryLocale: () => Promise<string | null>,
): Promise<void> {
  if (store.get().locale) return;
  try {
    const language = normalizeLocale(await queryLocale());
    if (store.get().locale || language === latest.language) return;
    await request(language, false);
  } catch {
    // No locale module or no answer: the language stays.
  }
}

async function queryOsLocale(): Promise<string | null> {
  const { osLocale } = await import('./osLocale');
  return osLocale();
}

// At page start: follow every explicit choice at once (a repeated choice
// retries texts that failed to load), and start (without awaiting) the
// operating-system locale detection. A return to the system default changes
// nothing in the running page, and so also ends a choice still loading.
export function startLanguageSync(store: PreferenceStore = preferences): () => void {
  const stop = store.subscribe(() => {
    const { locale } = store.get();
    if (locale) void changeLanguage(locale);
    else if (latest.byUser) keepShownLanguage();
  });
  void adoptSystemLocale(store, queryOsLocale);
  return stop;
}
