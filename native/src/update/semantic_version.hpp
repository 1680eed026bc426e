// Semantic versions (semver.org, version 2.0.0) and their precedence, for telling whether an
// offered release is newer than the running one.
//
// "1.2.3", "1.2.3-beta.2", "1.2.3+build.7" and "1.2.3-rc.1+build.7" are versions; "1.2",
// "v1.2.3", "01.2.3", "1.2.3-" and "1.2.3-01" are not. Precedence compares the three numbers,
// then a version with a pre-release is lower than the same version without one, and two
// pre-releases compare identifier by identifier (numbers numerically and below words, words by
// ASCII order, a shorter list lower when it is a prefix of the other). Build metadata is checked
// for form and then ignored.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace kestrum::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-", if any
};

// The version the text spells, or the error "Not a semantic version: "TEXT"".
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Which of two versions takes precedence; equal when only their build metadata differs.
std::strong_ordering compare_precedence(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace kestrum::update
