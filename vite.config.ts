import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";

// package.json's "version" is the one place the program's version is written by hand: the page
// gets it from here as __KESTRUM_VERSION__, the native build reads it too (native/CMakeLists.txt).
const packageFile = readFileSync(new URL("./package.json", import.meta.url), "utf8");
const { version } = JSON.parse(packageFile) as { version: string };

// The page is served by the program from its embedded assets, never from a server: one bundle and
// one stylesheet under /assets/, no source maps in the release build.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: { __KESTRUM_VERSION__: JSON.stringify(version) },
  clearScreen: false,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "safari16",
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // The views' tests drive Headless UI through whole interactions; on a loaded machine one test
    // can take several seconds.
    testTimeout: 20000,
  },
});
