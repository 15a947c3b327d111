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
    ['a closing mark of its own cannot end the wrapper early', `a${PDI}${RLO}b`, `${FSI}a${RLO}b${PDI}`],
    ['nor can an isolate of its own outlast it', `a${RLI}b`, `${FSI}ab${PDI}`],
    ['empty text', '', `${FSI}${PDI}`],
  ])('%s', (_, text, expected) => {
    expect(isolate(text)).toBe(expected);
  });
});
