import { defineConfig } from "vitest/config";

// The end-to-end suite (e2e/): the real program in its window, driven through WebDriver. Its groups
// of cases run one after another, each with one program start where the cases allow it; e2e/run
// runs it (make test-e2e).
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    globalSetup: ["./e2e/harness/world.ts"],
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 60000,
    hookTimeout: 60000,
    // A failure is a failure of `make test`: no retries that would hide a flaky case.
    retry: 0,
  },
});
