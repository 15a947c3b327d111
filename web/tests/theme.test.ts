// @vitest-environment node
import { compile } from '@tailwindcss/node';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';

const stylesDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'styles');
let build: (candidates: string[]) => string;

beforeAll(async () => {
  const compiler = await compile(readFileSync(join(stylesDir, 'app.css'), 'utf8'), {
    base: stylesDir,
    onDependency: () => {},
  });
  build = (candidates) => compiler.build(candidates);
});

const squash = (css: string) => css.replace(/\s+/g, ' ');

describe('stylesheet vocabulary', () => {
  it.each([
    ['bg-surface-2', 'background-color: var(--color-surface-2)'],
    ['text-fg-muted', 'color: var(--color-fg-muted)'],
    ['border-border-default', 'border-color: var(--color-border-default)'],
    ['border-l-danger', 'border-left-color: var(--color-danger)'],
    ['bg-danger/90', 'color-mix(in oklab, var(--color-danger) 90%, transparent)'],
    ['bg-black/50', 'color-mix(in oklab, var(--color-black) 50%, transparent)'],
    ['p-md', 'padding: var(--spacing-md)'],
    ['gap-xs', 'gap: var(--spacing-xs)'],
    ['ml-[22px]', 'margin-left: 22px'],
    ['p-4', 'padding: calc(var(--spacing) * 4)'],
    ['size-icon-sm', 'width: var(--size-icon-sm)'],
    ['rounded-md', 'border-radius: var(--radius-md)'],
    ['rounded-pill', 'border-radius: var(--radius-pill)'],
    ['rounded', 'border-radius: var(--radius)'],
    ['text-xs', 'line-height: var(--tw-leading, var(--text-xs--line-height))'],
    ['font-mono', 'font-family: var(--font-mono)'],
    ['shadow-2xl', '0 25px 50px -12px'],
    ['z-[2000]', 'z-index: 2000'],
    ['animate-splash-pulse', 'animation: var(--animate-splash-pulse)'],
    ['animate-[toast-slide-in_0.3s_ease-out]', 'animation: toast-slide-in 0.3s ease-out'],
    ['hover:bg-surface-3', '@media (hover: hover)'],
    ['max-w-[560px]', 'max-width: 560px'],
  ])('%s works', (candidate, declaration) => {
    expect(squash(build([candidate]))).toContain(declaration);
  });

  it('defines the light tokens, their dark values and the splash animations', () => {
    const css = squash(build(['bg-danger', 'text-fg', 'animate-splash-fade-in', 'text-3xl', 'rounded']));
    expect(css).toContain('--color-danger: #dc2626');
    expect(css).toContain("--font-sans: 'Segoe UI', 'Segoe UI Variable', system-ui, -apple-system, sans-serif");
    expect(css).toMatch(/\.dark \{[^}]*--color-danger: #f87171/);
    expect(css).toContain('--text-3xl--line-height: 1.2');
    expect(css).toContain('--radius: 0.25rem');
    expect(css).toMatch(/@keyframes splash-fade-in \{ from \{ opacity: 0; \} to \{ opacity: 1; \} \}/);
    expect(css).toMatch(/@keyframes toast-slide-in \{ from \{ opacity: 0; transform: translateX\(400px\); \}/);
  });

  it('leaves out what is not in the vocabulary', () => {
    expect(build(['bg-blue-500', 'rounded-xl', 'text-fg-muted'])).not.toMatch(/blue-500|rounded-xl/);
  });
});
