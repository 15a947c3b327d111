export declare const LIBRARY_INTERNALS: string[];
export declare const LIBRARY_FILES: string[];
