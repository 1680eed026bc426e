// The trees the program's figures are measured on, each with the rules file that scans it and the
// project folder to search.
// - The scan tree is the native benchmark's fixed tree (native/bench/bench_tree.hpp: about 300000
//   files in 20500 folders), built by the scan benchmark's own program, with the same rules.
// - The list tree yields exactly 20000 locations: 19997 project artifacts of four kinds and three
//   risks, and a cache folder with two locations inside it (a parent with children).
// - A projects tree holds a given number of small JavaScript projects (package.json beside
//   node_modules), with a rules file that knows only node_modules: one location per project.
//   Built once per run and shared by every figures file (projectsTree).
import { execFileSync } from "node:child_process";
import {
  closeSync,
  existsSync,
  ftruncateSync,
  mkdirSync,
  openSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from "node:fs";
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

function rulesText(artifacts: ArtifactRule[], section?: string, globals?: GlobalRule[]): string {
  const rules = {
    version: 2,
    project_artifacts: artifacts,
    ...(section
      ? {
          [section]: {
            name: "Bench",
            description: "Caches of the benchmark's tree",
            rules: globals,
          },
        }
      : {}),
  };
  return JSON.stringify(rules, null, 2) + "\n";
}

const NODE_MODULES: ArtifactRule = {
  pattern: "node_modules",
  name: "Node modules",
  risk: "LOW",
  description: "Installed packages",
  indicators: ["package.json"],
};

// The native benchmark's tree and rules (bench_scan_input in native/bench/bench_tree.cpp).
export function buildScanTree(root: string): BenchTree {
  mkdirSync(root, { recursive: true });
  execFileSync(BENCH_PROGRAM, ["--build", root], { stdio: "inherit" });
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
        { ...NODE_MODULES, pattern: "target", indicators: ["Cargo.toml"] },
        { ...NODE_MODULES, pattern: "*.egg-info", glob_pattern: true, indicators: undefined },
        NODE_MODULES,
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
      NODE_MODULES,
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

// The counts of the projects trees that the figures are measured at.
export const PROJECT_COUNTS = [300, 10000, 50000] as const;

// `count` small projects, a hundred to a folder: each a package.json beside a node_modules with
// one package of one sparse file (of up to 5 MB, the same lengths every run), so that every
// project is one location of its own size. Built once below `treesRoot` (the run's folder, shared
// by the figures files, each in a worker of its own): a tree that is there already is taken as it
// is; one is built aside and renamed into place only when it is whole.
export function projectsTree(treesRoot: string, count: number): BenchTree {
  const root = path.join(treesRoot, `projects-${count}`);
  const tree: BenchTree = {
    root,
    projects: path.join(root, "projects"),
    rules: rulesText([NODE_MODULES]),
    locations: count,
  };
  const done = path.join(root, "built");
  if (existsSync(done) && readFileSync(done, "utf8") === String(count)) return tree;
  const aside = `${root}.building`;
  rmSync(aside, { recursive: true, force: true });
  const next = lengths(count);
  for (let index = 0; index < count; index++) {
    const project = path.join(aside, "projects", `g${Math.floor(index / 100)}`, `project-${index}`);
    const nodeModules = path.join(project, "node_modules", "left-pad");
    mkdirSync(nodeModules, { recursive: true });
    writeFileSync(path.join(project, "package.json"), `{ "name": "project-${index}" }\n`);
    writeFileSync(path.join(nodeModules, "package.json"), `{ "name": "left-pad" }\n`);
    const fd = openSync(path.join(nodeModules, "index.js"), "w");
    ftruncateSync(fd, next());
    closeSync(fd);
  }
  writeFileSync(path.join(aside, "built"), String(count));
  rmSync(root, { recursive: true, force: true });
  renameSync(aside, root);
  return tree;
}
