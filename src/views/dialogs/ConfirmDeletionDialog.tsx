// Asks before the clean: how many locations and about how much space.
import { formatSize } from "../../lib/format";
import { Button } from "../ui/Button";
import { Dialog, DialogActions, DialogBody, DialogDescription, DialogTitle } from "../ui/Dialog";
import { Text } from "../ui/Text";

export function ConfirmDeletionDialog({
  open,
  selectedCount,
  selectedSize,
  onCancel,
  onDelete,
}: {
  open: boolean;
  selectedCount: number;
  selectedSize: number;
  onCancel: () => void;
  onDelete: () => void;
}) {
  return (
    <Dialog open={open} onClose={onCancel}>
      <DialogTitle>Confirm Deletion</DialogTitle>
      <DialogDescription>
        {`Are you sure you want to delete ${selectedCount} cache locations? This will free approximately ${formatSize(selectedSize)}.`}
      </DialogDescription>
      <DialogBody>
        <Text>This action cannot be undone.</Text>
      </DialogBody>
      <DialogActions>
        {/* The dialog opens on the harmless answer. */}
        <Button plain autoFocus onClick={onCancel}>
          Cancel
        </Button>
        <Button color="red" onClick={onDelete}>
          Delete
        </Button>
      </DialogActions>
    </Dialog>
  );
}
