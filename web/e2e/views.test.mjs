// The main window's dialogs and the developer panel in the built bundle
// against the stand-in daemon, each dialog opened the way a user opens it:
// pairing with a scannable QR code, the list of paired users, revocation
// from the tray, settings kept by the daemon, an update offered by the
// shell, the permission overlay for a helper, and accessibility in both
// themes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openPage, waitFor } from './support/browser.mjs';
import { axeFindings, decodeQr } from './support/checks.mjs';
import { daemonControl } from './support/control.mjs';
import { builtPages } from './support/server.mjs';
import { createStandin, daemonMissing } from './support/standin.mjs';

const LINUX = { os: 'linux', screenRecording: true, accessibility: true, allGranted: true };
const DIALOG = '[role="dialog"]';
const REVOKE = '[aria-labelledby="revoke-title"]';
// The file-system level is the last of the settings' answers to arrive.
const SETTINGS_LOADED = '[role="radio"][aria-label="Off"]:not([disabled])';

const pages = builtPages();

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
const visibleText = (page, value) => page.waitForSelector(`text=${value}`, { timeout: 30_000 });
const button = (page, name) => page.getByRole('button', { name, exact: true });
// The theme's class set directly: the header's theme button lies under every dialog.
const setDark = (page, dark) => page.evaluate((on) => document.documentElement.classList.toggle('dark', on), dark);

// The shell's commands as the main window needs them. Window commands are
// answered without moving anything; `extra` adds or replaces commands.
function mainCommands(daemon, extra = {}) {
  return {
    start_daemon: () => daemon.start(),
    restart_daemon_in_place: () => daemon.start(),
    'plugin:app|version': async () => '0.5.2',
    show_window: async () => null,
    set_unattended_active: async () => null,
    check_mac_permissions: async () => LINUX,
    ...extra,
  };
}

// The main window once its session is up, so the daemon answers its views.
async function openMain(daemon, extra) {
  const session = await openPage(pages.browser, `${pages.server.url}/?window=main`, mainCommands(daemon, extra));
  const id = session.page.locator('[data-testid="session-id"] .qualmor-selectable');
  await waitFor(async () => /^\d{3} \d{3} \d{3}$/.test(await id.textContent()), { what: 'a session ID' });
  return session;
}

// Pairs the host without the dialog, as a second device of the user would.
async function pairFromOutside(control, user) {
  await control.call('pairing.start', {});
  await control.call('sim.completePairing', user);
  await control.call('unattended.enrol', {});
}

