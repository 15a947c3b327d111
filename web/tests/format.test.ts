import { describe, expect, it } from 'vitest';
import { formatBytes, formatCountdown, formatElapsed, formatShortDate, progressPercent } from '../views/format';

describe('formatShortDate', () => {
  it.each([
    ['2026-04-12T10:23:00', '12.04.2026'],
    ['2026-01-05T00:00:00', '05.01.2026'],
    ['2026-12-31T23:59:59', '31.12.2026'],
    ['', ''],
    [undefined, ''],
    [null, ''],
    ['not a date', ''],
  ])('%j reads %j', (value, shown) => {
    expect(formatShortDate(value)).toBe(shown);
  });

  it('uses the local calendar day of an instant', () => {
    const instant = '2026-04-12T10:23:00Z';
    const local = new Date(instant);
    const expected = `${String(local.getDate()).padStart(2, '0')}.${String(local.getMonth() + 1).padStart(2, '0')}.2026`;
    expect(formatShortDate(instant)).toBe(expected);
  });
});

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [500, '500 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [12.3 * 1048576, '12.3 MB'],
  ])('%d bytes read %s', (n, shown) => {
    expect(formatBytes(n)).toBe(shown);
  });
});

describe('progressPercent', () => {
  it.each([
    [0, 100, 0],
    [1, 200, 1],
    [1, 3, 33],
    [2, 3, 67],
    [100, 100, 100],
    [150, 100, 100],
  ])('%d of %d is %d %%', (downloaded, total, percent) => {
    expect(progressPercent(downloaded, total)).toBe(percent);
  });
});

describe('timer texts', () => {
  it.each([
    [300, '5:00'],
    [299, '4:59'],
    [7, '0:07'],
    [0, '0:00'],
  ])('a countdown of %d s reads %s', (seconds, shown) => {
    expect(formatCountdown(seconds)).toBe(shown);
  });

  it.each([
    [0, '00:00'],
    [61, '01:01'],
    [6000, '100:00'],
  ])('%d s connected read %s', (seconds, shown) => {
    expect(formatElapsed(seconds)).toBe(shown);
  });
});
