import { describe, expect, it } from 'vitest';
import { isolate } from '../foundation/bidi';

const FSI = '\u2068';
const PDI = '\u2069';
const RLO = '\u202e';
const RLI = '\u2067';

describe('isolate', () => {
  it.each([
    ['plain text', 'DELL U2720Q', `${FSI}DELL U2720Q${PDI}`],
    ['an override, ended with the text', `Dell ${RLO}`, `${FSI}Dell ${RLO}${PDI}`],
    ['a closing mark with nothing to close is dropped', `a${PDI}${RLO}b`, `${FSI}a${RLO}b${PDI}`],
    ['an isolate left open is closed', `a${RLI}b`, `${FSI}a${RLI}b${PDI}${PDI}`],
    ['a balanced isolate stays', `a${RLI}b${PDI}c`, `${FSI}a${RLI}b${PDI}c${PDI}`],
    ['empty text', '', `${FSI}${PDI}`],
  ])('%s', (_, text, expected) => {
    expect(isolate(text)).toBe(expected);
  });
});