describe('dialogs of the main window against the stand-in daemon', { skip: daemonMissing }, () => {
  let daemon;
  let control;
  let session;

  before(async () => {
    daemon = await createStandin();
    control = await daemonControl(pages.browser, await daemon.start());
    session = await openMain(daemon);
  });

  after(async () => {
    await session?.close();
    await control?.close();
    await daemon?.dispose();
  });

  it('pairs from the card: a QR code that scans to the pairing link, enrolment, success, then "Manage pairings" in the header', async () => {
    const { page } = session;
    assert.equal(await button(page, 'Pair host').count(), 1);
    await button(page, 'Pair host permanently').click();
    await page.waitForFunction(() => document.querySelector('[role="dialog"] input[readonly]')?.value.startsWith('http'), null, {
      timeout: 30_000,
    });
    const url = await page.inputValue('[role="dialog"] input[readonly]');
    const svg = await page.$eval('[data-testid="pairing-qr"]', (element) => ({
      width: element.getAttribute('width'),
      height: element.getAttribute('height'),
      rendering: element.getAttribute('shape-rendering'),
      box: [element.getBoundingClientRect().width, element.getBoundingClientRect().height],
    }));
    assert.deepEqual(svg, { width: '300', height: '300', rendering: 'crispEdges', box: [300, 300] });
    assert.equal(await decodeQr(page, '[data-testid="pairing-qr"]'), url);
    assert.match(await text(page, '[data-testid="pairing-countdown"]'), /^Valid for: [45]:\d\d$/);
    assert.deepEqual(await axeFindings(page, DIALOG), []);

    await control.call('sim.completePairing', { userId: 'u-1', name: 'Anna Muster', email: 'anna@example.com' });
    await visibleText(page, 'Pairing successful!');
    assert.equal((await control.call('unattended.status')).enrolled, true);
    const calls = (await control.call('sim.calls')).calls.map((call) => call.method);
    assert.deepEqual(calls.filter((m) => m.startsWith('pairing.') || m === 'unattended.enrol').slice(0, 3), ['pairing.cancel', 'pairing.start', 'unattended.enrol']);
    await page.click(`${DIALOG} >> text=Close >> nth=-1`);
    assert.equal(await page.$(DIALOG), null);

    // Paired: the header offers the list instead of a new pairing, and the
    // card no longer asks for one.
    await button(page, 'Manage pairings').waitFor({ timeout: 30_000 });
    assert.equal(await button(page, 'Pair host').count(), 0);
    assert.equal(await button(page, 'Pair host permanently').count(), 0);
  });

  it('lists the paired user from "Manage pairings"', async () => {
    const { page } = session;
    await button(page, 'Manage pairings').click();
    await page.waitForSelector('#pairing-mgmt-title');
    await visibleText(page, 'Anna Muster');
    assert.ok(await page.$('text=anna@example.com'));
    assert.match(await page.textContent(DIALOG), /Paired: \d\d\.\d\d\.\d{4}/);
    assert.deepEqual(await axeFindings(page, DIALOG), []);
    await page.keyboard.press('Escape');
    assert.equal(await page.$(DIALOG), null);
  });

  it('removes a pairing, ends with the empty list and offers pairing again', async () => {
    const { page } = session;
    await button(page, 'Manage pairings').click();
    await visibleText(page, 'Anna Muster');
    await page.click('button:has-text("Remove")');
    await visibleText(page, 'No pairings');
    assert.deepEqual((await control.call('unattended.listAccess')).pairings ?? [], []);
    await page.keyboard.press('Escape');
    await button(page, 'Pair host').waitFor({ timeout: 30_000 });
    assert.equal(await button(page, 'Manage pairings').count(), 0);
  });

  it('shows the whole waiting pairing at once in a main window of 720 × 560', async () => {
    const { page } = session;
    await page.setViewportSize({ width: 720, height: 560 });
    try {
      await button(page, 'Pair host permanently').click();
      await page.waitForFunction(() => document.querySelector('[role="dialog"] input[readonly]')?.value.startsWith('http'), null, {
        timeout: 30_000,
      });
      const fit = await page.$eval(DIALOG, (dialog) => {
        const box = dialog.getBoundingClientRect();
        const inside = (selector) => {
          const r = dialog.querySelector(selector).getBoundingClientRect();
          return r.top >= box.top && r.bottom <= box.bottom && r.bottom <= window.innerHeight;
        };
        return {
          scrolls: dialog.scrollHeight > dialog.clientHeight,
          seen: ['[data-testid="pairing-qr"]', '[data-testid="pairing-countdown"]', 'input[readonly]', 'dl'].filter(inside),
          qr: dialog.querySelector('[data-testid="pairing-qr"]').getBoundingClientRect().width,
        };
      });
      assert.deepEqual(fit.seen, ['[data-testid="pairing-qr"]', '[data-testid="pairing-countdown"]', 'input[readonly]', 'dl']);
      assert.equal(fit.scrolls, false);
      assert.ok(fit.qr >= 140, `QR code ${fit.qr} px wide`);
      assert.ok(await button(page, 'Cancel').isVisible());
      assert.equal(await decodeQr(page, '[data-testid="pairing-qr"]'), await page.inputValue(`${DIALOG} input[readonly]`));
      await button(page, 'Cancel').click();
    } finally {
      await page.setViewportSize({ width: 1280, height: 720 });
    }
  });

  it('revokes the local token when the tray asks, whatever is open', async () => {
    const { page } = session;
    await pairFromOutside(control, { userId: 'u-2', name: 'Ben Beispiel', email: 'ben@example.com' });
    assert.equal((await control.call('unattended.status')).enrolled, true);
    await button(page, 'Settings').click();
    await page.waitForSelector(DIALOG);
    await page.evaluate(() => window.__emitHostEvent('unattended:revoke-requested', null));
    await visibleText(page, 'Revoke unattended access?');
    // Asked last, the confirmation lies above the settings and alone takes
    // an Escape; the real clicks below would fail on a covered button.
    await page.keyboard.press('Escape');
    await page.waitForSelector(REVOKE, { state: 'detached' });
    assert.ok(await page.$(`${DIALOG}[aria-label="Settings"]`));
    await page.evaluate(() => window.__emitHostEvent('unattended:revoke-requested', null));
    assert.deepEqual(await axeFindings(page, REVOKE), []);
    await page.click('text=Revoke now');
    await visibleText(page, 'Locally stored token deleted.');
    assert.equal((await control.call('unattended.status')).enrolled, false);
    await page.click(`${REVOKE} >> text=Close`);
    await page.keyboard.press('Escape');
    assert.equal(await page.$(DIALOG), null);
    await button(page, 'Pair host').waitFor({ timeout: 30_000 });
  });

  it('keeps the settings in the daemon across openings and page loads', async () => {
    const { page } = session;
    const state = () =>
      page.evaluate(() => ({
        switches: [...document.querySelectorAll('[role="switch"]')].map((s) => s.getAttribute('aria-checked')),
        level: ['Off', 'ReadOnly', 'Full'].find((name) => document.querySelector(`[role="radio"][aria-label="${name}"]`).getAttribute('aria-checked') === 'true'),
      }));
    await button(page, 'Settings').click();
    await page.waitForSelector(SETTINGS_LOADED, { timeout: 30_000 });
    const before = await state();
    await page.click('[role="switch"] >> nth=1');
    await page.click('[role="radio"][aria-label="Full"]');
    const expected = { switches: before.switches.map((on, n) => (n === 1 ? String(on !== 'true') : on)), level: 'Full' };
    await waitFor(async () => JSON.stringify(await state()) === JSON.stringify(expected), { what: 'the changed settings' });
    assert.deepEqual(await axeFindings(page, DIALOG), []);
    await page.keyboard.press('Escape');

    const fresh = await openMain(daemon);
    try {
      await button(fresh.page, 'Settings').click();
      await fresh.page.waitForSelector('[role="radio"][aria-label="Full"][aria-checked="true"]', { timeout: 30_000 });
      assert.equal(await fresh.page.getAttribute('[role="switch"] >> nth=1', 'aria-checked'), expected.switches[1]);
    } finally {
      await fresh.close();
    }
  });

  it('has no serious accessibility findings in any dialog, light or dark', async () => {
    const { page } = session;
    const judge = async (selector, what) => assert.deepEqual(await axeFindings(page, selector), [], what);
    for (const theme of ['light', 'dark']) {
      await setDark(page, theme === 'dark');
      await button(page, 'Pair host').click();
      await page.waitForSelector('[data-testid="pairing-qr"]', { timeout: 30_000 });
      await judge(DIALOG, `pairing (${theme})`);
      await page.keyboard.press('Escape');

      await pairFromOutside(control, { userId: 'u-3', name: 'Cleo Exempel', email: 'cleo@example.com' });
      await button(page, 'Manage pairings').click({ timeout: 30_000 });
      await visibleText(page, 'Cleo Exempel');
      await judge(DIALOG, `pairing management (${theme})`);
      await page.keyboard.press('Escape');

      for (const [name, loaded, what] of [
        ['Settings', SETTINGS_LOADED, 'settings'],
        ['About this app', `${DIALOG} >> text=0.5.2`, 'about'],
      ]) {
        await button(page, name).click();
        await page.waitForSelector(loaded, { timeout: 30_000 });
        await judge(DIALOG, `${what} (${theme})`);
        await page.keyboard.press('Escape');
        assert.equal(await page.$(DIALOG), null);
      }

      // Revoked for real, so the next round starts unpaired again.
      await page.evaluate(() => window.__emitHostEvent('unattended:revoke-requested', null));
      await page.waitForSelector(REVOKE);
      await judge(REVOKE, `revoke (${theme})`);
      await page.click('text=Revoke now');
      await visibleText(page, 'Locally stored token deleted.');
      await judge(REVOKE, `revoked (${theme})`);
      await page.click(`${REVOKE} >> text=Close`);
      await button(page, 'Pair host').waitFor({ timeout: 30_000 });
    }
    await setDark(page, false);
  });

  it('offers an update found by the first check and installs it with progress and a toast', async () => {
    const offer = { version: '1.4.0', date: '2026-04-12T10:23:00Z', body: 'Faster start.' };
    let page;
    let finish;
    const finishing = new Promise((resolve) => (finish = resolve));
    const progress = (payload) => page.evaluate((step) => window.__emitHostEvent('updater:download', step), payload);
    const main = await openMain(daemon, {
      'plugin:updater|check': async () => offer,
      // The shell reports the download as events while the command runs;
      // the test holds it halfway to look at the bar.
      'plugin:updater|download_and_install': async () => {
        await progress({ event: 'Started', data: { contentLength: 3 * 1048576 } });
        await progress({ event: 'Progress', data: { chunkLength: 1048576 } });
        await finishing;
        await progress({ event: 'Progress', data: { chunkLength: 2 * 1048576 } });
        await progress({ event: 'Finished' });
        return null;
      },
    });
    page = main.page;
    try {
      const dialog = page.getByRole('dialog', { name: 'Update available' });
      await dialog.waitFor({ timeout: 30_000 });
      const shown = await dialog.textContent();
      for (const part of ['Version 1.4.0 is available.', 'Faster start.', 'Published: 12.04.2026']) {
        assert.ok(shown.includes(part), `${part} in ${shown}`);
      }
      for (const dark of [false, true]) {
        await setDark(page, dark);
        assert.deepEqual(await axeFindings(page, DIALOG), [], `update (${dark ? 'dark' : 'light'})`);
      }
      await setDark(page, false);

      await button(page, 'Install now').click();
      const bar = page.getByRole('progressbar', { name: 'Download progress' });
      await waitFor(async () => (await bar.count()) === 1 && (await bar.getAttribute('aria-valuenow')) === '33', { what: 'a third downloaded' });
      assert.ok((await dialog.textContent()).includes('1.0 MB / 3.0 MB'));
      assert.ok((await dialog.textContent()).includes('Update is installing…'));
      assert.equal(await button(page, 'Install now').count(), 0);
      assert.deepEqual(await axeFindings(page, DIALOG), [], 'installing');

      finish();
      const toast = page.locator('[data-testid="toast-container"] [data-toast-type="success"]');
      await toast.waitFor({ timeout: 30_000 });
      assert.match(await toast.textContent(), /Update.*Version 1\.4\.0 installed/);
      await waitFor(async () => (await dialog.count()) === 0, { what: 'the dialog to close' });
      assert.ok(main.invoked.includes('plugin:updater|download_and_install'));
      assert.deepEqual(main.errors, []);
    } finally {
      finish();
      await main.close();
    }
  });
});

