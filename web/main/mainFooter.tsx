import { ChevronDown, ChevronUp } from 'lucide-preact';
import { useTranslation } from '../foundation/i18n';

interface MainFooterProps {
  relayConnected: boolean;
  logOpen: boolean;
  onToggleLog: () => void;
}

export function MainFooter({ relayConnected, logOpen, onToggleLog }: MainFooterProps) {
  const { t } = useTranslation();
  const toggleLabel = t(logOpen ? 'main.footer.logToggleClose' : 'main.footer.logToggleOpen');
  return (
    <footer class="flex h-9 shrink-0 items-center justify-between border-t border-border-default bg-surface-2 px-md text-sm">
      {/* Block elements and a status role: WebKitGTK leaves a bare span in a
          flex row out of the accessibility tree, so a screen reader would
          never hear the relay state. */}
      <div class="flex items-center gap-sm">
        <span
          data-testid="relay-dot"
          aria-hidden="true"
          class={`size-2.5 rounded-full ${relayConnected ? 'bg-success' : 'bg-danger'}`}
        />
        <p role="status" class="text-fg-muted">
          {t(relayConnected ? 'main.footer.relayConnected' : 'main.footer.relayDisconnected')}
        </p>
      </div>
      <button
        type="button"
        title={toggleLabel}
        aria-label={toggleLabel}
        aria-expanded={logOpen}
        onClick={onToggleLog}
        class="flex cursor-pointer items-center gap-xs text-fg-muted transition-colors hover:text-fg"
      >
        {!logOpen && t('main.footer.log')}
        {logOpen ? <ChevronDown size={14} /> : <ChevronUp size={14} />}
      </button>
    </footer>
  );
}
