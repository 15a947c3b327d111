// The splash and the main window of the built bundle against the stand-in
// daemon: hand-over, the session card, a helper coming and going, the
// activity log, and an accessibility check in both themes.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openPage, waitFor } from './support/browser.mjs';
import { axeFindings } from './support/checks.mjs';
import { daemonControl } from './support/control.mjs';
import { ARTEFACTS as artefacts, builtPages } from './support/server.mjs';
import { createStandin, daemonMissing } from './support/standin.mjs';

// Outside the suite, so that its browser closes only after the suite's own
// clean-up, which still uses it.
const pages = builtPages();

describe('splash and main window against the stand-in daemon', { skip: daemonMissing }, () => {
  let daemon;
  let control;

  before(async () => {
    daemon = await createStandin();
    control = await daemonControl(pages.browser, await daemon.start());
  });

  after(async () => {
    await control?.close();
    await daemon?.dispose();
  });

  // The shell's commands as the page needs them, answered without moving a
  // window. A command the page has no business sending is refused, and the
  // page's `invoked` still names it.
  const shellCommands = {
    start_daemon: () => daemon.start(),
    'plugin:app|version': async () => '0.5.2',
    complete_splash: async () => null,
    show_window: async () => null,
    note_helper_connected: async () => null,
    note_helper_disconnected: async () => null,
    set_unattended_active: async () => null,
    check_mac_permissions: async () => ({ os: 'linux', screenRecording: true, accessibility: true, allGranted: true }),
  };

  async function openMain(options) {
    const session = await openPage(pages.browser, `${pages.server.url}/?window=main`, shellCommands, options);
    const id = session.page.locator('[data-testid="session-id"] .qualmor-selectable');
    await waitFor(async () => /^\d{3} \d{3} \d{3}$/.test(await id.textContent()), { what: 'a session ID' });
    return { ...session, id };
  }

  it('hands over from the splash after the daemon is up', async () => {
    const { page, invoked, errors, close } = await openPage(pages.browser, `${pages.server.url}/?window=splash`, shellCommands);
    try {
      await waitFor(() => invoked.includes('complete_splash'), { what: 'complete_splash' });
      assert.equal(await page.getByRole('status').textContent(), 'Opening main window');
      // Never handed over before the splash was up for 1.2 s.
      assert.ok((await page.evaluate(() => performance.now())) >= 1200);
      assert.equal(await page.getByText('Version 0.5.2').count(), 1);
      await page.screenshot({ path: join(artefacts, 'splash.png') });
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  it('shows the session in groups and copies the values as the daemon sent them', async () => {
    const { page, id, close, errors } = await openMain();
    try {
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: pages.server.url });
      const status = await control.call('session.status');
      assert.equal(await id.textContent(), status.SessionId.replace(/^(\d{3})(\d{3})(\d{3})$/, '$1 $2 $3'));
      const pin = page.locator('[data-testid="pin"] .qualmor-selectable');
      assert.match(await pin.textContent(), /^\d{3} \d{3}$/);
      assert.equal(await page.getByText('Connected to relay server').count(), 1);

      await id.click();
      await waitFor(async () => (await page.evaluate(() => navigator.clipboard.readText())) === status.SessionId, {
        what: 'the session ID on the clipboard',
      });
      await page.getByRole('group', { name: 'PIN' }).getByRole('button').first().click();
      await waitFor(async () => (await page.evaluate(() => navigator.clipboard.readText())) === status.Pin, {
        what: 'the PIN on the clipboard',
      });
      await page.screenshot({ path: join(artefacts, 'main-session.png') });
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  it('reports a helper to the shell, which shows the indicator, and offers a new session after the helper left', async () => {
    const { page, id, invoked, close } = await openMain();
    // The reports and any command that would move a window, as the page sent them.
    const moves = (from) => invoked.slice(from).filter((command) => /window|indicator|note_helper/.test(command));
    try {
      const oldId = await id.textContent();
      const from = invoked.length;
      await control.call('sim.peerConnect');
      await waitFor(() => invoked.includes('note_helper_connected'), { what: 'the arrival reported' });
      // The shell pins the indicator and minimises main on the report.
      assert.deepEqual(moves(from), ['note_helper_connected']);

      const left = invoked.length;
      await control.call('sim.peerDisconnect');
      const banner = page.getByTestId('session-lost');
      await banner.waitFor();
      assert.deepEqual(moves(left), ['note_helper_disconnected']);
      assert.match(await banner.textContent(), /Session ended/);
      await page.screenshot({ path: join(artefacts, 'main-session-lost.png') });

      await page.getByRole('button', { name: 'Start new session' }).click();
      await waitFor(async () => (await page.getByTestId('session-lost').count()) === 0, { what: 'the card again' });
      await waitFor(async () => /^\d{3} \d{3} \d{3}$/.test(await id.textContent()), { what: 'a new session ID' });
      assert.notEqual(await id.textContent(), oldId);
    } finally {
      await close();
    }
  });

  it('records a session and a pairing in the language of the page', async () => {
    const { page, close } = await openMain({ storage: { 'qualmor.locale': '{"locale":"de"}' } });
    try {
      await page.getByRole('button', { name: 'Protokoll öffnen' }).click();
      await page.getByRole('button', { name: /Neue Session-ID/ }).click();
      const started = await control.call('pairing.start', {});
      await control.call('sim.completePairing');
      const log = page.getByRole('log');
      await waitFor(async () => /Pairing abgeschlossen/.test(await log.textContent()), { what: 'the pairing in the log' });
      const lines = await log.locator(':scope > div').evaluateAll((rows) =>
        rows.map((row) => [...row.children].map((cell) => cell.textContent.trim()).slice(1).join(' ')),
      );
      // The daemon's own words stand in direction isolates; what is read is the same.
      const read = lines.map((line) => line.replace(/[\u2066-\u2069]/g, ''));
      for (const line of ['SUCCESS Session registriert (Relay-bereit)', `INFO Pairing gestartet (${started.deviceName})`, 'SUCCESS Pairing abgeschlossen']) {
        assert.ok(read.includes(line), `${line} in ${JSON.stringify(read)}`);
      }
      await page.screenshot({ path: join(artefacts, 'main-activity-log.png') });
    } finally {
      await close();
    }
  });

  it("keeps the daemon's texts within their boxes and to their own direction", async () => {
    const { page, close } = await openMain();
    try {
      // An overlong PIN stays inside its pill and the card.
      const status = await control.call('session.status');
      const pin = 'X'.repeat(80);
      await control.call('sim.emit', { method: 'session.credentials_ready', params: { sessionId: status.SessionId, pin } });
      const value = page.locator('[data-testid="pin"] .qualmor-selectable');
      await waitFor(async () => (await value.textContent()) === pin, { what: 'the long PIN' });
      const edges = await value.evaluate((element) => {
        const right = (node) => node.getBoundingClientRect().right;
        const pill = element.closest('[data-testid="pin"]');
        return { value: right(element), pill: right(pill), card: right(pill.closest('.rounded-lg')) };
      });
      assert.ok(edges.value <= edges.pill && edges.pill <= edges.card, JSON.stringify(edges));

      // A right-to-left override in what the daemon sent ends with it: the
      // words after it still read left to right.
      await page.getByRole('button', { name: 'Open log' }).click();
      await control.call('sim.emit', { method: 'capture.network_profile', params: { classification: 'wifi\u202e', natType: 'open', burstBudget: 64 } });
      const log = page.getByRole('log');
      await waitFor(async () => /tiles/.test(await log.textContent()), { what: 'the network profile line' });
      const leftToRight = await log.evaluate((area) => {
        const walker = document.createTreeWalker(area, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.data.indexOf('tiles');
          if (at < 0) continue;
          const left = (i) => {
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            return range.getBoundingClientRect().left;
          };
          return left(at) < left(at + 4);
        }
        return null;
      });
      assert.equal(leftToRight, true);
      await page.screenshot({ path: join(artefacts, 'main-daemon-texts.png') });
    } finally {
      await close();
    }
  });

  it('keeps a reader of older log lines where they are', async () => {
    const { page, close } = await openMain();
    try {
      await page.getByRole('button', { name: 'Open log' }).click();
      const emit = (n) => control.call('sim.emit', { method: 'pairing.started', params: { deviceName: `device ${n}` } });
      for (let n = 1; n <= 30; n += 1) await emit(n);
      const log = page.getByRole('log');
      await waitFor(async () => /device 30/.test(await log.textContent()), { what: 'thirty lines' });
      const atBottom = () => log.evaluate((area) => area.scrollHeight - area.scrollTop - area.clientHeight < 1);
      assert.ok(await atBottom(), 'the log follows new lines');
      await log.evaluate((area) => (area.scrollTop = 0));
      await emit(31);
      await waitFor(async () => /device 31/.test(await log.textContent()), { what: 'line 31' });
      assert.equal(await log.evaluate((area) => area.scrollTop), 0);
    } finally {
      await close();
    }
  });

  it('keeps the ID and PIN, and the start button of the banner, in view with a full log', async () => {
    const { page, close } = await openMain();
    try {
      await page.setViewportSize({ width: 600, height: 460 });
      await page.getByRole('button', { name: 'Open log' }).click();
      for (let n = 1; n <= 40; n += 1) await control.call('sim.emit', { method: 'session.peer_ready' });
      const log = page.getByRole('log');
      await waitFor(async () => (await log.textContent()).split('Peer ready').length > 40, { what: 'forty lines' });
      const inView = (selector) =>
        page.$eval(selector, (element) => {
          const r = element.getBoundingClientRect();
          const area = document.querySelector('main').getBoundingClientRect();
          return r.top >= area.top && r.bottom <= area.bottom;
        });
      for (const size of [{ width: 600, height: 460 }, { width: 720, height: 560 }]) {
        await page.setViewportSize(size);
        assert.ok(await inView('[data-testid="session-id"]'), `session ID at ${size.height}`);
        assert.ok(await inView('[data-testid="pin"]'), `PIN at ${size.height}`);
        assert.ok(await log.evaluate((area) => area.scrollHeight > area.clientHeight), 'the log scrolls inside');
      }
      await page.screenshot({ path: join(artefacts, 'main-log-full.png') });
      await control.call('sim.emit', { method: 'session.error', params: { message: 'relay refused' } });
      await page.getByTestId('session-lost').waitFor();
      assert.ok(await inView('[data-testid="session-lost"] button'), 'the start button');
    } finally {
      await close();
    }
  });

  it('has no serious accessibility findings in the splash and main window, light and dark', async () => {
    // The splash while it starts, and once it found no daemon beside a packaged shell.
    const splashes = [
      [{ start_daemon: () => new Promise(() => {}) }, 'Version 0.5.2', 'splash-dark.png'],
      [
        {
          start_daemon: async () => {
            throw Object.assign(new Error('cannot resolve repo root from pondra exe path'), { code: 'daemon-missing' });
          },
          bundled_daemon_path: async () => '/usr/lib/qualmor-host/Qualmor.Host.Daemon',
        },
        'looked for it here: /usr/lib/qualmor-host/Qualmor.Host.Daemon',
        'splash-daemon-missing-dark.png',
      ],
    ];
    for (const [commands, shown, shot] of splashes) {
      const splash = await openPage(pages.browser, `${pages.server.url}/?window=splash`, { 'plugin:app|version': async () => '0.5.2', ...commands });
      try {
        await splash.page.getByText(shown).waitFor();
        assert.deepEqual(await axeFindings(splash.page), []);
        await splash.page.evaluate(() => document.documentElement.classList.add('dark'));
        assert.deepEqual(await axeFindings(splash.page), []);
        await splash.page.screenshot({ path: join(artefacts, shot) });
      } finally {
        await splash.close();
      }
    }

    const { page, close } = await openMain();
    try {
      // The log open with a line of every level.
      await page.getByRole('button', { name: 'Open log' }).click();
      for (const method of ['capture.started', 'pairing.expired', 'capture.error', 'session.peer_ready']) {
        await control.call('sim.emit', { method });
      }
      await waitFor(async () => /Peer ready/.test(await page.getByRole('log').textContent()), { what: 'four lines' });
      assert.deepEqual(await axeFindings(page), []);
      // The values are text to a screen reader, named by their labels.
      const tree = await page.locator('main').ariaSnapshot();
      assert.match(tree, /group "Session ID":\s*\n\s*- text: Session ID \d{3} \d{3} \d{3}\n/);
      assert.match(tree, /group "PIN":\s*\n\s*- text: PIN \d{3} \d{3}\n/);
      await page.getByRole('button', { name: 'Toggle dark mode' }).click();
      assert.deepEqual(await axeFindings(page), []);
      await page.screenshot({ path: join(artefacts, 'main-dark.png') });

      await control.call('sim.emit', { method: 'session.error', params: { message: 'relay refused' } });
      await page.getByTestId('session-lost').waitFor();
      assert.deepEqual(await axeFindings(page), []);
      await page.screenshot({ path: join(artefacts, 'main-session-lost-dark.png') });
      await page.getByRole('button', { name: 'Toggle dark mode' }).click();
      assert.deepEqual(await axeFindings(page), []);

      // Paired, with two helpers watching: both header badges.
      await control.call('sim.emit', { method: 'unattended.completed' });
      await control.call('sim.setPeerCount', { count: 2 });
      await page.getByTestId('host-peer-count-badge').waitFor();
      await page.getByText('Paired', { exact: true }).waitFor();
      assert.deepEqual(await axeFindings(page), []);
      await page.getByRole('button', { name: 'Toggle dark mode' }).click();
      assert.deepEqual(await axeFindings(page), []);
      await page.screenshot({ path: join(artefacts, 'main-paired-dark.png') });
    } finally {
      await close();
    }
  });
});
