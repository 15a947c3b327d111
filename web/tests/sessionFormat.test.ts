import { describe, expect, it } from 'vitest';
import { formatPin, formatSessionId } from '../main/sessionFormat';

const FORMATS = { formatSessionId, formatPin };

describe('display forms of the session ID and PIN', () => {
  it.each([
    ['formatSessionId', '123456789', '123 456 789'],
    ['formatSessionId', '123-45', '123 45'],
    ['formatSessionId', '1234567890', '123 456 789'],
    ['formatSessionId', '12 34', '123 4'],
    ['formatSessionId', 'abc', ''],
    ['formatSessionId', '', ''],
    ['formatPin', '123456', '123 456'],
    ['formatPin', '12345', '123 45'],
    ['formatPin', 'ab12', '12'],
    ['formatPin', 'abcd', 'abcd'],
    ['formatPin', '1234567', '123 456 7'],
    ['formatPin', '', ''],
  ] as const)('%s(%j) is %j', (format, input, shown) => {
    expect(FORMATS[format](input)).toBe(shown);
  });
});
