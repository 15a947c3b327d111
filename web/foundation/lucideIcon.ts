import { h, type ComponentChildren } from 'preact';

// Lucide's data for one icon: its name, other names, and the SVG shapes.
export interface LucideIconData {
  name: string;
  aliases?: string[];
  node: [string, Record<string, string>][];
}

export interface LucideIconProps extends Record<string, unknown> {
  size?: number | string;
  strokeWidth?: number | string;
  class?: string;
  children?: ComponentChildren;
}

// Lucide's icon component cut down to what these pages use, built in its
// place (see vite.config.ts): the same SVG for the same props, without the
// context provider, colour, stroke scaling, React's `className` and display
// names that no page asks for. A test renders every icon both ways and compares.
export default (icon: LucideIconData) =>
  ({ size = 24, strokeWidth = 2, class: classes = '', children, ...rest }: LucideIconProps) => {
    let named = !!children;
    for (const prop in rest) named ||= prop.startsWith('aria-') || prop === 'role' || prop === 'title';
    const names = ['lucide', `lucide-${icon.name}`, ...(icon.aliases ?? []).map((alias) => `lucide-${alias}`), ...classes.split(' ')];
    return h(
      'svg',
      {
        xmlns: 'http://www.w3.org/2000/svg',
        width: size,
        height: size,
        viewBox: '0 0 24 24',
        fill: 'none',
        stroke: 'currentColor',
        'stroke-width': strokeWidth,
        'stroke-linecap': 'round',
        'stroke-linejoin': 'round',
        class: names.filter((name, index) => name && names.indexOf(name) === index).join(' '),
        ...(named ? {} : { 'aria-hidden': 'true' }),
        ...rest,
      },
      icon.node.map(([tag, attributes]) => h(tag, attributes)),
      children,
    );
  };
