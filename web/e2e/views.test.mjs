// The main window's dialogs and the developer panel in a real browser
// against the stand-in daemon: pairing with a scannable QR code, the list of
// paired users, revocation from the tray, settings kept by the daemon, and
// accessibility in both themes.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, waitFor } from './support/browser.mjs';
import { axeFindings, decodeQr } from './support/checks.mjs';
import { serveDirectory } from './support/server.mjs';
import { createStandin, daemonMissing } from './support/standin.mjs';
import { buildViewsHarness } from './support/viewsHarness.mjs';

const dist = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const LINUX = { os: 'linux', screenRecording: true, accessibility: true, allGranted: true };

// One JSON-RPC call on a socket of its own, as a second client of the daemon
// would make it (control calls and checks of the daemon's state).
async function daemonCall(page, endpoint, method, params) {
  return page.evaluate(
    ({ url, method, params }) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(url);
        socket.onerror = () => reject(new Error('control socket failed'));
        socket.onopen = () => socket.send(JSON.stringify({ jsonrpc: '2.0', id: 1, method, ...(params ? { params } : {}) }));
        socket.onmessage = (event) => {
          const message = JSON.parse(event.data);
          if (message.id !== 1) return;
          socket.close();
          if (message.error) reject(new Error(message.error.message));
          else resolve(message.result);
        };
      }),
    { url: `${endpoint.Url}?token=${encodeURIComponent(endpoint.Token)}`, method, params },
  );
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
const visibleText = (page, value) => page.waitForSelector(`text=${value}`, { timeout: 30_000 });

