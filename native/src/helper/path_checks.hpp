// The helper's safety rules and its elevated clean. The helper runs with administrator rights, so
// these checks are the last line of defence before a path reaches the deletion: a path must be
// absolute, must not contain ".." anywhere in its text, and must not be one of the protected
// roots. Protected roots are compared by the system's path equality (components), so "/usr/",
// "//usr" and "/usr/." are refused like "/usr"; letter case counts.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "byte_form/helper_protocol.hpp"
#include "model/location.hpp"

namespace kestrum {

// The folders the helper refuses to delete. The entries for another platform's form can never be
// reached: on Linux a "C:\" path is not absolute, so it fails the first check.
inline constexpr std::array<std::string_view, 17> PROTECTED_ROOTS = {
    "/",
    "C:\\",
    "/usr",
    "/bin",
    "/etc",
    "/var",
    "/tmp",
    "/sbin",
    "/home",
    "/root",
    "/Users",
    "/System",
    "/Library",
    "C:\\Windows",
    "/Applications",
    "C:\\Program Files",
    "C:\\Program Files (x86)",
};

// Why the path may not be deleted (the first check that fails), or nothing when it may go on.
std::optional<std::string> path_refusal(const std::filesystem::path& path);

// Deletes the request's paths that pass the checks, with the preserve-root set looked up as
// received and no progress reported; the refusals follow the deletion's failures, in request order.
CleanResult handle_elevated_request(const ElevatedCleanRequest& request);

}  // namespace kestrum
