import { cleanup } from '@testing-library/preact';
import { afterEach, beforeEach, vi } from 'vitest';
import { changeLanguage } from '../foundation/i18n';

// Every test starts in English and leaves nothing behind: no rendered view,
// spy, stubbed global or fake clock reaches the next one.
beforeEach(async () => {
  await changeLanguage('en');
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});
