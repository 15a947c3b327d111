import { Building2, Globe, Info, Tag, type LucideIcon } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useTranslation } from '../foundation/i18n';
import { FlyoutHead, FlyoutShell } from './flyoutShell';

const WEBSITE = 'https://www.qualmor.com/';
const WEBSITE_NAME = 'www.qualmor.com';

export function AppInfoDialog({ open, onClose, appVersion }: { open: boolean; onClose: () => void; appVersion?: string | null }) {
  const { t } = useTranslation();
  return (
    <FlyoutShell open={open} onClose={onClose} ariaLabel={t('appInfo.ariaLabel')}>
      <div class="p-lg">
        <FlyoutHead icon={Info} title={t('appInfo.title')} subtitle={t('appInfo.subtitle', { brand: 'Qualmor' })} onClose={onClose} />
        <div class="rounded-md border border-border-default bg-surface p-md">
          <div class="flex flex-col items-center gap-sm border-b border-border-default pb-md">
            <img src="/logo.png" alt="Qualmor" class="size-16" />
            <span class="text-xl font-bold">Qualmor Host</span>
          </div>
          <InfoRow icon={Tag} label={t('appInfo.version')}>{appVersion || '—'}</InfoRow>
          <InfoRow icon={Building2} label={t('appInfo.developer')}>Brenholt</InfoRow>
          <InfoRow icon={Globe} label={t('appInfo.website')}>
            <a href={WEBSITE} target="_blank" rel="noreferrer" class="font-semibold text-brand hover:underline">
              {WEBSITE_NAME}
            </a>
          </InfoRow>
        </div>
      </div>
    </FlyoutShell>
  );
}

function InfoRow({ icon: Icon, label, children }: { icon: LucideIcon; label: string; children: ComponentChildren }) {
  return (
    <div class="flex gap-sm pt-md">
      <Icon size={18} class="mt-[2px] text-fg-muted" />
      <div class="flex flex-col">
        <span class="text-xs text-fg-muted">{label}</span>
        <span class="text-base font-semibold">{children}</span>
      </div>
    </div>
  );
}
