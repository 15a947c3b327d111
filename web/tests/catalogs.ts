import type { Catalog } from '../foundation/catalogs';
import type { Language } from '../foundation/languages';

// Unit tests have no page origin to fetch translations from; they read the
// catalog files themselves.
export async function loadCatalog(language: Language): Promise<Catalog> {
  return (await import(`../i18n/${language}.json`)).default;
}
