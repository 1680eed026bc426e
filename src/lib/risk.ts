// The three risks: their sort order and the words the page shows for them.
import type { RiskLevel } from "../records";

// Lower sorts first under "Risk (high first)".
export const RISK_ORDER: Readonly<Record<RiskLevel, number>> = { HIGH: 0, MEDIUM: 1, LOW: 2 };

export const RISK_LABELS: Readonly<Record<RiskLevel, string>> = {
  LOW: "Low Risk",
  MEDIUM: "Medium Risk",
  HIGH: "High Risk",
};

export const ALL_RISKS: readonly RiskLevel[] = ["LOW", "MEDIUM", "HIGH"];
