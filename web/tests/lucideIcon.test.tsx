import { render } from '@testing-library/preact';
import * as lucide from 'lucide-preact';
import type { ComponentType } from 'preact';
import { describe, expect, it } from 'vitest';
import lucideIcon, { type LucideIconData, type LucideIconProps } from '../foundation/lucideIcon';

// Every icon the pages import from Lucide, by the name they import it under.
function iconsInUse(): string[] {
  const names = new Set<string>();
  const sources = import.meta.glob<string>('../{app,main,views,foundation}/**/*.{ts,tsx}', { query: '?raw', import: 'default', eager: true });
  for (const source of Object.values(sources)) {
    for (const [, list] of source.matchAll(/import \{([^}]*)\} from 'lucide-preact'/g)) {
      for (const name of list.split(',').map((part) => part.trim())) if (/^[A-Z]/.test(name)) names.add(name);
    }
  }
  return [...names].sort();
}

// Lucide's own data for an icon, from the module that makes its component.
async function dataOf(component: { displayName?: string }): Promise<LucideIconData> {
  const file = component.displayName!.replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase();
  const module = (await import(`${process.cwd()}/node_modules/lucide-preact/dist/esm/icons/${file}.mjs`)) as { __iconData: LucideIconData };
  return module.__iconData;
}

const markup = (Icon: ComponentType<LucideIconProps>, props: LucideIconProps) => render(<Icon {...props} />).container.innerHTML;

// The ways the pages size, colour and label their icons.
const PROPS: LucideIconProps[] = [
  {},
  { size: 16 },
  { size: 28, class: 'animate-spin text-brand' },
  { size: 60, strokeWidth: 3, class: 'text-white' },
  { size: 16, strokeWidth: 2.2 },
  { size: 14, 'aria-hidden': 'true' },
  { size: 14, 'aria-label': 'Copy', role: 'img' },
  { size: 12, title: 'Paired', class: ' lucide  shrink-0 shrink-0 extra' },
  { size: 20, children: <title>Label</title> },
];

describe('the icon component built in place of Lucide’s', () => {
  it('finds the icons the pages import', () => {
    expect(iconsInUse()).toContain('TriangleAlert');
  });

  it.each(iconsInUse())('draws %s as Lucide does, for every way the pages use it', async (name) => {
    const Real = (lucide as unknown as Record<string, ComponentType<LucideIconProps> & { displayName?: string }>)[name];
    const Ours = lucideIcon(await dataOf(Real));
    for (const props of PROPS) expect(markup(Ours, props)).toBe(markup(Real, props));
  });
});