describe('dialogs against the stand-in daemon', { skip: daemonMissing }, () => {
  let harnessDir;
  let server;
  let browser;
  let daemon;
  let endpoint;
  let session;

  const commands = () => ({
    start_daemon: async () => (endpoint = await daemon.start()),
    check_mac_permissions: () => LINUX,
    restart_daemon_in_place: async () => endpoint,
  });

  before(async () => {
    if (daemonMissing) return;
    harnessDir = await buildViewsHarness();
    server = await serveDirectory(harnessDir);
    browser = await launchBrowser();
    daemon = await createStandin();
    session = await openPage(browser, `${server.url}/`, commands());
    await session.page.waitForSelector('[data-testid="harness"]');
  });

  after(async () => {
    await session?.close();
    await browser?.close();
    await server?.close();
    await daemon?.dispose();
    if (harnessDir) await rm(harnessDir, { recursive: true, force: true });
  });

  it('pairs: a QR code that scans to the pairing link, then enrolment and success', async () => {
    const { page } = session;
    await page.evaluate(() => window.__harness.open('pairing'));
    await page.waitForFunction(() => document.querySelector('input[readonly]')?.value.startsWith('http'), null, { timeout: 30_000 });
    const url = await page.inputValue('input[readonly]');
    const svg = await page.$eval('[data-testid="pairing-qr"]', (element) => ({
      width: element.getAttribute('width'),
      height: element.getAttribute('height'),
      rendering: element.getAttribute('shape-rendering'),
      box: [element.getBoundingClientRect().width, element.getBoundingClientRect().height],
    }));
    assert.deepEqual(svg, { width: '300', height: '300', rendering: 'crispEdges', box: [300, 300] });
    assert.equal(await decodeQr(page, '[data-testid="pairing-qr"]'), url);
    assert.match(await text(page, '[data-testid="pairing-countdown"]'), /^Valid for: [45]:\d\d$/);
    assert.deepEqual(await axeFindings(page, '[role="dialog"]'), []);

    await daemonCall(page, endpoint, 'sim.completePairing', { userId: 'u-1', name: 'Anna Muster', email: 'anna@example.com' });
    await visibleText(page, 'Pairing successful!');
    assert.equal((await daemonCall(page, endpoint, 'unattended.status')).enrolled, true);
    const calls = (await daemonCall(page, endpoint, 'sim.calls')).calls.map((call) => call.method);
    assert.deepEqual(calls.filter((m) => m.startsWith('pairing.') || m === 'unattended.enrol').slice(0, 3), ['pairing.cancel', 'pairing.start', 'unattended.enrol']);
    await page.click('text=Close >> nth=-1');
    assert.equal(await page.$('[role="dialog"]'), null);
  });

  it('lists the paired user', async () => {
    const { page } = session;
    await page.evaluate(() => window.__harness.open('pairing-mgmt'));
    await visibleText(page, 'Anna Muster');
    assert.ok(await page.$('text=anna@example.com'));
    assert.match(await page.textContent('[role="dialog"]'), /Paired: \d\d\.\d\d\.\d{4}/);
    assert.deepEqual(await axeFindings(page, '[role="dialog"]'), []);
    await page.keyboard.press('Escape');
  });

  it('removes a pairing and ends with the empty list', async () => {
    const { page } = session;
    await page.evaluate(() => window.__harness.open('pairing-mgmt'));
    await visibleText(page, 'Anna Muster');
    await page.click('button:has-text("Remove")');
    await visibleText(page, 'No pairings');
    assert.deepEqual((await daemonCall(page, endpoint, 'unattended.listAccess')).pairings ?? [], []);
    await page.keyboard.press('Escape');
  });

  it('revokes the local token when the tray asks, whatever is open', async () => {
    const { page } = session;
    // Paired again, this time without the dialog.
    await daemonCall(page, endpoint, 'pairing.start', {});
    await daemonCall(page, endpoint, 'sim.completePairing', { userId: 'u-2', name: 'Ben Beispiel', email: 'ben@example.com' });
    await daemonCall(page, endpoint, 'unattended.enrol', {});
    assert.equal((await daemonCall(page, endpoint, 'unattended.status')).enrolled, true);
    await page.evaluate(() => window.__harness.open('settings'));
    await page.evaluate(() => window.__emitHostEvent('unattended:revoke-requested', null));
    await visibleText(page, 'Revoke unattended access?');
    // The settings lie above it until closed; Escape leaves the confirmation open.
    await page.keyboard.press('Escape');
    assert.deepEqual(await axeFindings(page, '[aria-labelledby="revoke-title"]'), []);
    await page.click('text=Revoke now');
    await visibleText(page, 'Locally stored token deleted.');
    assert.equal((await daemonCall(page, endpoint, 'unattended.status')).enrolled, false);
    await page.click('[aria-labelledby="revoke-title"] >> text=Close');
  });

  it('keeps the settings in the daemon across openings and page loads', async () => {
    const { page } = session;
    const state = () =>
      page.evaluate(() => ({
        switches: [...document.querySelectorAll('[role="switch"]')].map((s) => s.getAttribute('aria-checked')),
        level: ['Off', 'ReadOnly', 'Full'].find((name) => document.querySelector(`[role="radio"][aria-label="${name}"]`).getAttribute('aria-checked') === 'true'),
      }));
    await page.evaluate(() => window.__harness.open('settings'));
    await page.waitForSelector('[role="radio"][aria-label="Off"]:not([disabled])', { timeout: 30_000 });
    const before = await state();
    await page.click('[role="switch"] >> nth=1');
    await page.click('[role="radio"][aria-label="Full"]');
    const expected = { switches: [before.switches[0], before.switches[1] === 'true' ? 'false' : 'true'], level: 'Full' };
    await waitFor(async () => JSON.stringify(await state()) === JSON.stringify(expected), { what: 'the changed settings' });
    assert.deepEqual(await axeFindings(page, '[role="dialog"]'), []);
    await page.keyboard.press('Escape');

    const fresh = await openPage(browser, `${server.url}/`, commands());
    try {
      await fresh.page.waitForSelector('[data-testid="harness"]');
      await fresh.page.evaluate(() => window.__harness.open('settings'));
      await fresh.page.waitForSelector('[role="radio"][aria-label="Full"][aria-checked="true"]', { timeout: 30_000 });
      assert.equal(await fresh.page.getAttribute('[role="switch"] >> nth=1', 'aria-checked'), expected.switches[1]);
    } finally {
      await fresh.close();
    }
  });

  it('has no serious accessibility findings in any dialog, light or dark', async () => {
    const { page } = session;
    const record = { available: true, version: '1.4.0', notes: 'Faster start.', date: '2026-04-12T10:23:00Z' };
    for (const theme of ['light', 'dark']) {
      await page.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), theme === 'dark');
      for (const [which, selector] of [
        ['pairing', '[role="dialog"]'],
        ['pairing-mgmt', '[role="dialog"]'],
        ['settings', '[role="dialog"]'],
        ['app-info', '[role="dialog"]'],
        ['update', '[role="dialog"]'],
      ]) {
        await page.evaluate(([w, r]) => window.__harness.open(w, r), [which, record]);
        await page.waitForSelector(selector);
        // Let transitions and the first answers settle before judging colours.
        await page.waitForTimeout(400);
        assert.deepEqual(await axeFindings(page, selector), [], `${which} (${theme})`);
      }
      await page.evaluate(() => window.__harness.open(null));
      await page.evaluate(() => window.__emitHostEvent('unattended:revoke-requested', null));
      await page.waitForSelector('[aria-labelledby="revoke-title"]');
      assert.deepEqual(await axeFindings(page, '[aria-labelledby="revoke-title"]'), [], `revoke (${theme})`);
      await page.click('text=Cancel');
    }
    await page.evaluate(() => document.documentElement.classList.remove('dark'));
  });
});

