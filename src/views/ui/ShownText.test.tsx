import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { actingTextsIn } from "../../test/shownCharacters";
import { ShownPath, ShownText } from "./ShownText";

const RLO_PATH = "/w/rlo\u202Eexe.txt/node_modules";

describe("ShownPath", () => {
  it("isolates the path left to right and draws U+202E as an escape of its own", () => {
    const { container } = render(
      <p>
        <ShownPath path={RLO_PATH} /> after
      </p>,
    );
    const run = container.querySelector("p > bdi")!;
    expect(run).toHaveAttribute("dir", "ltr");
    expect(run).toHaveTextContent("/w/rlo⟨U+202E⟩exe.txt/node_modules", {
      normalizeWhitespace: false,
    });
    expect([...run.querySelectorAll("[data-escape]")].map((mark) => mark.textContent)).toEqual([
      "⟨U+202E⟩",
    ]);
    expect(actingTextsIn(container)).toEqual([]);
  });

  it("gives each part of a path written right to left a run of its own, in the path's order", () => {
    const path = "/home/u/עברית/פרויקט/node_modules";
    const { container } = render(<ShownPath path={path} />);
    const outer = container.querySelector("bdi[dir=ltr]")!;
    expect(outer.textContent).toBe(path);
    expect([...outer.querySelectorAll("bdi[dir=auto]")].map((part) => part.textContent)).toEqual([
      "home",
      "u",
      "עברית",
      "פרויקט",
      "node_modules",
    ]);
  });
});

describe("ShownText", () => {
  it("isolates a name in the direction of its first letter, a common one as a single text", () => {
    const { container } = render(<ShownText text="node_modules" />);
    const run = container.querySelector("bdi")!;
    expect(run).toHaveAttribute("dir", "auto");
    expect(run.childNodes).toHaveLength(1);
    expect(run.firstChild?.nodeType).toBe(Node.TEXT_NODE);
  });

  it("marks only real escapes: a name that spells one out stays plain text", () => {
    const { container } = render(
      <>
        <ShownText text={"new⟨U+000A⟩line"} />
        <ShownText text={"new\nline"} />
      </>,
    );
    const [spelled, real] = container.querySelectorAll("bdi");
    expect(spelled.textContent).toBe(real.textContent);
    expect(spelled.querySelector("[data-escape]")).toBeNull();
    expect(real.querySelector("[data-escape]")).toHaveTextContent("⟨U+000A⟩");
  });
});
