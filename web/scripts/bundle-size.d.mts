export declare const DIST_ASSETS: string;
export declare function bundleSizes(assets?: string): { js: number; css: number };
