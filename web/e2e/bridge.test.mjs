// The shell's bridge scripts themselves (native/shell/bridge_page.js in the
// page's world, bridge_relay.js in an isolated world of its own) in a real
// browser, with the shell's message handler played by a small fake inside
// the isolated world: every call settles once, events reach their listeners,
// and neither the page's world nor a foreign frame can reach past
// `__qualmorHost`.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, waitFor } from './support/browser.mjs';

const NATIVE = new URL('../../native/shell/', import.meta.url);
const TOP = 'http://qualmor.test/';
const FOREIGN = 'http://foreign.test/frame';

// The shell's handler as the relay sees it: postMessage(text) → a promise of
// the JSON answer text. Defined in the isolated world before the relay, so
// the page's world cannot see it, as it cannot see WebKit's.
function fakeShell() {
  const received = [];
  const answer = (id, outcome) => JSON.stringify({ id, ...outcome });
  const commands = {
    echo: (args) => ({ ok: args }),
    later: (args) => new Promise((done) => setTimeout(() => done({ ok: args }), args.ms)),
    received: () => ({ ok: received }),
    'plugin:event|listen': () => ({ ok: received.length }),
    'plugin:event|unlisten': () => ({ ok: null }),
    emit: ({ event, payload }) => {
      setTimeout(() => window.__qualmorDeliver(JSON.stringify({ event, payload })));
      return { ok: null };
    },
  };
  const handler = {
    async postMessage(text) {
      const { id, command, args } = JSON.parse(text);
      received.push({ command, args });
      // WebKit rejects the page's promise when the handler fails.
      if (command === 'fail') throw new Error('the handler failed');
      const run = commands[command];
      const outcome = run ? await run(args) : { error: `Command ${command} not found` };
      // A second answer to the same call, which must change nothing.
      if (command === 'twice') {
        setTimeout(() =>
          document.dispatchEvent(new CustomEvent('qualmor-host:response', { detail: answer(id, { ok: 'again' }) })));
        return answer(id, { ok: 'first' });
      }
      return answer(id, outcome);
    },
  };
  window.webkit = { messageHandlers: { qualmorHost: handler, qualmorLink: { postMessage: async () => null } } };
}

// WebKit injects both scripts into the top frame only; Chromium's DevTools
// protocol has no such choice, so the harness adds the guard.
const topFrameOnly = (source) => `if (window === window.top) {\n${source}\n}`;

const FOREIGN_FRAME = `<!doctype html><script>
const report = {};
const attempt = (name, reach) => {
  try { report[name] = String(reach()); } catch (error) { report[name] = error.name; }
};
attempt('ownBridge', () => typeof window.__qualmorHost);
attempt('parentBridge', () => typeof parent.__qualmorHost);
attempt('parentDocument', () => typeof parent.document.dispatchEvent);
const request = JSON.stringify({ id: 999, command: 'echo', args: { from: 'frame' } });
document.dispatchEvent(new CustomEvent('qualmor-host:request', { detail: request }));
parent.postMessage(request, '*');
parent.postMessage({ frameReport: report }, '*');
</script>`;

