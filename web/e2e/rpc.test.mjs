// The daemon RPC client in a real browser against the stand-in daemon:
// calls, notifications, and reconnection after the daemon died.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openPage, waitFor } from './support/browser.mjs';
import { buildHarness } from './support/harness.mjs';
import { serveDirectory } from './support/server.mjs';
import { createStandin, daemonMissing } from './support/standin.mjs';

// Skipped only when the stand-in has not been built; CI always builds it.
describe('daemon RPC client against the stand-in daemon', () => {
  let harnessDir;
  let server;
  let browser;
  let daemon;
  let session;

  before(async () => {
    if (daemonMissing) return;
    harnessDir = await buildHarness();
    server = await serveDirectory(harnessDir);
    browser = await launchBrowser();
    // The daemon leaves this one method unanswered, so a call can be caught
    // waiting when the daemon dies.
    daemon = await createStandin({ QUALMOR_STANDIN_SILENT_METHOD: 'session.refreshPin' });
    session = await openPage(browser, `${server.url}/`, { start_daemon: () => daemon.start() });
    await session.page.waitForFunction(() => window.__rpc !== undefined);
  });

  after(async () => {
    await session?.close();
    await browser?.close();
    await server?.close();
    await daemon?.dispose();
    if (harnessDir) await rm(harnessDir, { recursive: true, force: true });
  });

  const call = (method, params) =>
    session.page.evaluate(
      ([m, p]) => window.__rpc.call(m, p).then((result) => ({ result }), (error) => ({ error: error.message })),
      [method, params],
    );
  const received = () => session.page.evaluate(() => window.__rpc.received.map((n) => n.method));

  it('calls methods and receives notifications over one connection', { skip: daemonMissing }, async () => {
    await session.page.evaluate(() => window.__rpc.listen('session.peer_connected'));
    const status = await call('getStatus');
    assert.equal(status.result?.role, 'host');
    assert.ok(typeof status.result?.uptimeSeconds === 'number');

    assert.deepEqual(await call('sim.emit', { method: 'session.peer_connected' }), { result: { success: true } });
    await waitFor(async () => (await received()).includes('session.peer_connected'), { what: 'the notification' });

    const unknown = await call('no.such.method');
    assert.ok(unknown.error, 'an unknown method is refused with the daemon message');
    assert.equal(session.invoked.filter((c) => c === 'start_daemon').length, 1);
    assert.equal(await session.page.evaluate(() => window.__sockets.length), 1);
  });

  it('reports a dead daemon as a lost connection and reconnects to its successor', { skip: daemonMissing }, async () => {
    const firstPid = daemon.pid;
    await session.page.evaluate(() => {
      window.__lost = window.__rpc.call('session.refreshPin').then(
        () => 'answered',
        (error) => error.message,
      );
    });
    await waitFor(() => session.page.evaluate(() => window.__rpc.pendingCount() === 1), { what: 'the call to be sent' });
    await daemon.kill();
    assert.equal(await session.page.evaluate(() => window.__lost), 'Connection lost.');

    // The client comes back by itself; its start_daemon starts a new daemon.
    await waitFor(() => session.page.evaluate(() => window.__rpc.open()), { what: 'the reconnection' });
    assert.notEqual(daemon.pid, firstPid);
    assert.equal(await session.page.evaluate(() => window.__rpc.reconnectAttempt()), 0);
    assert.equal(await session.page.evaluate(() => window.__sockets.length), 2);

    const before = (await received()).length;
    assert.ok(!(await call('sim.emit', { method: 'session.peer_connected' })).error);
    await waitFor(async () => (await received()).length === before + 1, { what: 'a notification after reconnecting' });
    assert.ok(!(await call('ping')).error);
  });
});
