import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// The program's own benchmark (this folder): the window program measured against kestrum-bridge on
// the same trees, under the end-to-end suite's harness. Run by `make bench` only, never by the
// tests: e2e/bench/run.
export default defineConfig({
  root: path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../.."),
  test: {
    environment: "node",
    include: ["e2e/bench/*.figures.ts"],
    globalSetup: ["./e2e/bench/setup.ts"],
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 600000,
    hookTimeout: 600000,
    // The end removes the run's trees, which for 50000 projects takes longer than the default.
    teardownTimeout: 600000,
    retry: 0,
  },
});
