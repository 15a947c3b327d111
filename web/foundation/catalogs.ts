import type en from '../i18n/en.json';
import type { Language } from './languages';

export type Catalog = typeof en;

// Every language but English is a data file of its own that a page fetches
// from its origin when it first needs it: a page carries only the texts it
// shows, not all four languages.
const urls = import.meta.glob<string>(['../i18n/*.json', '!../i18n/en.json'], {
  query: '?url',
  import: 'default',
  eager: true,
});

// A load that hangs fails after this, so choosing the language again can
// retry it.
const LOAD_TIMEOUT_MS = 5000;

export async function loadCatalog(language: Language): Promise<Catalog> {
  const url = urls[`../i18n/${language}.json`];
  if (!url) throw new Error(`no translations for ${language}`);
  const response = await fetch(url, { signal: AbortSignal.timeout(LOAD_TIMEOUT_MS) });
  if (!response.ok) throw new Error(`translations for ${language}: HTTP ${response.status}`);
  return (await response.json()) as Catalog;
}
