// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseAst } from 'rollup/parseAst';
import { describe, expect, it } from 'vitest';
import { LIBRARY_FILES, LIBRARY_INTERNALS } from '../scripts/library-internals.mjs';
import { WEB } from './sources';

// Every string a module spells: literals and the fixed parts of templates.
function stringsOf(code: string): string[] {
  const strings: string[] = [];
  const visit = (node: unknown): void => {
    if (Array.isArray(node)) return node.forEach(visit);
    if (typeof node !== 'object' || node === null) return;
    const { type, value } = node as { type?: string; value?: unknown };
    if (type === 'Literal' && typeof value === 'string') strings.push(value);
    if (type === 'TemplateElement') strings.push((value as { cooked: string }).cooked);
    Object.values(node).forEach(visit);
  };
  visit(parseAst(code));
  return strings;
}

// Our own text files: sources, tests, browser tests with their harness, catalogs.
function ownFiles(folder = ''): string[] {
  return readdirSync(join(WEB, folder), { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return ['node_modules', 'dist'].includes(entry.name) ? [] : ownFiles(path);
    return /\.(tsx?|mjs|json|html)$/.test(entry.name) ? [path] : [];
  });
}

const word = (name: string) => new RegExp(`\\b${name}\\b`);
const libraries = LIBRARY_FILES.map((file) => readFileSync(join(WEB, file), 'utf8'));

// A name terser shortens everywhere stays right only while every use of it
// is a member name written out in the bundle's code.
describe('the library internals the build shortens', () => {
  it.each(LIBRARY_INTERNALS)('%s is a member name in a library, never spelt in one of its strings', (name) => {
    expect(libraries.some((code) => new RegExp(`\\.${name}\\b`).test(code))).toBe(true);
    const spelt = libraries.flatMap(stringsOf).filter((text) => word(name).test(text));
    expect(spelt).toEqual([]);
  });

  it('are used by none of our files', () => {
    const files = ownFiles().filter((path) => !path.startsWith('scripts/library-internals') && path !== 'tests/libraryInternals.test.ts');
    expect(files).toContain('i18n/de.json');
    const uses = files.flatMap((path) => {
      const text = readFileSync(join(WEB, path), 'utf8');
      return LIBRARY_INTERNALS.filter((name) => word(name).test(text)).map((name) => `${path}: ${name}`);
    });
    expect(uses).toEqual([]);
  });

  it('finds a name a library spells in a string', () => {
    expect(stringsOf('copy(["store", "services"], a, b); x = `${y}.observers`').filter((text) => word('observers').test(text))).toEqual(['.observers']);
  });
});
