// The page bridge: how the page and the program talk. Both sides follow this file; the program's
// page bridge (native/src/shell/) implements the other half.
//
// Page -> program: window.webkit.messageHandlers.kestrum.postMessage(TEXT), TEXT one JSON object
//   {"id": N, "cmd": NAME, "args": {...}, "token": T}
//   N     an integer >= 1, unique per page load, chosen by the page.
//   NAME  a native command ("init_rules", "scan", "clean", ...), or a plugin operation written
//         "plugin:<plugin>|<operation>" (the table below).
//   args  the named arguments (camel case). A channel argument is written {"channel": C}, C an
//         integer >= 1, unique per page load, chosen by the page; one channel serves one call.
//   T     the text of window.__KESTRUM_TOKEN__ (TOKEN_GLOBAL), which the program defines in the
//         top frame of its own page before the page's scripts run, anew for every load.
// Only the main frame of the program's own page may post; the program refuses everything else:
// a request from another page, or without the page's token, is logged and gets no answer at all.
//
// Program -> page: the program calls window.__KESTRUM_BRIDGE__.receive(BATCH), BATCH an array of
// the wire objects below, in the order the program produced them. The program gathers what is
// ready into one batch per turn of its main loop, so a scan's messages arrive a few hundred at a
// time rather than one evaluation each.
//   {"id": N, "ok": VALUE}                  the call's answer
//   {"id": N, "error": TEXT}                the call failed; TEXT is the error's text
//   {"id": null, "error": TEXT}             a posted text that was no request
//   {"channel": C, "seq": S, "message": M}  one channel message; S counts from 0 per channel
//   {"channel": C, "end": S}                the channel's end: S messages were sent in all; it comes
//                                           before the answer of the call that owns the channel
// Messages of one channel may in principle arrive out of order; the page's Channel hands them to
// its handler by sequence number and releases itself at the end marker once all S are handed over.
//
// Plugin operations (args -> answer). A call that the window's permissions do not grant fails with
// the text "<NAME> not allowed: <reason>"; an unknown operation with "unknown plugin operation
// `<NAME>`".
//   plugin:log|write            {level: LogLevel, message: string} -> null
//   plugin:store|load           {path: string} -> number          a handle of the open store; a
//                               file name such as "settings.json" inside the program's data folder
//   plugin:store|get            {rid: number, key: string} -> {exists: boolean, value: JSON}
//   plugin:store|set            {rid: number, key: string, value: JSON} -> null
//   plugin:store|save           {rid: number} -> null              writes the store's file now
//   plugin:dialog|open          {directory: boolean, multiple: boolean, title?: string}
//                               -> string[] | null                 the chosen paths; null: cancelled
//   plugin:fs|stat              {path: string} -> FileInfo
//   plugin:clipboard|write_text {text: string} -> null
//   plugin:opener|reveal_item   {paths: string[]} -> null          shows each in the file manager
//   plugin:opener|open_url      {url: string} -> null              http, https, mailto and tel only
//   plugin:process|restart      {} -> never answers on success (the program is replaced)
//   plugin:updater|check        {} -> UpdateInfo | null            null: no newer version
//   plugin:updater|download_and_install {rid: number, onEvent: {channel: C}} -> null
//                               channel messages: DownloadEvent

export type RequestId = number;
export type ChannelId = number;

export interface WireRequest {
  id: RequestId;
  cmd: string;
  args: Record<string, unknown>;
  token: string;
}

export interface ChannelRef {
  channel: ChannelId;
}

export type LogLevel = "error" | "warn" | "info" | "debug" | "trace";

export interface FileInfo {
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  size: number;
}

export interface UpdateInfo {
  rid: number;
  version: string;
  currentVersion: string;
  notes: string;
  date: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// The globals of the bridge: the program's message handler, the page's receiver, and the token the
// program gives the page.
export const MESSAGE_HANDLER = "kestrum";
export const RECEIVER_GLOBAL = "__KESTRUM_BRIDGE__";
export const TOKEN_GLOBAL = "__KESTRUM_TOKEN__";
