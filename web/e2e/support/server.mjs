// Serves a built bundle the way the shell's embedded assets are served: every
// path without a file is the page itself, with the proper content types.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';

const WEB = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// Screenshots for a person to look at; ignored by git.
export const ARTEFACTS = join(WEB, 'test-results');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export async function serveDirectory(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = path === '/' || !extname(path) ? '/index.html' : path;
    try {
      const body = await readFile(join(root, file));
      response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The built bundle served as the shell serves it, and a browser to open it
// in, for the tests of the file or suite this is called in: `server` and
// `browser` are there once its `before` ran, and closed after its tests.
export function builtPages() {
  const pages = {};
  before(async () => Object.assign(pages, await serveBuiltPages()));
  after(async () => pages.close?.());
  return pages;
}

async function serveBuiltPages() {
  const dist = join(WEB, 'dist');
  assert.ok(existsSync(join(dist, 'index.html')), 'web/dist is missing: run `npm run build` first');
  mkdirSync(ARTEFACTS, { recursive: true });
  const server = await serveDirectory(dist);
  const browser = await launchBrowser().catch(async (error) => {
    await server.close();
    throw error;
  });
  return {
    server,
    browser,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
