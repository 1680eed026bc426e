// A risk as a small badge: green for low, yellow for medium, red for high.
import type { RiskLevel } from "../../records";
import { RISK_LABELS } from "../../lib/risk";
import { Badge, type BadgeColor } from "../ui/Badge";

const RISK_COLORS: Record<RiskLevel, BadgeColor> = { LOW: "green", MEDIUM: "yellow", HIGH: "red" };

export function RiskBadge({ risk, className }: { risk: RiskLevel; className?: string }) {
  return (
    <Badge color={RISK_COLORS[risk]} className={className}>
      {RISK_LABELS[risk]}
    </Badge>
  );
}
