#!/usr/bin/env node
// Fails when the built web UI outgrows its budget: the script and style
// assets after Brotli, as the shell embeds them. Run after `npm run build`.
import { fileURLToPath } from 'node:url';
import { bundleSizes, DIST_ASSETS } from './bundle-size.mjs';

export const BUNDLE_BUDGET_BYTES = { js: 45_000, css: 5_000 };

const bytes = (n) => `${n.toLocaleString('en-US')} B`;

// One line per kind with both figures; `ok` only when every kind fits.
export function checkBundleBudget(sizes, budget = BUNDLE_BUDGET_BYTES) {
  const lines = Object.entries(budget).map(([kind, limit]) => {
    const size = sizes[kind] ?? 0;
    const verdict = size <= limit ? 'within' : 'OVER';
    return `${kind.toUpperCase()} after Brotli: ${bytes(size)}, ${verdict} the budget of ${bytes(limit)}`;
  });
  const ok = Object.entries(budget).every(([kind, limit]) => (sizes[kind] ?? 0) <= limit);
  return { ok, lines };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { ok, lines } = checkBundleBudget(bundleSizes(process.argv[2] ?? DIST_ASSETS));
  for (const line of lines) (ok ? console.log : console.error)(line);
  process.exit(ok ? 0 : 1);
}
