import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';
import { LIBRARY_INTERNALS } from './scripts/library-internals.mjs';
import windows from '../resources/windows.json';

// Lucide gives every shape of an icon a `key` for Preact's list diffing. An
// icon's shapes never change order, so the keys (random strings that Brotli
// cannot shrink) only cost bytes: the bundle takes the icons without them.
const lucideIconsWithoutKeys: Plugin = {
  name: 'lucide-icons-without-keys',
  apply: 'build',
  transform(code, id) {
    if (!/\/lucide-preact\/dist\/esm\/icons\/[^/]+\.mjs$/.test(id)) return null;
    return { code: code.replace(/,\s*key: "[^"]*"/g, ''), map: null };
  },
};

// Each Lucide icon makes its component with Lucide's general one, which also
// serves a context provider, colours and stroke scaling that no page uses;
// the bundle's icons are made with our cut-down copy (same SVG, fewer bytes).
const lucideIconComponent: Plugin = {
  name: 'lucide-icon-component',
  apply: 'build',
  enforce: 'pre',
  resolveId: (source, importer) =>
    source === '../createLucideIcon.mjs' && importer?.includes('/lucide-preact/dist/esm/icons/')
      ? fileURLToPath(new URL('./foundation/lucideIcon.ts', import.meta.url))
      : null,
};

// Vite wraps each dynamic import in a helper that first preloads what the
// imported chunk depends on. Ours need nothing preloaded (the on-demand
// modules import only the entry chunk, which is running, and carry no CSS),
// so the helper is a plain call; the build fails if a dynamic import ever
// comes to need a preload, which Vite then writes as a dependency list.
const PRELOAD_HELPER = '\0vite/preload-helper.js';
const plainDynamicImports: Plugin = {
  name: 'plain-dynamic-imports',
  apply: 'build',
  load: (id) => (id === PRELOAD_HELPER ? 'export const __vitePreload = (load) => load();' : null),
  writeBundle(_, bundle) {
    for (const chunk of Object.values(bundle)) {
      if (chunk.type === 'chunk' && chunk.code.includes('__vite__mapDeps')) {
        this.error(`${chunk.fileName}: a dynamic import needs its dependencies preloaded`);
      }
    }
  },
};

export default defineConfig({
  // WINDOWS.main and the like (foundation/windows.d.ts) become the literals
  // they stand for: no module of constants to import, no bytes beyond them.
  define: Object.fromEntries(Object.entries(windows).map(([key, value]) => [`WINDOWS.${key}`, JSON.stringify(value)])),
  plugins: [tailwindcss(), lucideIconsWithoutKeys, lucideIconComponent, plainDynamicImports],
  // The product logo is the page icon ("/logo.png"); it lives with the other images.
  publicDir: '../resources/web',
  // JSX becomes calls of Preact's `h`, whose children are arguments: shorter
  // than the automatic runtime's props objects with a `children` array.
  // The type check keeps the automatic runtime's JSX types from tsconfig.
  esbuild: { jsx: 'transform', jsxFactory: 'h', jsxFragment: 'Fragment', jsxInject: `import { h, Fragment } from 'preact'` },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    // Terser packs the bundle tighter than the default minifier; it runs once per build.
    // The pages run only in current WebKitGTK (and Chromium in tests): no
    // Safari 10 workarounds, ES2020 output forms. No property is read for a
    // side effect (such as a layout flush), so unused reads may go.
    minify: 'terser',
    terserOptions: {
      safari10: false,
      ecma: 2020,
      compress: { passes: 3, pure_getters: true },
      format: { comments: false },
      // The libraries' long internal member names, shortened (see the list).
      mangle: { properties: { regex: new RegExp(`^(${LIBRARY_INTERNALS.join('|')})$`) } },
    },
    // Translations stay files of their own however small (they are fetched).
    assetsInlineLimit: (file) => (file.endsWith('.json') ? false : undefined),
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    alias: [{ find: /^\.\/catalogs$/, replacement: fileURLToPath(new URL('./tests/catalogs.ts', import.meta.url)) }],
  },
});
