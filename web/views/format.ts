// Small text formatters shared by the dialogs.

const two = (n: number) => String(n).padStart(2, '0');

// Dates read dd.mm.yyyy in every interface language; anything that is not a
// date reads as nothing rather than "NaN.NaN.NaN".
export function formatShortDate(value?: string | null): string {
  if (!value) return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}`;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

// A download can deliver more than it announced; the bar never overshoots.
export function progressPercent(downloaded: number, total: number): number {
  return Math.min(100, Math.round((downloaded / total) * 100));
}

// "5:00", "4:59", "0:07": minutes unpadded, seconds padded.
export function formatCountdown(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${two(seconds % 60)}`;
}

// "00:00", "01:01", "100:00": no hours field.
export function formatElapsed(seconds: number): string {
  return `${two(Math.floor(seconds / 60))}:${two(seconds % 60)}`;
}

// "16.12.2026 19:05": the dialogs' date followed by the local 24-hour time.
export function formatDateTime(ms: number): string {
  const date = new Date(ms);
  if (Number.isNaN(date.getTime())) return '';
  return `${formatShortDate(date.toISOString())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// "0:42", "12:05", "1:02:05": hours only when there are any.
export function formatDuration(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(seconds / 3600);
  const rest = formatCountdown(seconds % 3600);
  return hours ? `${hours}:${rest.padStart(5, '0')}` : rest;
}

// "1 hour, 5 minutes", "5 Minuten": how long, in whole minutes and in the
// words of `language`; under a minute gives an empty text.
export function formatMinutesSpoken(seconds: number, language: string): string {
  const minutes = Math.floor(seconds / 60);
  const unit = (value: number, name: 'hour' | 'minute') =>
    value ? new Intl.NumberFormat(language, { style: 'unit', unit: name, unitDisplay: 'long' }).format(value) : '';
  const parts = [unit(Math.floor(minutes / 60), 'hour'), unit(minutes % 60, 'minute')].filter(Boolean);
  return new Intl.ListFormat(language, { style: 'long', type: 'unit' }).format(parts);
}
