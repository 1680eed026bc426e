// kestrum-helper: carries out one clean request with the rights it was started with (the main
// program starts it elevated) and answers on standard output. Exit status 1 only when the request
// could not be read; every other outcome is in the answer.
#include "helper/run_helper.hpp"

int main(int argc, char* argv[]) {
  return kestrum::run_helper(argc, argv) == kestrum::HelperExit::Answered ? 0 : 1;
}
