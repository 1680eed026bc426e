// The last failure's text, until the next scan or clean starts. It may quote a path or a
// program's output, so it is shown like one.
import { ShownText } from "../ui/ShownText";

export function ErrorBanner({ message }: { message: string }) {
  return (
    <div
      role="alert"
      className="border-b border-red-200 bg-red-50 px-4 py-2 text-sm break-words text-red-700 dark:border-red-900 dark:bg-red-950/60 dark:text-red-300"
    >
      <ShownText text={message} />
    </div>
  );
}
