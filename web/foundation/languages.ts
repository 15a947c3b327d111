// The interface languages, in the order the language picker lists them.
export const LANGUAGES = ['de', 'en', 'it', 'fr'] as const;
export type Language = (typeof LANGUAGES)[number];

export const LANGUAGE_NAMES: Record<Language, string> = {
  de: 'Deutsch',
  en: 'English',
  it: 'Italiano',
  fr: 'Français',
};

export const FALLBACK_LANGUAGE: Language = 'en';

export function isLanguage(value: unknown): value is Language {
  return typeof value === 'string' && (LANGUAGES as readonly string[]).includes(value);
}

// "de-CH", "fr_FR", "IT" → a supported code; anything else is English.
export function normalizeLocale(tag?: string | null): Language {
  if (!tag) return FALLBACK_LANGUAGE;
  const base = tag.toLowerCase().split(/[-_]/, 1)[0];
  return isLanguage(base) ? base : FALLBACK_LANGUAGE;
}
