// kestrum: the window program. Everything happens in shell/application.hpp; this only turns its
// outcome into the exit status: 0 when the window was closed, 101 when start-up failed.
#include <cstdio>

#include "shell/application.hpp"

int main(int argc, char** argv) {
  auto outcome = kestrum::shell::run_application(argc, argv);
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    return 101;
  }
  return 0;
}
