// Builds the RPC harness page with the project's own bundler settings into a
// temporary directory.
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export async function buildHarness() {
  const outDir = await mkdtemp(join(tmpdir(), 'qualmor-rpc-harness-'));
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(dirname(fileURLToPath(import.meta.url)), '..', 'harness'),
    build: { outDir, emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false } },
  });
  return outDir;
}
