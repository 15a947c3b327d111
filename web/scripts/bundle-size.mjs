#!/usr/bin/env node
// Prints the Brotli-compressed size of the built web UI's script and style
// assets as JSON: {"js": bytes, "css": bytes}. Run after `npm run build`.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

export const DIST_ASSETS = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist', 'assets');

// Every script (the on-demand modules too) and every style sheet, each
// compressed as the shell embeds it.
export function bundleSizes(assets = DIST_ASSETS) {
  const sizes = { js: 0, css: 0 };
  for (const name of readdirSync(assets)) {
    const kind = extname(name).slice(1);
    if (!(kind in sizes)) continue;
    const packed = brotliCompressSync(readFileSync(join(assets, name)), {
      params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY },
    });
    sizes[kind] += packed.length;
  }
  return sizes;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.log(JSON.stringify(bundleSizes()));
