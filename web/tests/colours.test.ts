// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { shippedSources } from './sources';

// Colours come from the theme's tokens only, so both themes reach every
// view: no literal colour in a class, a style, an attribute or an icon's
// colour property.
const LITERAL_COLOUR = /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\(|\bcolor=["{]/gi;

const literalColours = (sources: Map<string, string>) =>
  [...sources].flatMap(([path, source]) => [...source.matchAll(LITERAL_COLOUR)].map((match) => `${path}: ${match[0]}`));

describe('colours', () => {
  it('come only from the theme tokens', () => {
    const sources = shippedSources();
    expect(sources.size).toBeGreaterThan(50);
    expect(literalColours(sources)).toEqual([]);
  });

  it.each([
    ['bg-[#FFA500]', ['#FFA500']],
    ['<Icon color="#fff" />', ['color="', '#fff']],
    ["style={{ background: 'rgb(0 0 0 / 40%)' }}", ['rgb(']],
    ['text-[oklch(50%_0.2_30)]', ['oklch(']],
    ['bg-success text-[color-mix(in_oklab,var(--color-success)_55%,var(--color-fg))]', []],
  ])('finds the literal colours in %s', (source, found) => {
    expect(literalColours(new Map([['x.tsx', source]])).map((hit) => hit.slice('x.tsx: '.length))).toEqual(found);
  });
});
