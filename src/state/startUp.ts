// The page's start-up: load the rules and read the stored project folders at the same time, then
// read the category metadata. The first failure ends it; nothing of it is applied then.
import type { CategoryMetadataMap } from "../records";
import { getCategoryMetadata, initRules } from "../bridge/commands";
import { errorText } from "../bridge/transport";
import { loadProjectDirectories } from "./projectDirectories";

type StartUpOutcome =
  | { ok: true; projectDirectories: string[]; categoryMetadata: CategoryMetadataMap }
  | { ok: false; error: string };

export async function startUp(): Promise<StartUpOutcome> {
  // Both run to their end before anything else happens, also when one of them fails.
  const [rules, folders] = await Promise.allSettled([initRules(), loadProjectDirectories()]);
  if (rules.status === "rejected") return { ok: false, error: errorText(rules.reason) };
  if (folders.status === "rejected") return { ok: false, error: errorText(folders.reason) };
  try {
    const categoryMetadata = await getCategoryMetadata();
    return { ok: true, projectDirectories: folders.value, categoryMetadata };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}
