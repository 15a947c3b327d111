import { History, Info, Link, Moon, Power, Settings, Sun, Users } from 'lucide-preact';
import { useTranslation } from '../foundation/i18n';
import type { Theme } from '../foundation/theme';
import { TEXT_BRAND_READABLE, TEXT_SUCCESS_READABLE } from '../foundation/tones';
import { IconButton } from './iconButton';

export interface MainHeaderProps {
  theme: Theme;
  paired: boolean;
  appVersion?: string;
  peerCount: number;
  onToggleTheme: () => void;
  onShowPairing: () => void;
  onShowPairingMgmt: () => void;
  onShowAppInfo: () => void;
  onShowSettings: () => void;
  onShowHistory: () => void;
  onQuit: () => void;
}

const PILL = 'flex items-center gap-xs rounded-full px-sm text-xs font-medium';

export function MainHeader(props: MainHeaderProps) {
  const { t } = useTranslation();
  const { paired, peerCount } = props;
  const peerText = { count: peerCount };
  return (
    <header class="flex shrink-0 items-center justify-between gap-md border-b border-border-default px-lg py-sm">
      <div class="flex items-center gap-md">
        <img src="/logo.png" alt="Qualmor" width={48} height={48} class="size-12" />
        <div class="flex flex-col">
          <div class="flex flex-wrap items-baseline gap-sm">
            <h1 class="text-3xl font-semibold">Qualmor</h1>
            {/* A paragraph, not a span: WebKitGTK drops a bare span in a flex row
                from the accessibility tree. */}
            {props.appVersion && <p class="text-sm text-fg-muted">v{props.appVersion}</p>}
            {paired && (
              <span class={`${PILL} self-center bg-success-soft ${TEXT_SUCCESS_READABLE}`} title={t('main.header.pairedBadgeTooltip')}>
                <Link size={12} />
                {t('main.header.pairedBadge')}
              </span>
            )}
            {peerCount > 1 && (
              <span
                data-testid="host-peer-count-badge"
                class={`${PILL} self-center bg-brand/10 ${TEXT_BRAND_READABLE}`}
                title={t('main.header.peerCountTooltip', peerText)}
              >
                <Users size={12} />
                {t('main.header.peerCountBadge', peerText)}
              </span>
            )}
          </div>
          <p class="text-sm text-fg-muted">{t('main.header.tagline')}</p>
        </div>
      </div>
      <nav class="flex items-center gap-xs">
        {paired ? (
          <IconButton title={t('main.header.managePairings')} onClick={props.onShowPairingMgmt}>
            <Users size={16} />
          </IconButton>
        ) : (
          <IconButton title={t('main.header.pairAction')} onClick={props.onShowPairing}>
            <Link size={16} />
          </IconButton>
        )}
        <IconButton title={t('history.title')} onClick={props.onShowHistory}>
          <History size={16} />
        </IconButton>
        <IconButton title={t('main.header.appInfo')} onClick={props.onShowAppInfo}>
          <Info size={16} />
        </IconButton>
        <IconButton title={t('main.header.settings')} onClick={props.onShowSettings}>
          <Settings size={16} />
        </IconButton>
        <IconButton title={t('main.header.themeToggle')} onClick={props.onToggleTheme}>
          {props.theme === 'light' ? <Moon size={16} /> : <Sun size={16} />}
        </IconButton>
        {/* Words, not only an icon: on desktops without a tray this is the
            one way to end the program, and it has to be found unaided. */}
        <button
          type="button"
          title={t('main.header.quitTooltip')}
          onClick={props.onQuit}
          class="ml-sm flex h-7 shrink-0 cursor-pointer items-center gap-xs rounded-md border border-border-default px-sm text-sm font-medium text-fg-muted transition-colors hover:bg-surface-3 hover:text-fg"
        >
          <Power size={14} aria-hidden="true" />
          {t('main.header.quit')}
        </button>
      </nav>
    </header>
  );
}