describe('permission overlay on the main page', { skip: daemonMissing }, () => {
  it('shows on macOS when a helper connects, keeps the window up and passes the accessibility check in both themes', async () => {
    const daemon = await createStandin();
    const control = await daemonControl(pages.browser, await daemon.start());
    const main = await openMain(daemon, {
      check_mac_permissions: async () => ({ os: 'macos', screenRecording: false, accessibility: true, allGranted: false }),
      request_screen_recording_access: async () => true,
      open_system_url: async () => null,
    });
    const { page } = main;
    try {
      assert.equal(await page.$('#permissions-title'), null);
      await control.call('sim.peerConnect');
      await visibleText(page, 'Permissions for remote access');
      await page.click('text=Allow');
      await visibleText(page, 'Find Qualmor Host in the list');
      assert.ok(main.invoked.includes('request_screen_recording_access'));
      for (const dark of [false, true]) {
        await setDark(page, dark);
        assert.deepEqual(await axeFindings(page, '[aria-labelledby="permissions-title"]'), [], dark ? 'dark' : 'light');
      }
      // Where the helper shows is the shell's to decide; the page never
      // minimises its own window under the overlay.
      assert.ok(!main.invoked.includes('minimize_window'), 'the window stays up for the overlay');
    } finally {
      await main.close();
      await control.close();
      await daemon.dispose();
    }
  });
});

describe('developer panel in the built bundle', { skip: daemonMissing }, () => {
  it('shows endpoint, uptime and round-trip; after "Stop service" a ping reads "Connection not open"', async () => {
    const daemon = await createStandin();
    let endpoint;
    try {
      const { page, close } = await openPage(pages.browser, `${pages.server.url}/?window=dev`, {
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
        await setDark(page, dark);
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
      await daemon.dispose();
    }
  });
});
