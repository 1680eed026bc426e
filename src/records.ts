// The native records as the page reads them (the program writes them in these shapes).

export type RiskLevel = "LOW" | "MEDIUM" | "HIGH";

export interface CacheLocation {
  path: string;
  name: string;
  risk: RiskLevel;
  description: string;
  size: number;
  exists: boolean;
  platforms?: string[];
  requiresElevation: boolean;
  preserveRoot: boolean;
  pattern?: string;
  globPattern: boolean;
  canRegenerate?: string;
  indicators?: string[];
  projectRoot?: string;
  category: string;
  managedStrategy?: string;
  managedOptionId?: string;
}

export interface ScanResult {
  locations: CacheLocation[];
  parentMap: Record<string, string>;
  otherSizes: Record<string, number>;
}

export interface CleanResult {
  removed: string[];
  failed: [string, string][];
  bytesFreed: number;
}

interface CategoryMetadata {
  name: string;
  description?: string;
}

export type CategoryMetadataMap = Record<string, CategoryMetadata>;

export type ScanEvent =
  | { type: "started"; totalPaths: number }
  | { type: "searching"; path: string; pathsScanned: number }
  | { type: "found"; location: CacheLocation }
  | { type: "sizeCalculated"; path: string; size: number }
  | { type: "completed" }
  | { type: "error"; path: string | null; message: string };
