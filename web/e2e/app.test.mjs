// The built bundle in a real browser: routing per window value, the page
// markers and the main window's context-menu guard.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { openPage, waitFor } from './support/browser.mjs';
import { ARTEFACTS as artefacts, builtPages } from './support/server.mjs';

const pages = builtPages();

async function open(search, commands) {
  const session = await openPage(pages.browser, `${pages.server.url}/${search}`, commands);
  await session.page.waitForSelector('[data-testid^="view-"]');
  return session;
}

// A real right click on the element; reports whether the page kept the
// browser's context menu from opening.
async function rightClickBlocked(page, selector) {
  await page.evaluate(() => {
    window.__lastContextMenu = null;
    window.addEventListener('contextmenu', (event) => (window.__lastContextMenu = event), { capture: true, once: true });
  });
  await page.click(selector, { button: 'right' });
  return page.evaluate(() => window.__lastContextMenu.defaultPrevented);
}

describe('window routing', () => {
  for (const [search, view, indicator] of [
    ['', 'view-main', false],
    ['?window=main', 'view-main', false],
    ['?window=splash', 'view-splash', false],
    ['?window=dev', 'view-dev', false],
    ['?window=connected-indicator', 'view-connected-indicator', true],
    ['?window=Connected-Indicator', 'view-main', false],
    ['?window=pairing', 'view-main', false],
    ['?window=pairing-mgmt', 'view-main', false],
    ['?window=whatever', 'view-main', false],
  ]) {
    it(`"${search}" shows ${view}`, async () => {
      const { page, errors, close } = await open(search);
      try {
        const shown = await page.$$eval('[data-testid^="view-"]', (views) => views.map((v) => v.dataset.testid));
        assert.deepEqual(shown, [view]);
        const page_ = await page.evaluate(() => ({
          indicator: document.documentElement.classList.contains('indicator-window'),
          lang: document.documentElement.lang,
          title: document.title,
          background: getComputedStyle(document.body).backgroundColor,
          sockets: window.__sockets.length,
          toastStore: typeof window.__qualmorToast?.show,
        }));
        assert.equal(page_.indicator, indicator);
        assert.equal(page_.lang, 'en');
        assert.equal(page_.title, 'Qualmor Host');
        assert.equal(page_.background, indicator ? 'rgba(0, 0, 0, 0)' : 'rgb(255, 255, 255)');
        // A socket needs the endpoint that only start_daemon gives, and
        // this bridge has no start_daemon: whatever a view tries, no page
        // talks to a daemon on its own.
        assert.equal(page_.sockets, 0);
        assert.equal(page_.toastStore, 'function');
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }

  it('keeps the indicator page transparent whatever a view paints', async () => {
    const { page, close } = await open('?window=connected-indicator');
    try {
      const backgrounds = await page.evaluate(() => {
        document.body.style.background = 'red';
        document.getElementById('root').style.backgroundColor = 'blue';
        return [document.documentElement, document.body, document.getElementById('root')].map(
          (element) => getComputedStyle(element).backgroundColor,
        );
      });
      assert.deepEqual(backgrounds, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    } finally {
      await close();
    }
  });
});

describe('indicator for keyboard and screen reader', () => {
  it('lets only the tab take focus while collapsed, and names the clock and every control apart', async () => {
    const { page, close } = await open('?window=connected-indicator', {
      start_daemon: async () => {
        throw 'no daemon here';
      },
      slide_connected_indicator: async () => null,
    });
    // The tab and every element that Tab reaches after it, by accessible name.
    const focusedName = () =>
      page.evaluate(() => {
        const focused = document.activeElement;
        return !focused || focused === document.body ? null : (focused.getAttribute('aria-label') ?? focused.textContent);
      });
    const tabStops = async () => {
      await page.locator('button[aria-expanded]').focus();
      const names = [await focusedName()];
      for (let i = 0; i < 6; i += 1) {
        await page.keyboard.press('Tab');
        const name = await focusedName();
        if (name === null || names.includes(name)) break;
        names.push(name);
      }
      return names;
    };
    try {
      // Collapsed, the tab's own name says that support is on and for how long.
      const collapsed = 'Remote support active for less than a minute';
      assert.deepEqual(await tabStops(), [collapsed]);
      await page.getByRole('button', { name: collapsed }).click();
      assert.deepEqual(await tabStops(), ['Collapse panel', 'Close details', 'Show host window', 'End session']);
      const snapshot = await page.getByTestId('indicator-panel').ariaSnapshot();
      assert.match(snapshot, /status "Remote support active"/);
      assert.match(snapshot, /status "Connected for \d\d:\d\d"/);
    } finally {
      await close();
    }
  });
});

describe('context-menu guard', () => {
  it('blocks the menu on plain text of the main window, but not in fields or opted-in elements', async () => {
    const { page, close } = await open('?window=main');
    try {
      await page.evaluate(() => {
        document.getElementById('root').insertAdjacentHTML(
          'beforeend',
          '<input id="field"><p id="plain">plain</p><div data-allow-context-menu><span id="opted">opted</span></div>' +
            '<h2 id="heading">Heading</h2><span class="qualmor-selectable"><b id="pin">123 456</b></span>',
        );
      });
      assert.equal(await rightClickBlocked(page, '#plain'), true);
      assert.equal(await rightClickBlocked(page, '#field'), false);
      assert.equal(await rightClickBlocked(page, '#opted'), false);

      const selection = await page.evaluate(() => ({
        locked: document.documentElement.getAttribute('data-qualmor-locked'),
        heading: getComputedStyle(document.getElementById('heading')).userSelect,
        pin: getComputedStyle(document.getElementById('pin')).userSelect,
        field: getComputedStyle(document.getElementById('field')).userSelect,
      }));
      assert.deepEqual(selection, { locked: 'true', heading: 'none', pin: 'text', field: 'text' });
    } finally {
      await close();
    }
  });

  it('leaves the splash window its menu and its selection', async () => {
    const { page, close } = await open('?window=splash');
    try {
      assert.equal(await rightClickBlocked(page, '[data-testid="view-splash"]'), false);
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-qualmor-locked')), false);
    } finally {
      await close();
    }
  });
});

describe('toasts', () => {
  it('draws toasts of the page store in the main window only', async () => {
    const main = await open('?window=main');
    try {
      await main.page.evaluate(() => {
        window.__qualmorToast.success('Version 1.2.3 installed', 'Update');
        window.__qualmorToast.error('Something broke');
      });
      const toasts = main.page.locator('[data-testid="toast-container"] [role="status"]');
      await waitFor(async () => (await toasts.count()) === 2, { what: 'two toasts' });
      assert.deepEqual(await toasts.evaluateAll((list) => list.map((t) => [t.dataset.toastType, t.ariaLive])), [
        ['success', 'polite'],
        ['error', 'assertive'],
      ]);
      // The newest sits on top of the stack.
      const [older, newer] = await toasts.evaluateAll((list) => list.map((t) => t.getBoundingClientRect().top));
      assert.ok(newer < older);
      await main.page.getByRole('button', { name: 'Close' }).first().click();
      await waitFor(async () => (await toasts.count()) === 1, { what: 'the closed toast to go' });
      await main.page.screenshot({ path: join(artefacts, 'main-toasts.png') });
    } finally {
      await main.close();
    }

    const splash = await open('?window=splash');
    try {
      const id = await splash.page.evaluate(() => window.__qualmorToast.info('stored, not drawn'));
      assert.equal(id, 'toast-1');
      assert.equal(await splash.page.locator('[data-testid="toast-container"]').count(), 0);
    } finally {
      await splash.close();
    }
  });
});

describe('theme', () => {
  it('switches every colour token with the dark class and back', async () => {
    const { page, close } = await open('?window=main');
    try {
      const colours = () =>
        page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color]);
      const light = await colours();
      assert.deepEqual(light, ['rgb(255, 255, 255)', 'rgb(15, 23, 42)']);
      await page.evaluate(() => document.documentElement.classList.toggle('dark'));
      assert.deepEqual(await colours(), ['rgb(11, 18, 32)', 'rgb(241, 245, 249)']);
      await page.evaluate(() => document.documentElement.classList.toggle('dark'));
      assert.deepEqual(await colours(), light);
    } finally {
      await close();
    }
  });
});

describe('language', () => {
  it('loads the locale module and asks the system only when no language is stored', async () => {
    const commands = { 'plugin:os|locale': async () => 'de_CH' };
    const loadsLocaleModule = (requested) => requested.some((path) => /osLocale-.*\.js$/.test(path));

    const fresh = await open('?window=splash', commands);
    try {
      await waitFor(() => fresh.invoked.includes('plugin:os|locale'), { what: 'the locale query' });
      assert.ok(loadsLocaleModule(fresh.requested));
    } finally {
      await fresh.close();
    }

    const chosen = await openPage(pages.browser, `${pages.server.url}/?window=splash`, commands, {
      storage: { 'qualmor.locale': '{"locale":"en"}' },
    });
    try {
      await chosen.page.waitForSelector('[data-testid="view-splash"]');
      await chosen.page.waitForLoadState('networkidle');
      assert.ok(!chosen.invoked.includes('plugin:os|locale'));
      assert.ok(!loadsLocaleModule(chosen.requested));
    } finally {
      await chosen.close();
    }
  });

  // The toast close button is the main window's first translated text. With
  // `osLocale`, the system's answer is held back until the first reading.
  async function closeLabels(options, osLocale) {
    let release;
    const answered = new Promise((resolve) => (release = resolve));
    const commands = osLocale ? { 'plugin:os|locale': async () => (await answered, osLocale) } : {};
    const session = await openPage(pages.browser, `${pages.server.url}/?window=main`, commands, options);
    try {
      await session.page.waitForSelector('[data-testid="toast-container"]', { state: 'attached' });
      const label = () =>
        session.page.evaluate(() => {
          window.__qualmorToast.clear();
          window.__qualmorToast.info('x', undefined, 0);
          return new Promise((done) =>
            requestAnimationFrame(() => done(document.querySelector('[data-toast-id] button').ariaLabel)),
          );
        });
      const first = await label();
      if (!osLocale) return [first];
      await waitFor(() => session.invoked.includes('plugin:os|locale'), { what: 'the locale query' });
      release();
      const next = await waitFor(async () => {
        const now = await label();
        return now !== first ? now : null;
      }, { what: 'the system language' });
      return [first, next];
    } finally {
      await session.close();
    }
  }

  it('fetches the texts of its own language only, and falls back to English without them', async () => {
    const catalogs = (requested) => requested.filter((path) => /\.json$/.test(path)).map((path) => path.split('/').pop().split('-')[0]);
    const german = await openPage(pages.browser, `${pages.server.url}/?window=main`, {}, { locale: 'de-CH' });
    try {
      // The header's tagline, which stays: without a daemon the session card
      // gives way to the start failure moments after the texts arrive.
      await german.page.waitForSelector('text=Bereit für Remote-Support-Sitzungen');
      assert.deepEqual(catalogs(german.requested), ['de']);
    } finally {
      await german.close();
    }
    assert.deepEqual(await closeLabels({ locale: 'de-CH', unreachable: /\/de-[^/]*\.json$/ }), ['Close']);
    // A file that never arrives holds the first render back only briefly.
    assert.deepEqual(await closeLabels({ locale: 'de-CH', stalled: /\/de-[^/]*\.json$/ }), ['Close']);
  });

  it('starts in the stored or the web view language and follows the operating system', async () => {
    assert.deepEqual(await closeLabels({ locale: 'de-CH' }), ['Schliessen']);
    assert.deepEqual(await closeLabels({ locale: 'de-CH', storage: { 'qualmor.locale': '{"locale":"it"}' } }), ['Chiudi']);
    assert.deepEqual(await closeLabels({ locale: 'pt-BR' }, 'fr_FR'), ['Close', 'Fermer']);
  });
});
