// One run of the helper: read one request (from the file named by the first argument, which is
// deleted as soon as it is read, or else from standard input), carry it out, and write exactly one
// `CleanResult` in the byte form to standard output. Every outcome travels in that answer; the
// helper writes nothing to standard error and keeps no log.
#pragma once

namespace kestrum {

enum class HelperExit {
  Answered,           // the request was read; whatever happened is in the answer
  RequestUnreadable,  // the request file or standard input could not be read
};

HelperExit run_helper(int argc, const char* const argv[]);

}  // namespace kestrum
