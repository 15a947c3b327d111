// Builds the dialog harness page with the shipped stylesheet into a
// temporary directory.
import tailwindcss from '@tailwindcss/vite';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export async function buildViewsHarness() {
  const outDir = await mkdtemp(join(tmpdir(), 'qualmor-views-harness-'));
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(web, 'e2e', 'views-harness'),
    publicDir: join(web, '..', 'resources', 'web'),
    plugins: [tailwindcss()],
    esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
    build: { outDir, emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false } },
  });
  return outDir;
}
