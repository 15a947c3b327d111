import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { BUNDLE_BUDGET_BYTES, checkBundleBudget } from '../scripts/bundle-budget.mjs';
import { bundleSizes } from '../scripts/bundle-size.mjs';

describe('the bundle budget', () => {
  it('is 45,000 B of script and 5,000 B of style after Brotli', () => {
    expect(BUNDLE_BUDGET_BYTES).toEqual({ js: 45_000, css: 5_000 });
  });

  it.each([
    { sizes: { js: 44_610, css: 4_833 }, ok: true, over: [] },
    { sizes: { js: 45_000, css: 5_000 }, ok: true, over: [] },
    { sizes: { js: 45_001, css: 4_833 }, ok: false, over: ['JS'] },
    { sizes: { js: 44_610, css: 5_200 }, ok: false, over: ['CSS'] },
  ])('judges $sizes and names both figures of each kind', ({ sizes, ok, over }) => {
    const verdict = checkBundleBudget(sizes);
    expect(verdict.ok).toBe(ok);
    const fmt = (n: number) => n.toLocaleString('en-US');
    expect(verdict.lines).toEqual([
      expect.stringMatching(new RegExp(`^JS .*${fmt(sizes.js)} B.*45,000 B`)),
      expect.stringMatching(new RegExp(`^CSS .*${fmt(sizes.css)} B.*5,000 B`)),
    ]);
    expect(verdict.lines.filter((line) => line.includes('OVER')).map((line) => line.split(' ')[0])).toEqual(over);
  });

  const dir = mkdtempSync(join(tmpdir(), 'bundle-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('counts every script and style sheet of the build, compressed', () => {
    // Random bytes do not compress: what is measured is about what is there.
    writeFileSync(join(dir, 'index-a.js'), randomBytes(30_000));
    writeFileSync(join(dir, 'index-b.js'), randomBytes(20_000));
    writeFileSync(join(dir, 'index-c.css'), 'a{color:red}'.repeat(10_000));
    writeFileSync(join(dir, 'logo.png'), randomBytes(9_000));
    const sizes = bundleSizes(dir);
    expect(sizes.js).toBeGreaterThan(50_000);
    expect(sizes.css).toBeLessThan(1_000);
    expect(checkBundleBudget(sizes).ok).toBe(false);
  });
});
