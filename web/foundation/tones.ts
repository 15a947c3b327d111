// The success, warning and brand tokens are bright enough for icons and large
// digits but too faint for small text on the light surfaces; mixed towards
// the foreground colour they stay recognisably green, amber or blue and readable
// in both themes.
export const TEXT_SUCCESS_READABLE = 'text-[color-mix(in_oklab,var(--color-success)_55%,var(--color-fg))]';
export const TEXT_WARNING_READABLE = 'text-[color-mix(in_oklab,var(--color-warning)_55%,var(--color-fg))]';
export const TEXT_BRAND_READABLE = 'text-[color-mix(in_oklab,var(--color-brand)_70%,var(--color-fg))]';

// Edges of fields and outlined controls. The default border token is a
// divider colour, next to invisible on the dark theme's raised surface; the
// muted text colour keeps the edge at about 3:1 or more in both themes.
export const CONTROL_BORDER = 'border-fg-muted/80';
