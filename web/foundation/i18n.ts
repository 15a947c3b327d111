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
// English. Decided synchronously; the page renders once its texts are there
// (see `languageReady`).
export function initialLanguage(record: Preferences, navigatorLanguage: string | undefined): Language {
  if (record.locale) return record.locale;
  if (navigatorLanguage) return normalizeLocale(navigatorLanguage);
  return FALLBACK_LANGUAGE;
}

const translator = i18next.createInstance();
void translator.init({
  resources: { en: { translation: en } },
  lng: initialLanguage(preferences.get(), globalThis.navigator?.language),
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

// Fetches a language's texts once. Should that fail, the language is still
// switched and its texts fall back to English; a later switch tries again.
function ensureTexts(language: Language): Promise<void> {
  if (language === FALLBACK_LANGUAGE || translator.hasResourceBundle(language, 'translation')) return Promise.resolve();
  let pending = loading.get(language);
  if (!pending) {
    pending = loadCatalog(language).then(
      (texts) => void translator.addResourceBundle(language, 'translation', texts),
      (error) => {
        loading.delete(language);
        console.warn('[i18n] texts not loaded:', error);
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

// Resolves once the texts of the page's starting language are there; the
// page renders after it.
export function languageReady(): Promise<void> {
  return ensureTexts(currentLanguage());
}

export async function changeLanguage(language: Language): Promise<void> {
  await ensureTexts(language);
  await translator.changeLanguage(language);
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
// choice made while the query ran must not be overridden.
export async function adoptSystemLocale(
  store: PreferenceStore,
  queryLocale: () => Promise<string | null>,
): Promise<void> {
  if (store.get().locale) return;
  try {
    const language = normalizeLocale(await queryLocale());
    if (store.get().locale || language === currentLanguage()) return;
    await changeLanguage(language);
  } catch {
    // No locale module or no answer: the language stays.
  }
}

async function queryOsLocale(): Promise<string | null> {
  const { osLocale } = await import('./osLocale');
  return osLocale();
}

// At page start: follow every explicit choice at once, and start (without
// awaiting) the operating-system locale detection.
export function startLanguageSync(store: PreferenceStore = preferences): () => void {
  const stop = store.subscribe(() => {
    const { locale } = store.get();
    if (locale && locale !== currentLanguage()) void changeLanguage(locale);
  });
  void adoptSystemLocale(store, queryOsLocale);
  return stop;
}
