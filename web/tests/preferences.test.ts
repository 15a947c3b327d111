import { describe, expect, it, vi } from 'vitest';
import { PREFERENCES_KEY, PreferenceStore } from '../foundation/preferences';

function memoryStorage(initial?: string, { failWrites = false, failReads = false } = {}): Storage {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(PREFERENCES_KEY, initial);
  return {
    getItem: (key: string) => {
      if (failReads) throw new Error('SecurityError');
      return data.get(key) ?? null;
    },
    setItem: (key: string, value: string) => {
      if (failWrites) throw new Error('QuotaExceededError');
      data.set(key, value);
    },
    removeItem: (key: string) => data.delete(key),
    clear: () => data.clear(),
    key: () => null,
    get length() {
      return data.size;
    },
  } as Storage;
}

describe('PreferenceStore', () => {
  it.each([
    [undefined, {}],
    ['{"locale":"de"}', { locale: 'de' }],
    ['{"locale":"de","extra":1}', { locale: 'de' }],
    ['{"locale":"es"}', {}],
    ['{"locale":""}', {}],
    ['{"locale":"DE"}', {}],
    ['{}', {}],
    ['de', {}],
    ['null', {}],
    ['[]', {}],
    ['"fr"', {}],
  ])('loads stored text %j as %j', (stored, record) => {
    expect(new PreferenceStore(memoryStorage(stored)).get()).toEqual(record);
  });

  it('treats unreadable storage as nothing stored', () => {
    expect(new PreferenceStore(memoryStorage('{"locale":"it"}', { failReads: true })).get()).toEqual({});
  });

  it('writes the whole clean record and tells every listener at once', () => {
    const storage = memoryStorage('{"locale":"de","extra":1}');
    const store = new PreferenceStore(storage);
    const snapshots: unknown[] = [];
    const stop = store.subscribe(() => snapshots.push(store.getSnapshot()));

    expect(store.set({ locale: 'en' })).toEqual({ locale: 'en' });
    expect(storage.getItem(PREFERENCES_KEY)).toBe('{"locale":"en"}');
    expect(store.set({ locale: undefined })).toEqual({});
    expect(storage.getItem(PREFERENCES_KEY)).toBe('{}');
    expect(snapshots).toEqual([{ locale: 'en' }, {}]);

    stop();
    store.set({ locale: 'fr' });
    expect(snapshots).toHaveLength(2);
  });

  it('keeps the choice in memory when storage refuses the write', () => {
    const store = new PreferenceStore(memoryStorage(undefined, { failWrites: true }));
    const listener = vi.fn();
    store.subscribe(listener);
    expect(store.set({ locale: 'it' })).toEqual({ locale: 'it' });
    expect(store.get()).toEqual({ locale: 'it' });
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('works without any storage', () => {
    const store = new PreferenceStore(null);
    expect(store.set({ locale: 'de' })).toEqual({ locale: 'de' });
  });
});
