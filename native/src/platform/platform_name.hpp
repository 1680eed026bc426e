// The platform name that rules' `platforms` lists are compared with.
#pragma once

#include <string_view>

namespace kestrum {

std::string_view platform_name();

}  // namespace kestrum
