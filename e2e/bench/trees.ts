// The trees the program's figures are measured on, each with the rules file that scans it and the
// project folder to search.
// - The scan tree is the native benchmark's fixed tree (native/bench/bench_tree.hpp: about 300000
//   files in 20500 folders), built by the scan benchmark's own program, with the same rules.
// - The list tree yields exactly 20000 locations: 19997 project artifacts of four kinds and three
//   risks, and a cache folder with two locations inside it (a parent with children).
import { execFileSync } from "node:child_process";
import { closeSync, ftruncateSync, mkdirSync, openSync, writeFileSync } from "node:fs";
import path from "node:path";
import { BENCH_PROGRAM } from "./paths";

export interface BenchTree {
  root: string;
  projects: string;
  // The rules file's text: JSON, which YAML 1.2 reads as it is.
  rules: string;
  // What a scan of it must find.
  locations: number;
}

interface ArtifactRule {
  pattern: string;
  name: string;
  risk: "LOW" | "MEDIUM" | "HIGH";
  description: string;
  indicators?: string[];
  glob_pattern?: boolean;
}

interface GlobalRule {
  path: string;
  name: string;
  risk: "LOW" | "MEDIUM" | "HIGH";
  description: string;
  recursive_scan?: boolean;
}

function rulesText(artifacts: ArtifactRule[], section: string, globals: GlobalRule[]): string {
  const rules = {
    version: 2,
    project_artifacts: artifacts,
    [section]: { name: "Bench", description: "Caches of the benchmark's tree", rules: globals },
  };
  return JSON.stringify(rules, null, 2) + "\n";
}

// The native benchmark's tree and rules (bench_scan_input in native/bench/bench_tree.cpp).
export function buildScanTree(root: string): BenchTree {
  mkdirSync(root, { recursive: true });
  execFileSync(BENCH_PROGRAM, ["--build", root], { stdio: "inherit" });
  const nodeModules: ArtifactRule = {
    pattern: "node_modules",
    name: "Node modules",
    risk: "LOW",
    description: "Installed packages",
    indicators: ["package.json"],
  };
  const cache: GlobalRule = {
    path: path.join(root, "cache"),
    name: "Bench cache",
    risk: "LOW",
    description: "Half of the tree in one location",
    recursive_scan: true,
  };
  return {
    root,
    projects: path.join(root, "projects"),
    rules: rulesText(
      [
        { ...nodeModules, pattern: "target", indicators: ["Cargo.toml"] },
        { ...nodeModules, pattern: "*.egg-info", glob_pattern: true, indicators: undefined },
        nodeModules,
      ],
      "bench",
      [cache, { ...cache, path: path.join(root, "not-there") }],
    ),
    locations: 201,
  };
}

// The same lengths every run: a small linear congruential sequence.
function lengths(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    return state % 5_000_000;
  };
}

// One folder with one sparse file of the given logical length.
function folderWithFile(folder: string, file: string, length: number): void {
  mkdirSync(folder, { recursive: true });
  const fd = openSync(path.join(folder, file), "w");
  ftruncateSync(fd, length);
  closeSync(fd);
}

export const LIST_LOCATIONS = 20000;

export function buildListTree(root: string): BenchTree {
  const projects = path.join(root, "projects");
  const next = lengths(20000);
  let artifacts = 0;
  // 10000 JavaScript projects (4000 with a build output too), 4000 Rust and 1997 Python ones,
  // a hundred to a folder.
  const kinds = [
    ...Array<string>(6000).fill("js"),
    ...Array<string>(4000).fill("js-dist"),
    ...Array<string>(4000).fill("rust"),
    ...Array<string>(1997).fill("python"),
  ];
  kinds.forEach((kind, index) => {
    const project = path.join(projects, `g${Math.floor(index / 100)}`, `project-${index}`);
    mkdirSync(project, { recursive: true });
    if (kind.startsWith("js")) {
      writeFileSync(path.join(project, "package.json"), `{ "name": "project-${index}" }\n`);
      folderWithFile(path.join(project, "node_modules", "left-pad"), "index.js", next());
      artifacts += 1;
      if (kind === "js-dist") {
        folderWithFile(path.join(project, "dist"), "bundle.js", next());
        artifacts += 1;
      }
    } else if (kind === "rust") {
      writeFileSync(path.join(project, "Cargo.toml"), `[package]\nname = "project-${index}"\n`);
      folderWithFile(path.join(project, "target", "debug"), "project", next());
      artifacts += 1;
    } else {
      writeFileSync(path.join(project, "pyproject.toml"), `[project]\nname = "project-${index}"\n`);
      folderWithFile(path.join(project, ".venv", "lib"), "core.so", next());
      artifacts += 1;
    }
  });
  const cache = path.join(root, "cache");
  folderWithFile(path.join(cache, "downloads"), "archive.tgz", next());
  folderWithFile(path.join(cache, "thumbnails"), "a.png", next());
  folderWithFile(path.join(cache, "other"), "state.db", next());

  const rules = rulesText(
    [
      {
        pattern: "node_modules",
        name: "Node modules",
        risk: "LOW",
        description: "Installed packages",
        indicators: ["package.json"],
      },
      {
        pattern: "dist",
        name: "Build output",
        risk: "MEDIUM",
        description: "What a build made",
        indicators: ["package.json"],
      },
      {
        pattern: "target",
        name: "Rust build",
        risk: "MEDIUM",
        description: "Cargo's build output",
        indicators: ["Cargo.toml"],
      },
      {
        pattern: ".venv",
        name: "Virtual environment",
        risk: "HIGH",
        description: "A Python environment",
        indicators: ["pyproject.toml"],
      },
    ],
    "bench",
    [
      {
        path: cache,
        name: "Bench cache",
        risk: "HIGH",
        description: "Everything below the cache folder",
        recursive_scan: true,
      },
      {
        path: path.join(cache, "downloads"),
        name: "Downloads",
        risk: "LOW",
        description: "Downloaded archives",
      },
      {
        path: path.join(cache, "thumbnails"),
        name: "Thumbnails",
        risk: "LOW",
        description: "Image previews",
      },
    ],
  );
  return { root, projects, rules, locations: artifacts + 3 };
}
