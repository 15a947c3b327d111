import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import de from '../i18n/de.json';
import en from '../i18n/en.json';
import fr from '../i18n/fr.json';
import italian from '../i18n/it.json';

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === 'string') texts.set(key, value);
    else for (const [inner, text] of flatten(value, `${key}.`)) texts.set(inner, text);
  }
  return texts;
}

const catalog = { de, en, it: italian, fr };
const languages = Object.keys(catalog) as (keyof typeof catalog)[];
const flat = Object.fromEntries(languages.map((lng) => [lng, flatten(catalog[lng] as Tree)]));
const placeholders = (text: string) => [...text.matchAll(/\{\{\s*([^}]+?)\s*\}\}/g)].map((m) => m[1]).sort();

describe('translation catalog', () => {
  it('has 247 keys in the 17 groups, the same in every language', () => {
    const keys = [...flat.en.keys()];
    expect(keys).toHaveLength(247);
    const groups: Record<string, number> = {};
    for (const key of keys) {
      const group = key.split('.')[0];
      groups[group] = (groups[group] ?? 0) + 1;
    }
    expect(groups).toEqual({
      common: 3,
      app: 23,
      splash: 3,
      settings: 25,
      main: 31,
      lib: 7,
      dev: 17,
      pairing: 12,
      pairingMgmt: 11,
      permissions: 18,
      sessionLost: 9,
      indicator: 13,
      unattendedRevoke: 8,
      appInfo: 6,
      updateNotif: 10,
      activityLog: 26,
      history: 25,
    });
    for (const lng of languages) expect([...flat[lng].keys()].sort()).toEqual([...keys].sort());
  });

  it('keeps every placeholder in every language, and no text is empty', () => {
    for (const [key, english] of flat.en) {
      for (const lng of languages) {
        const text = flat[lng].get(key)!;
        expect(text.trim(), `${lng} ${key}`).not.toBe('');
        expect(placeholders(text), `${lng} ${key}`).toEqual(placeholders(english));
      }
    }
  });

  it('writes German in Swiss orthography', () => {
    expect([...flat.de.entries()].filter(([, text]) => text.includes('ß'))).toEqual([]);
  });

  it.each([
    ['common.close', 'Close', 'Schliessen', 'Chiudi', 'Fermer'],
    ['common.cancel', 'Cancel', 'Abbrechen', 'Annulla', 'Annuler'],
    ['common.unknown', 'unknown', 'unbekannt', 'sconosciuto', 'inconnu'],
    ['splash.tagline', 'Secure Remote Support', 'Secure Remote Support', 'Supporto remoto sicuro', 'Assistance à distance sécurisée'],
    ['activityLog.placeholder', '—', '—', '—', '—'],
    ['main.header.peerCountBadge', '{{count}} connected', '{{count}} verbunden', '{{count}} connessi', '{{count}} connecté(s)'],
    ['settings.flyout.languageSystemDefault', 'System default', 'Systemstandard', 'Predefinita di sistema', 'Par défaut du système'],
  ])('gives %s in all four languages', (key, en, de, it, fr) => {
    expect([flat.en.get(key), flat.de.get(key), flat.it.get(key), flat.fr.get(key)]).toEqual([en, de, it, fr]);
  });

  it('has every key that the code looks up', () => {
    const root = join(dirname(fileURLToPath(import.meta.url)), '..');
    const sources: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name)) sources.push(path);
      }
    };
    for (const dir of ['foundation', 'main', 'views']) if (existsSync(join(root, dir))) walk(join(root, dir));
    const used = new Set<string>();
    for (const file of sources) {
      for (const match of readFileSync(file, 'utf8').matchAll(/\bt\(\s*['"`]([A-Za-z][\w.]*)['"`]/g)) used.add(match[1]);
    }
    expect(used.size).toBeGreaterThan(0);
    expect([...used].filter((key) => !flat.en.has(key))).toEqual([]);
  });
});
