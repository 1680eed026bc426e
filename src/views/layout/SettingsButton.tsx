import { Settings } from "lucide-react";
import { Button } from "../ui/Button";

// The cog that opens the settings dialog.
export function SettingsButton({ onClick }: { onClick: () => void }) {
  return (
    <Button plain onClick={onClick} aria-label="Open settings" className="px-2">
      <Settings aria-hidden="true" />
    </Button>
  );
}
