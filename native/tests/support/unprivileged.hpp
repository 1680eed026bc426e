// Real permission failures for tests that run as root, who may delete almost anything.
//
// A test that needs one begins with
//   if (!testing::runs_unprivileged()) return;
// As root, that re-runs the test program for this one test as the user nobody (65534, no groups)
// under setpriv, from a copy in a temporary folder (the build may sit where nobody cannot enter),
// checks that the run passed, and returns false. In that run, and whenever the tests run as an
// ordinary user, it returns true and the test goes on. Fixtures must then live in folders the
// unprivileged user can write, such as a TempTree made in the test itself.
#pragma once

namespace kestrum::testing {

bool runs_unprivileged();

}  // namespace kestrum::testing
