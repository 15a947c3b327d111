// The connected indicator's panel and tab widths as the utilities w-indicator
// and w-indicator-tab, from the file the shell's window table is made from.
import { readFileSync } from 'node:fs';
import plugin from 'tailwindcss/plugin';

const { indicatorWidth, indicatorTab } = JSON.parse(
  readFileSync(new URL('../../resources/windows.json', import.meta.url), 'utf8'),
);

export default plugin(() => {}, {
  theme: { extend: { width: { indicator: `${indicatorWidth}px`, 'indicator-tab': `${indicatorTab}px` } } },
});
