import { describe, expect, it } from "vitest";
import packageText from "../../package.json?raw";
import { APP_VERSION } from "./appInfo";

describe("APP_VERSION", () => {
  // package.json read as a text file, past the define that gives the page its version.
  it("is package.json's version", () => {
    expect(APP_VERSION).toBe((JSON.parse(packageText) as { version: string }).version);
  });
});
