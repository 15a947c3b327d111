// Debian's Chromium driven by playwright-core, with the shell's bridge
// replaced by a fake whose commands the test answers from Node.
import { chromium } from 'playwright-core';

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Installed before any page script runs. Commands go to `hostInvoke` in
// Node, which answers {ok} or {error, code}; the page sees a promise that
// resolves with the result or rejects with the error text (carrying the
// code, where there is one), as with the real shell.
// Every WebSocket the page creates is recorded.
function fakeBridge() {
  const listeners = new Map();
  window.__sockets = [];
  const NativeWebSocket = window.WebSocket;
  window.WebSocket = class extends NativeWebSocket {
    constructor(url, protocols) {
      super(url, protocols);
      window.__sockets.push(this);
    }
  };
  window.__emitHostEvent = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler({ event, payload });
  };
  window.__qualmorHost = {
    async invoke(command, args) {
      const answer = await window.hostInvoke(command, args ?? {});
      if ('error' in answer) throw answer.code ? Object.assign(new String(answer.error), { code: answer.code }) : answer.error;
      return answer.ok;
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
  };
}

// `commands` maps a command name to an async function of its arguments.
// Unknown commands are refused with their name, as the shell does.
// `storage` is put into local storage before the page starts; `locale` is
// the web view's own language.
export async function openPage(browser, url, commands = {}, { storage = {}, locale = 'en-US', unreachable, stalled } = {}) {
  const context = await browser.newContext({ locale });
  const page = await context.newPage();
  // Requests whose path matches `unreachable` fail as a broken file would;
  // those matching `stalled` are never answered.
  if (unreachable) await page.route((target) => unreachable.test(target.pathname), (route) => route.fulfill({ status: 404 }));
  if (stalled) await page.route((target) => stalled.test(target.pathname), () => {});
  const invoked = [];
  await page.exposeFunction('hostInvoke', async (command, args) => {
    invoked.push(command);
    const handler = commands[command];
    if (!handler) return { error: `unknown command: ${command}` };
    try {
      return { ok: (await handler(args)) ?? null };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error), code: error?.code };
    }
  });
  await page.addInitScript(fakeBridge);
  await page.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  const requested = [];
  page.on('request', (request) => requested.push(new URL(request.url()).pathname));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(url);
  return { page, invoked, requested, errors, close: () => context.close() };
}

// Polls `condition` until it returns a truthy value; generous by default so
// a loaded machine does not fail the test.
export async function waitFor(condition, { timeout = 30_000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
