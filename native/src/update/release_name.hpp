// The names that tie a package to one release: the one top folder of its archive and the trusted
// comment of its signature, both "kestrum", the version and the platform (tools/make-release
// writes them). The updater installs a package only when both name the version it was offered
// and this build's platform, so that a genuine package of another release (an older version,
// another platform's programs) cannot be passed off as the one offered.
#pragma once

#include <string>
#include <string_view>

namespace kestrum::update {

// "kestrum-0.2.0-linux-x86_64"
std::string release_folder_name(std::string_view version, std::string_view platform);

// "kestrum 0.2.0 linux-x86_64"
std::string release_trusted_comment(std::string_view version, std::string_view platform);

}  // namespace kestrum::update