describe('the bridge scripts in the page', () => {
  let browser;
  let page;

  before(async () => {
    const [pageScript, relayScript] = await Promise.all(
      ['bridge_page.js', 'bridge_relay.js'].map((name) => readFile(new URL(name, NATIVE), 'utf8')),
    );
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.route('**/*', (route) => {
      const url = route.request().url();
      if (url === FOREIGN) return route.fulfill({ contentType: 'text/html', body: FOREIGN_FRAME });
      if (url === TOP) return route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>top</title>' });
      return route.fulfill({ status: 404 });
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Page.enable');
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', {
      source: topFrameOnly(`(${fakeShell})();\n${relayScript}`),
      worldName: 'qualmor-bridge',
    });
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: topFrameOnly(pageScript) });
    await page.goto(TOP);
  });

  after(async () => {
    await browser?.close();
  });

  // Runs `body(host)` in the page's world and answers what it returns.
  const inPage = (body, arg) =>
    page.evaluate(([source, value]) => new Function('host', 'arg', `return (${source})(host, arg)`)(window.__qualmorHost, value), [
      body.toString(),
      arg,
    ]);

  it('settles every call with its own answer, and rejects with the shell text', async () => {
    const outcomes = await inPage(async (host) => {
      // A call that has not settled within two seconds never will.
      const hung = () => new Promise((done) => setTimeout(() => done('never settled'), 2000));
      const settle = (promise) =>
        Promise.race([promise.then((ok) => ({ ok }), (error) => ({ error: String(error).replace(/:.*/s, '') })), hung()]);
      const circular = {};
      circular.self = circular;
      return Promise.all([
        settle(host.invoke('later', { ms: 30 })),
        settle(host.invoke('echo', { n: 1 })),
        settle(host.invoke('echo')),
        settle(host.invoke('no_such_command', {})),
        settle(host.invoke('fail', {})),
        settle(host.invoke('twice', {})),
        settle(host.invoke('echo', { big: 1n })),
        settle(host.invoke('echo', circular)),
      ]);
    });
    assert.deepEqual(outcomes, [
      { ok: { ms: 30 } },
      { ok: { n: 1 } },
      { ok: {} },
      { error: 'Command no_such_command not found' },
      { error: 'the handler failed' },
      { ok: 'first' },
      { error: 'TypeError' },
      { error: 'TypeError' },
    ]);
    // Arguments that cannot be sent never reach the shell.
    const received = await inPage((host) => host.invoke('received'));
    assert.deepEqual(
      received.map((call) => call.command),
      ['later', 'echo', 'echo', 'no_such_command', 'fail', 'twice', 'received'],
    );
    // A second answer to a settled call is ignored; the next call gets its own.
    assert.equal(await inPage((host) => host.invoke('echo', { after: 'all that' }).then((ok) => ok.after)), 'all that');
  });

  it('hands events to their listeners until unlistened, whatever another listener throws', async () => {
    const seen = await inPage(async (host) => {
      const seen = [];
      const sleep = () => new Promise((done) => setTimeout(done, 50));
      await host.listen('tick', () => {
        throw new Error('a listener that fails');
      });
      const unlisten = await host.listen('tick', ({ event, payload }) => seen.push([event, payload]));
      await host.listen('other', ({ event, payload }) => seen.push([event, payload]));
      seen.push(typeof unlisten);
      await host.invoke('emit', { event: 'tick', payload: 1 });
      await sleep();
      unlisten();
      unlisten();
      await host.invoke('emit', { event: 'tick', payload: 2 });
      await host.invoke('emit', { event: 'other', payload: 3 });
      await sleep();
      return seen;
    });
    assert.deepEqual(seen, ['function', ['tick', 1], ['other', 3]]);
    const received = await inPage((host) => host.invoke('received'));
    assert.equal(received.filter((call) => call.command === 'plugin:event|unlisten').length, 1);
  });

  it('leaves the page nothing but a fixed __qualmorHost', async () => {
    const reach = await inPage((host) => {
      window.__qualmorHost = { invoke: () => 'forged' };
      return {
        same: window.__qualmorHost === host,
        frozen: Object.isFrozen(host),
        members: Object.keys(host).sort(),
        webkit: typeof window.webkit,
        deliver: typeof window.__qualmorDeliver,
      };
    });
    assert.deepEqual(reach, { same: true, frozen: true, members: ['invoke', 'listen'], webkit: 'undefined', deliver: 'undefined' });
  });

  it('gives a foreign frame no way to the shell', async () => {
    await page.evaluate((src) => {
      window.__frameReport = null;
      window.addEventListener('message', (e) => {
        if (e.data && e.data.frameReport) window.__frameReport = e.data.frameReport;
      });
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.append(frame);
    }, FOREIGN);
    const report = await waitFor(() => page.evaluate(() => window.__frameReport), { what: "the frame's report" });
    assert.deepEqual(report, { ownBridge: 'undefined', parentBridge: 'SecurityError', parentDocument: 'SecurityError' });
    const received = await inPage((host) => host.invoke('received'));
    assert.ok(!received.some((call) => call.args && call.args.from === 'frame'), JSON.stringify(received));
  });
});
