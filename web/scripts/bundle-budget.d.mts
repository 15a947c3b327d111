export declare const BUNDLE_BUDGET_BYTES: { js: number; css: number };
export declare function checkBundleBudget(
  sizes: Record<string, number>,
  budget?: Record<string, number>,
): { ok: boolean; lines: string[] };
