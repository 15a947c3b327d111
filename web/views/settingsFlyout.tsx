import { Clipboard, Cog, FileUp, FolderTree, Languages, Power, type LucideIcon } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { isolate } from '../foundation/bidi';
import type { FileSystemAccess } from '../foundation/daemon';
import { invokeHost } from '../foundation/host';
import { useTranslation } from '../foundation/i18n';
import { LANGUAGES, LANGUAGE_NAMES } from '../foundation/languages';
import { preferences } from '../foundation/preferences';
import { rpcCall } from '../foundation/rpc';
import { CONTROL_BORDER } from '../foundation/tones';
import { useMounted } from '../foundation/useMounted';
import { useStore } from '../foundation/useStore';
import { FlyoutHead, FlyoutShell } from './flyoutShell';

interface ClipboardStatus {
  success?: boolean;
  enabled?: boolean;
  available?: boolean;
}
interface FileTransferStatus {
  enabled?: boolean;
  receiveDir?: string;
}

const LEVELS: readonly FileSystemAccess[] = ['Off', 'ReadOnly', 'Full'];

// Interface language, the three switches the daemon keeps for what a
// connected helper may do, and whether the desktop starts the program at
// login. The daemon's values and the autostart entry (which the desktop's
// own settings or a person may change meanwhile) are re-read on every
// opening; the last known ones stay on screen until the answers arrive.
export function SettingsFlyout({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const { locale } = useStore(preferences);
  const [clipboard, setClipboard] = useState<ClipboardStatus | null>(null);
  const [transfer, setTransfer] = useState<FileTransferStatus | null>(null);
  const [level, setLevel] = useState<FileSystemAccess | null>(null);
  const [autostart, setAutostart] = useState<boolean | null>(null);

  // Answers that arrive after closing are dropped.
  const isOpen = useMounted(open);
  useEffect(() => {
    if (!open) return;
    const keep = <T,>(set: (value: T) => void) => (value: T) => isOpen() && set(value);
    rpcCall('clipboard.status').then(keep(setClipboard), () => keep(setClipboard)({ success: false, enabled: false, available: false }));
    rpcCall('fileTransfer.status').then(keep(setTransfer), () => keep(setTransfer)(null));
    rpcCall('fs.status').then((answer) => keep(setLevel)(answer?.access ?? null), () => keep(setLevel)(null));
    invokeHost('autostart_status').then(keep(setAutostart), () => keep(setAutostart)(null));
  }, [open]);

  const toggleClipboard = () => {
    if (!clipboard?.available) return;
    const old = clipboard.enabled === true;
    setClipboard({ ...clipboard, enabled: !old });
    rollBackUnless(rpcCall('clipboard.setEnabled', { enabled: !old }), () => setClipboard((now) => now && { ...now, enabled: old }));
  };
  const toggleTransfer = () => {
    if (!transfer) return;
    const old = transfer.enabled === true;
    setTransfer({ ...transfer, enabled: !old });
    rollBackUnless(rpcCall('fileTransfer.setEnabled', { enabled: !old }), () => setTransfer((now) => now && { ...now, enabled: old }));
  };
  const toggleAutostart = () => {
    if (autostart === null) return;
    setAutostart(!autostart);
    invokeHost('set_autostart', { enabled: !autostart }).then(setAutostart, () => setAutostart(autostart));
  };
  const chooseLevel = (chosen: FileSystemAccess) => {
    setLevel(chosen);
    rpcCall('fs.setAccess', { access: chosen }).then(
      (answer) => answer?.success === true && setLevel(answer.access ?? chosen),
      () => {},
    );
  };

  return (
    <FlyoutShell open={open} onClose={onClose} ariaLabel={t('settings.flyout.ariaLabel')}>
      <div class="p-lg">
        <FlyoutHead icon={Cog} title={t('settings.flyout.title')} subtitle={t('settings.flyout.subtitle')} onClose={onClose} />
        <Section icon={Languages} title={t('settings.flyout.languageSection')} description={t('settings.flyout.languageDescription')}>
          <div role="radiogroup" aria-label={t('settings.flyout.languageSection')} class="flex flex-col gap-xs">
            <RadioRow label={t('settings.flyout.languageSystemDefault')} checked={!locale} onSelect={() => preferences.set({ locale: undefined })} />
            {LANGUAGES.map((code) => (
              <RadioRow key={code} label={LANGUAGE_NAMES[code]} checked={locale === code} onSelect={() => preferences.set({ locale: code })} />
            ))}
          </div>
        </Section>
        <Section icon={Clipboard} title={t('settings.flyout.clipboardSection')} description={t('settings.flyout.clipboardDescription')}>
          <SwitchRow
            label={t(clipboard?.available === false ? 'settings.flyout.clipboardUnavailable' : 'settings.flyout.clipboardEnableLabel')}
            enabled={clipboard?.enabled === true}
            disabled={clipboard?.available === false}
            onToggle={toggleClipboard}
          />
        </Section>
        <Section icon={FileUp} title={t('settings.flyout.fileTransferSection')} description={t('settings.flyout.fileTransferDescription')}>
          <SwitchRow label={t('settings.flyout.fileTransferEnableLabel')} enabled={transfer?.enabled === true} disabled={!transfer} onToggle={toggleTransfer} />
          {typeof transfer?.receiveDir === 'string' && transfer.receiveDir !== '' && (
            <p class="mt-sm break-all text-xs text-fg-muted">{t('settings.flyout.fileTransferReceiveDir', { dir: isolate(transfer.receiveDir) })}</p>
          )}
        </Section>
        <Section icon={FolderTree} title={t('settings.flyout.fileSystemSection')} description={t('settings.flyout.fileSystemDescription')}>
          <div role="radiogroup" aria-label={t('settings.flyout.fileSystemSection')} class="flex flex-col gap-xs">
            {LEVELS.map((name) => (
              <RadioRow
                key={name}
                label={t(`settings.flyout.fileSystemLevel.${name}`)}
                description={t(`settings.flyout.fileSystemLevelDescription.${name}`)}
                ariaLabel={name}
                checked={level === name}
                disabled={level === null}
                onSelect={() => chooseLevel(name)}
              />
            ))}
          </div>
        </Section>
        <Section icon={Power} title={t('settings.flyout.autostartSection')} description={t('settings.flyout.autostartDescription')}>
          <SwitchRow label={t('settings.flyout.autostartEnableLabel')} enabled={autostart === true} disabled={autostart === null} onToggle={toggleAutostart} />
        </Section>
      </div>
    </FlyoutShell>
  );
}

// A switch shows its new value at once and turns back when the daemon
// refuses or cannot be reached.
function rollBackUnless(change: Promise<{ success?: boolean }>, rollBack: () => void): void {
  change.then((answer) => answer?.success !== true && rollBack(), rollBack);
}

function Section({ icon: Icon, title, description, children }: { icon: LucideIcon; title: string; description: string; children: ComponentChildren }) {
  return (
    <section class="[&+&]:mt-lg">
      <div class="mb-sm">
        <h3 class="flex items-center gap-[6px] text-sm font-semibold tracking-wide uppercase">
          <Icon size={16} class="text-fg-muted" />
          {title}
        </h3>
        <p class="mt-[2px] ml-[22px] text-xs text-fg-muted">{description}</p>
      </div>
      <div class="rounded-md border border-border-default bg-surface p-md">{children}</div>
    </section>
  );
}

interface RadioRowProps {
  label: string;
  description?: string;
  ariaLabel?: string;
  checked: boolean;
  disabled?: boolean;
  onSelect: () => void;
}

export function RadioRow({ label, description, ariaLabel = label, checked, disabled = false, onSelect }: RadioRowProps) {
  const look = checked ? 'border-brand bg-brand' : `${CONTROL_BORDER} bg-surface`;
  return (
    <div class="flex cursor-pointer items-center justify-between gap-md py-xs" onClick={() => !disabled && onSelect()}>
      <div class="flex flex-col">
        <span class="text-sm">{label}</span>
        {description && <span class="text-xs text-fg-muted">{description}</span>}
      </div>
      <button
        type="button"
        role="radio"
        aria-checked={checked}
        aria-label={ariaLabel}
        disabled={disabled}
        class={`relative size-5 shrink-0 rounded-full border-2 transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${look}`}
      >
        {checked && <span class="absolute inset-[4px] rounded-full bg-white" />}
      </button>
    </div>
  );
}

function SwitchRow({ label, enabled, disabled, onToggle }: { label: string; enabled: boolean; disabled: boolean; onToggle: () => void }) {
  return (
    <label class="flex items-center justify-between gap-md text-sm">
      {label}
      <ToggleSwitch enabled={enabled} disabled={disabled} onToggle={onToggle} />
    </label>
  );
}

export function ToggleSwitch({ enabled, disabled = false, onToggle }: { enabled: boolean; disabled?: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={enabled}
      disabled={disabled}
      onClick={onToggle}
      class={`relative h-5 w-10 shrink-0 rounded-pill transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${enabled ? 'bg-brand' : 'bg-fg-muted/80'}`}
    >
      <span class={`absolute top-[2px] left-0 size-4 rounded-full bg-white transition-transform ${enabled ? 'translate-x-[20px]' : 'translate-x-[2px]'}`} />
    </button>
  );
}
