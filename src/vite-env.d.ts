/// <reference types="vite/client" />

// package.json's "version", put in by Vite when building (vite.config.ts).
declare const __KESTRUM_VERSION__: string;
