import type { Catalog } from '../foundation/catalogs';
import type { Language } from '../foundation/languages';

// When set, every load waits for it first: tests hold loads back, finish
// them in any order, or fail them.
export const catalogLoads: { hold: ((language: Language) => Promise<void>) | null } = { hold: null };

// Unit tests have no page origin to fetch translations from; they read the
// catalog files themselves.
export async function loadCatalog(language: Language): Promise<Catalog> {
  await catalogLoads.hold?.(language);
  return (await import(`../i18n/${language}.json`)).default;
}
