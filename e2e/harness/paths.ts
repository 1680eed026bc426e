// Where the suite finds what it tests and puts what it leaves for people to look at.
import path from "node:path";
import { fileURLToPath } from "node:url";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUILD_DIR = path.resolve(REPO_ROOT, process.env.KESTRUM_E2E_BUILD_DIR ?? "build");

// The test variant of the window program, which the native build makes beside its tests, and the
// helper and rules it ships with.
export const TEST_VARIANT_PROGRAM = path.join(BUILD_DIR, "test-variant", "kestrum");
export const HELPER_PROGRAM = path.join(BUILD_DIR, "bin", "kestrum-helper");
export const BRIDGE_PROGRAM = path.join(BUILD_DIR, "bin", "kestrum-bridge");
export const SHIPPED_RULES = path.join(REPO_ROOT, "native", "rules", "cache_rules.yaml");
export const FAKE_DOCKER = path.join(REPO_ROOT, "native", "tests", "data", "fake-docker", "docker");
export const MAKE_RELEASE = path.join(REPO_ROOT, "native", "tools", "make-release");
export const TOOLS_DIR = path.join(REPO_ROOT, "e2e", "tools");

// Screenshots of the main states.
export const SCREENSHOT_DIR = path.join(BUILD_DIR, "e2e");
