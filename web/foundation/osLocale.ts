// Loaded on demand: only pages without a stored language ask the system.
import { invokeHost } from './host';

export function osLocale(): Promise<string | null> {
  return invokeHost('plugin:os|locale');
}
