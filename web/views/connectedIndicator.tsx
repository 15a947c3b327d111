import { Headphones, Monitor, X } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { useTranslation } from '../foundation/i18n';
import { useHelperPresence } from '../foundation/helperPresence';
import { formatElapsed, formatMinutesSpoken } from './format';
import { connectForNews, endIndicatorSession, showMainWindow, slideIndicator, useDaemonResponding } from './indicatorControl';

// Only the tab and the panel may be painted on the transparent window, so
// every inline background of the page frame is cleared while mounted.
function useTransparentFrame(): void {
  useEffect(() => {
    const frame = [document.documentElement, document.body, document.getElementById('root')];
    const saved = frame.map((element) => [element?.style.background ?? '', element?.style.overflow ?? '']);
    for (const element of frame) element?.style.setProperty('background', 'transparent');
    for (const element of frame) element?.style.setProperty('overflow', 'hidden');
    return () =>
      frame.forEach((element, i) => {
        if (!element) return;
        element.style.background = saved[i][0];
        element.style.overflow = saved[i][1];
      });
  }, []);
}

// The always-on-top strip at the screen edge while a helper is connected:
// a tab that slides the window out and back, and a panel with the time
// connected, the way back to the main window and "End session". Every host
// command here is fire-and-forget.
export function ConnectedIndicatorView() {
  const { t, language } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const [clock, setClock] = useState(() => {
    const now = performance.now();
    return { since: now, now };
  });
  // While the daemon does not answer, nobody knows whether the helper is
  // still connected: the panel says so instead of counting on.
  const [silent, setSilent] = useState(false);
  useTransparentFrame();
  // The shell shows and hides the window; every helper finds the tab.
  useHelperPresence((change) => {
    setExpanded(false);
    if (change === 'left') return;
    const now = performance.now();
    setClock({ since: now, now });
    setSilent(false);
  });
  useDaemonResponding((responding) => setSilent(!responding));
  useEffect(() => {
    // The window spends most of its life hidden: the clock only ticks while
    // the page is visible, and catches up at once when it shows again.
    let timer: ReturnType<typeof setInterval> | undefined;
    const tick = () => setClock((c) => ({ ...c, now: performance.now() }));
    const follow = () => {
      clearInterval(timer);
      timer = undefined;
      if (document.visibilityState === 'hidden') return;
      tick();
      timer = setInterval(tick, 1000);
    };
    follow();
    document.addEventListener('visibilitychange', follow);
    connectForNews();
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', follow);
    };
  }, []);

  const toggle = () => {
    const next = !expanded;
    setExpanded(next);
    slideIndicator(next);
  };

  // On the page's monotonic clock: moving the wall clock changes nothing.
  const elapsed = Math.floor((clock.now - clock.since) / 1000);
  const time = silent ? '--:--' : formatElapsed(elapsed);
  const activeLabel = t(silent ? 'indicator.stateUnknown' : 'indicator.activeLabel');
  // The dots claim a good connection only while the daemon answers.
  const dot = `size-icon-sm rounded-full ${silent ? 'bg-warning' : 'bg-success'}`;
  // Collapsed, the tab is all a screen reader finds: its name says that a
  // helper is connected and for how long. It changes once a minute, so a
  // reader on the tab is not told the time every second.
  const duration = formatMinutesSpoken(elapsed, language) || t('indicator.underAMinute');
  const tabLabel = expanded ? t('indicator.collapseAria') : silent ? activeLabel : t('indicator.activeForAria', { duration });
  // WebKitGTK leaves text of some flex wrappers out of the accessibility
  // tree, so the two texts a screen reader must hear are named status
  // regions of their own; the clock's name carries its label. While
  // collapsed the panel is inert: out of the tab order and of the
  // accessibility tree.
  // Laid out at the panel's full width whatever the window's: where the
  // window is only as wide as what shows of it, the rest is cut off.
  return (
    <div data-testid="view-connected-indicator" class="flex h-full w-indicator shrink-0 overflow-hidden select-none">
      <button
        type="button"
        onClick={toggle}
        aria-label={tabLabel}
        aria-expanded={expanded}
        title={t(expanded ? 'indicator.collapseTooltip' : 'indicator.expandTooltip')}
        class="flex h-full w-indicator-tab shrink-0 flex-col items-center justify-between rounded-l-lg border border-brand-strong bg-brand py-sm text-fg-on-brand hover:bg-brand-strong"
      >
        <Headphones size={16} strokeWidth={2.2} />
        <span class="rotate-180 text-[9px] font-bold tracking-[0.2em] uppercase [writing-mode:vertical-rl]">{t('indicator.remoteLabel')}</span>
        <span data-testid="indicator-dot" class={`${dot} transition-opacity ${elapsed % 2 ? 'opacity-60' : 'opacity-100'}`} />
      </button>
      <div
        data-testid="indicator-panel"
        inert={!expanded}
        class={`flex flex-1 flex-col rounded-r-lg border border-l-0 border-border-default bg-surface-2 transition-opacity duration-200 ${expanded ? 'opacity-100' : 'pointer-events-none opacity-0'}`}
      >
        <div class="flex items-center justify-between border-b border-border-default px-sm py-xs">
          <div class="flex items-center gap-xs">
            <span class={dot} aria-hidden="true" />
            <p role="status" aria-label={activeLabel} class="text-sm font-semibold">{activeLabel}</p>
          </div>
          <button
            type="button"
            onClick={toggle}
            aria-label={t('indicator.closeDetailsAria')}
            title={t('indicator.closeDetailsAria')}
            class="flex size-5 items-center justify-center rounded text-fg-muted hover:bg-surface-3"
          >
            <X size={14} />
          </button>
        </div>
        <div class="flex flex-1 flex-col gap-xs px-sm py-xs">
          <div class="flex items-center justify-between">
            <span aria-hidden="true" class="text-xs text-fg-muted">{t('indicator.connectedSince')}</span>
            <p role="status" aria-label={t('indicator.timerAria', { time })} data-testid="indicator-timer" class="font-mono text-sm font-semibold">
              {time}
            </p>
          </div>
          <button
            type="button"
            onClick={showMainWindow}
            class="flex items-center gap-xs self-start text-sm text-brand hover:underline"
          >
            <Monitor size={14} />
            {t('indicator.showHostWindow')}
          </button>
        </div>
        <div class="border-t border-border-default p-xs">
          <button
            type="button"
            onClick={() => endIndicatorSession(silent)}
            class="h-8 w-full rounded-md bg-danger text-sm font-semibold text-surface hover:bg-danger/90 active:bg-danger/80"
          >
            {t('indicator.endSession')}
          </button>
        </div>
      </div>
    </div>
  );
}
