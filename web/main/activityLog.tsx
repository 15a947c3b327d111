import { Copy, Trash2 } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { batcher } from '../foundation/batcher';
import { isolate } from '../foundation/bidi';
import { copyText } from '../foundation/clipboard';
import { t as translate, useTranslation } from '../foundation/i18n';
import { TEXT_SUCCESS_READABLE, TEXT_WARNING_READABLE } from '../foundation/tones';
import { hearActivity, type LogLevel } from './activityEvents';
import { IconButton } from './iconButton';

export const MAX_LOG_ENTRIES = 500;
// A flood of news (a daemon whose helpers flap) is drawn a few times a
// second, not once per line.
export const LOG_DRAW_INTERVAL_MS = 250;
const STICK_TO_BOTTOM_PX = 40;

export interface LogEntry {
  ts: number;
  level: LogLevel;
  text: string;
}

const two = (n: number) => String(n).padStart(2, '0');

export function formatLogTime(ts: number): string {
  const time = new Date(ts);
  return `${two(time.getHours())}:${two(time.getMinutes())}:${two(time.getSeconds())}`;
}

export function formatLogForCopy(entries: readonly LogEntry[]): string {
  return entries.map((entry) => `${formatLogTime(entry.ts)} [${entry.level.toUpperCase()}] ${entry.text}`).join('\n');
}

const LEVEL_COLOURS: Partial<Record<LogLevel, string>> = {
  success: TEXT_SUCCESS_READABLE,
  warn: TEXT_WARNING_READABLE,
  error: 'text-danger',
};

// What the daemon sent is set into a line isolated for direction (see
// isolate), so nothing in it can turn the rest of the line around.
const isolatingValues = ((key: Parameters<typeof translate>[0], values?: Record<string, unknown>) =>
  translate(key, values && Object.fromEntries(Object.entries(values).map(([name, value]) => [name, isolate(String(value))])))) as typeof translate;

// Lines are worded when they arrive, in the language of that moment; a
// language change renews the handlers and leaves earlier lines as they are.
function useActivityEntries(language: string) {
  const [entries, setEntries] = useState<readonly LogEntry[]>([]);
  // Subscribed before the panel is painted: news arriving the moment the
  // log comes into view is in it, not lost to a subscription made a frame
  // later (a page in the background may wait long for that frame).
  useLayoutEffect(() => {
    const lines = batcher<LogEntry>((news) => setEntries((list) => [...list, ...news].slice(-MAX_LOG_ENTRIES)), LOG_DRAW_INTERVAL_MS);
    const stop = hearActivity(isolatingValues, (level, text) => lines.push({ ts: Date.now(), level, text }));
    return () => {
      stop();
      lines.cancel();
    };
  }, [language]);
  return [entries, setEntries] as const;
}

export function ActivityLogPanel() {
  const { t, language } = useTranslation();
  const [entries, setEntries] = useActivityEntries(language);
  const list = useRef<HTMLDivElement>(null);

  // Measured before the new line is drawn: a reader scrolled up to older
  // lines stays where they are; one at the bottom follows the news.
  const area = list.current;
  const following = !area || area.scrollHeight - area.scrollTop - area.clientHeight < STICK_TO_BOTTOM_PX;
  useLayoutEffect(() => {
    if (following && list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [entries]);

  return (
    // The panel yields to the session above it: it takes up to 300 px or
    // 45 % of the window, and gives up its height first when the window is
    // too short for both, down to a few lines that scroll inside. Its own
    // lines never count towards its size, so it never pushes the ID and PIN
    // out of view.
    <section
      data-testid="activity-log"
      class="flex min-h-[min(8rem,20vh)] max-h-[min(300px,45vh)] flex-[0_100_min(300px,45vh)] flex-col border-t border-border-default bg-surface-2"
    >
      <div class="flex shrink-0 items-center justify-between border-b border-border-default px-md py-xs">
        <h2 class="text-sm font-semibold">
          {t('activityLog.title')}
          {entries.length > 0 && <span class="font-normal text-fg-muted"> ({entries.length})</span>}
        </h2>
        <div class="flex gap-xs">
          <IconButton title={t('activityLog.copyToClipboard')} onClick={() => copyText(formatLogForCopy(entries)).catch(() => {})}>
            <Copy size={14} />
          </IconButton>
          <IconButton title={t('activityLog.clearLog')} onClick={() => setEntries([])}>
            <Trash2 size={14} />
          </IconButton>
        </div>
      </div>
      <div
        ref={list}
        role="log"
        aria-label={t('activityLog.title')}
        tabIndex={0}
        class="qualmor-selectable min-h-0 flex-1 overflow-auto px-md py-sm font-mono text-xs"
      >
        {entries.length === 0 ? (
          <p class="italic text-fg-muted">{t('activityLog.empty')}</p>
        ) : (
          entries.map((entry, index) => (
            <div key={index} class="flex gap-sm leading-relaxed">
              <span class="shrink-0 text-fg-muted">{formatLogTime(entry.ts)}</span>
              <span class={`shrink-0 whitespace-pre-wrap ${LEVEL_COLOURS[entry.level] ?? 'text-fg-muted'}`}>
                {entry.level.toUpperCase().padEnd(7)}
              </span>
              <span class="break-all">{entry.text}</span>
            </div>
          ))
        )}
      </div>
    </section>
  );
}
