import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  adoptSystemLocale,
  changeLanguage,
  currentLanguage,
  initialLanguage,
  startLanguageSync,
  t,
  useTranslation,
} from '../foundation/i18n';
import { normalizeLocale } from '../foundation/languages';
import { PreferenceStore } from '../foundation/preferences';

afterEach(() => {
  localStorage.clear();
});

describe('choosing the language', () => {
  it.each([
    [undefined, 'en'],
    ['', 'en'],
    ['de', 'de'],
    ['de-CH', 'de'],
    ['fr_FR', 'fr'],
    ['IT-it', 'it'],
    ['EN', 'en'],
    ['pt-BR', 'en'],
    ['es', 'en'],
    ['german', 'en'],
  ])('normalizes %j to %s', (tag, code) => {
    expect(normalizeLocale(tag)).toBe(code);
  });

  it.each([
    [{ locale: 'it' as const }, 'de-CH', 'it'],
    [{}, 'de-CH', 'de'],
    [{}, 'pt-BR', 'en'],
    [{}, undefined, 'en'],
    [{}, '', 'en'],
  ])('starts a page with %j and web view language %j in %s', (record, navigatorLanguage, code) => {
    expect(initialLanguage(record, navigatorLanguage)).toBe(code);
  });

  it('turns to the operating system language once it answers', async () => {
    const store = new PreferenceStore(localStorage);
    let answer!: (locale: string) => void;
    const detection = adoptSystemLocale(store, () => new Promise((resolve) => (answer = resolve)));
    expect(currentLanguage()).toBe('en');
    answer('fr_FR');
    await detection;
    expect(currentLanguage()).toBe('fr');
  });

  it('never asks the system when a language is stored, and never overrides a choice made meanwhile', async () => {
    localStorage.setItem('qualmor.locale', '{"locale":"en"}');
    let asked = 0;
    await adoptSystemLocale(new PreferenceStore(localStorage), async () => {
      asked += 1;
      return 'de_DE';
    });
    expect(asked).toBe(0);

    localStorage.clear();
    const store = new PreferenceStore(localStorage);
    await adoptSystemLocale(store, async () => {
      store.set({ locale: 'it' });
      return 'de_DE';
    });
    expect(currentLanguage()).not.toBe('de');
  });

  it('keeps the language when the system cannot be asked', async () => {
    await adoptSystemLocale(new PreferenceStore(localStorage), () => Promise.reject(new Error('no module')));
    expect(currentLanguage()).toBe('en');
  });

  it('follows an explicit choice as soon as its texts are there, but not a return to the system default', async () => {
    const store = new PreferenceStore(localStorage);
    window.__qualmorHost = { invoke: () => Promise.reject('no host'), listen: () => Promise.reject('no host') };
    const stop = startLanguageSync(store);
    store.set({ locale: 'de' });
    await vi.waitFor(() => expect(currentLanguage()).toBe('de'));
    expect(localStorage.getItem('qualmor.locale')).toBe('{"locale":"de"}');
    store.set({ locale: undefined });
    expect(currentLanguage()).toBe('de');
    stop();
  });
});

