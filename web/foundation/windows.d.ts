// The shell's window labels, the URL parameter naming a page's window and the
// indicator's size, from the file the shell's window table is made from; the
// build writes each as a literal (vite.config.ts).
declare const WINDOWS: typeof import('../../resources/windows.json');
