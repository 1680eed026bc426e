// A name, a path or a message that came from outside, drawn in a direction-isolated run of its
// own, so that none of its characters reorders the text around it, and with its acting
// characters as visible escapes (see lib/shownText). Names take the direction of their first
// letter; paths read left to right, part by part. Cheap for the common text: one element, no
// copy of the text.
import { Fragment } from "react";
import { pathParts, shownPieces } from "../../lib/shownText";

// The escape is drawn as a mark of its own, so that a name that holds the same characters as
// plain text never looks the same.
const ESCAPE_MARK = "rounded-sm bg-zinc-950/10 px-px dark:bg-white/15";

function Pieces({ text }: { text: string }) {
  const pieces = shownPieces(text);
  if (pieces.length === 1 && !pieces[0].escape) return text;
  return pieces.map((piece, index) =>
    piece.escape ? (
      <span key={index} data-escape className={ESCAPE_MARK}>
        {piece.text}
      </span>
    ) : (
      piece.text
    ),
  );
}

export function ShownText({ text }: { text: string }) {
  return (
    <bdi dir="auto">
      <Pieces text={text} />
    </bdi>
  );
}

export function ShownPath({ path }: { path: string }) {
  const parts = pathParts(path);
  return (
    <bdi dir="ltr">
      {parts.length === 1 ? (
        <Pieces text={path} />
      ) : (
        parts.map((part, index) => (
          <Fragment key={index}>
            {index > 0 && "/"}
            {part !== "" && (
              <bdi dir="auto">
                <Pieces text={part} />
              </bdi>
            )}
          </Fragment>
        ))
      )}
    </bdi>
  );
}