describe('permission overlay', () => {
  it('shows on macOS with a connected helper and passes the accessibility check in both themes', async () => {
    const harnessDir = await buildViewsHarness();
    const server = await serveDirectory(harnessDir);
    const browser = await launchBrowser();
    try {
      const { page, close } = await openPage(browser, `${server.url}/`, {
        check_mac_permissions: () => ({ os: 'macos', screenRecording: false, accessibility: true, allGranted: false }),
        request_screen_recording_access: () => true,
        open_system_url: () => null,
      });
      await page.waitForSelector('[data-testid="harness"]');
      await page.evaluate(() => window.__harness.peer(true));
      await visibleText(page, 'Permissions for remote access');
      await page.click('text=Allow');
      await visibleText(page, 'Find Qualmor Host in the list');
      for (const dark of [false, true]) {
        await page.evaluate((on) => document.documentElement.classList.toggle('dark', on), dark);
        // The rows fade to the new colours; judge them once they are there.
        await page.waitForTimeout(400);
        assert.deepEqual(await axeFindings(page, '[aria-labelledby="permissions-title"]'), [], dark ? 'dark' : 'light');
      }
      await close();
    } finally {
      await browser.close();
      await server.close();
      await rm(harnessDir, { recursive: true, force: true });
    }
  });
});

describe('developer panel in the built bundle', { skip: daemonMissing }, () => {
  it('shows endpoint, uptime and round-trip; after "Stop service" a ping reads "Connection not open"', async () => {
    assert.ok(existsSync(join(dist, 'index.html')), 'web/dist is missing: run `npm run build` first');
    const server = await serveDirectory(dist);
    const browser = await launchBrowser();
    const daemon = await createStandin();
    let endpoint;
    try {
      const { page, close } = await openPage(browser, `${server.url}/?window=dev`, {
        start_daemon: async () => (endpoint = await daemon.start()),
        stop_daemon: () => daemon.kill(),
        show_window: ({ label }) => {
          throw `window '${label}' not found`;
        },
      });
      await page.waitForFunction(() => / ms/.test(document.body.textContent), null, { timeout: 30_000 });
      const body = await page.textContent('[data-testid="view-dev"]');
      assert.ok(body.includes(endpoint.Url));
      assert.ok(body.includes(String(endpoint.ProcessId)));
      assert.match(body, /Uptime\d+\.\d s/);
      assert.match(body, /Round-trip\d+\.\d\d ms/);
      assert.ok(!body.includes(endpoint.Token));
      assert.equal(await text(page, '[data-testid="dev-phase"]'), 'Connected');
      for (const dark of [false, true]) {
        await page.evaluate((on) => document.documentElement.classList.toggle('dark', on), dark);
        assert.deepEqual(await axeFindings(page), [], dark ? 'dark' : 'light');
      }
      await page.click('text=Stop service');
      await waitFor(() => !daemon.running(), { what: 'the daemon to stop' });
      await page.click('text=Check round-trip');
      await visibleText(page, 'Connection not open');
      assert.doesNotMatch(await page.textContent('[data-testid="view-dev"]'), / ms|Uptime/);
      assert.equal(await text(page, '[data-testid="dev-phase"]'), 'Connected');
      await close();
    } finally {
      await browser.close();
      await server.close();
      await daemon.dispose();
    }
  });
});