// Each case starts a fresh page: no language but English is loaded yet, and
// every load waits until the test finishes or fails it.
describe('switching while texts load', () => {
  type Fresh = typeof import('../foundation/i18n');
  let i18n: Fresh;
  let loads: Map<string, { finish: () => void; fail: () => void }>;

  beforeEach(async () => {
    vi.resetModules();
    i18n = await import('../foundation/i18n');
    loads = new Map();
    const { catalogLoads } = await import('./catalogs');
    catalogLoads.hold = (language) =>
      new Promise((finish, fail) => loads.set(language, { finish: () => finish(), fail: () => fail(new Error('HTTP 404')) }));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(async () => {
    (await import('./catalogs')).catalogLoads.hold = null;
  });
  // Lets a held load finish and waits until its texts are in and the page
  // had its chance to switch.
  const finish = async (language: string) => {
    loads.get(language)!.finish();
    await vi.waitFor(() => expect(i18n.t('common.close', { lng: language })).not.toBe('Close'));
    await new Promise((resolve) => setTimeout(resolve));
  };

  it.each([
    ['Deutsch, then English', ['de', 'en'], ['de'], 'en', 'Close'],
    ['Deutsch, then Italiano, Italian first', ['de', 'it'], ['it', 'de'], 'it', 'Chiudi'],
    ['Deutsch, then Italiano, German first', ['de', 'it'], ['de', 'it'], 'it', 'Chiudi'],
    ['Deutsch, Italiano, Deutsch', ['de', 'it', 'de'], ['de', 'it'], 'de', 'Schliessen'],
  ])('ends with the last choice: %s', async (_, chosen, finished, language, close) => {
    const switches = chosen.map((code) => i18n.changeLanguage(code as never));
    for (const code of finished) await finish(code);
    await Promise.all(switches);
    expect(i18n.currentLanguage()).toBe(language);
    expect(i18n.t('common.close')).toBe(close);
  });

  it('keeps a choice made while the system language loads', async () => {
    const store = new PreferenceStore(localStorage);
    const stop = i18n.startLanguageSync(store);
    const detection = i18n.adoptSystemLocale(store, async () => 'fr_FR');
    await vi.waitFor(() => expect(loads.has('fr')).toBe(true));
    store.set({ locale: 'en' });
    await finish('fr');
    await detection;
    expect(i18n.currentLanguage()).toBe('en');
    stop();
  });

  it('stays in the shown language when the texts fail, and tries again on the next choice', async () => {
    const store = new PreferenceStore(localStorage);
    const stop = i18n.startLanguageSync(store);
    store.set({ locale: 'de' });
    loads.get('de')!.fail();
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalled());
    expect(i18n.currentLanguage()).toBe('en');
    loads.clear();
    store.set({ locale: 'de' });
    await finish('de');
    await vi.waitFor(() => expect(i18n.currentLanguage()).toBe('de'));
    expect(i18n.t('common.close')).toBe('Schliessen');
    stop();
  });

  it('drops a choice still loading when the user returns to the system default', async () => {
    const store = new PreferenceStore(localStorage);
    const stop = i18n.startLanguageSync(store);
    store.set({ locale: 'de' });
    store.set({ locale: undefined });
    await finish('de');
    expect(i18n.currentLanguage()).toBe('en');
    stop();
  });

  it('renders the first time without waiting longer than the bound, and turns once the texts arrive', async () => {
    vi.useFakeTimers();
    let ready = false;
    void i18n.languageReady('de', 1500).then(() => (ready = true));
    await vi.advanceTimersByTimeAsync(1499);
    expect(ready).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ready).toBe(true);
    expect(i18n.t('common.close')).toBe('Close');
    loads.get('de')!.finish();
    await vi.waitFor(() => expect(i18n.currentLanguage()).toBe('de'));
    expect(i18n.t('common.close')).toBe('Schliessen');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('text lookup', () => {
  it('gives the current language, and the key itself for an unknown key', async () => {
    expect(t('common.close')).toBe('Close');
    await changeLanguage('de');
    expect(t('common.close')).toBe('Schliessen');
    expect(t('lib.rpc.disconnected')).toBe('Verbindung getrennt.');
    expect(t('no.such.key' as never)).toBe('no.such.key');
  });

  it.each([
    [{ message: 'disk full' }, 'Error: disk full'],
    [{ message: undefined }, 'Error: '],
    [{}, 'Error: {{message}}'],
    [undefined, 'Error: {{message}}'],
    [{ message: 0 }, 'Error: 0'],
    [{ message: '<b>{{pin}}</b> $t(common.close) $&' }, 'Error: <b>{{pin}}</b> $t(common.close) $&'],
  ])('fills placeholders from %j', (values, text) => {
    expect(t('activityLog.events.sessionError', values)).toBe(text);
  });

  it('inserts a count without any plural variant', () => {
    expect(t('main.header.peerCountBadge', { count: 1 })).toBe('1 connected');
    expect(t('main.header.peerCountBadge', { count: 2 })).toBe('2 connected');
  });
});

describe('the per-view binding', () => {
  function Label() {
    const { t: text, language } = useTranslation();
    return (
      <span>
        {language}:{text('main.footer.log')}
      </span>
    );
  }

  it('re-renders every view when the language changes', async () => {
    const { container } = render(
      <>
        <Label />
        <Label />
      </>,
    );
    expect(container.textContent).toBe('en:Logen:Log');
    await act(() => changeLanguage('it'));
    expect(container.textContent).toBe('it:Registroit:Registro');
  });
});
