#!/usr/bin/env node
// Bundles the web UI's RPC module into one classic script that defines
// `bench` with its `rpcCall`, with the web UI's own Vite, so that the module
// is built the way the product builds it. Prints the script.
//
//   node bench/rpc_bundle.mjs WEB_DIR
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const web = process.argv[2];
const vite = await import(pathToFileURL(createRequire(join(web, 'package.json')).resolve('vite')));
const dir = mkdtempSync(join(tmpdir(), 'qualmor-bench-rpc-'));
try {
  const entry = join(dir, 'entry.ts');
  writeFileSync(entry, `export { rpcCall } from ${JSON.stringify(join(web, 'foundation', 'rpc.ts'))};\n`);
  const [output] = await vite.build({
    root: web,
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      target: 'es2022',
      lib: { entry, formats: ['iife'], name: 'bench' },
    },
  });
  process.stdout.write(output.output[0].code);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
