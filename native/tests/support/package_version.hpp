// The program's version as it is written by hand: the "version" of the front end's package.json,
// read from the checkout when the test runs, so that a build that kept another version shows.
#pragma once

#include <string>

namespace kestrum::testing {

// package.json's "version"; a package.json that cannot be read, or has no such text, fails the
// test and gives "".
std::string package_version();

}  // namespace kestrum::testing
