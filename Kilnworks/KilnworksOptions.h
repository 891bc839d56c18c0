#pragma once
// Kilnworks' command line: its option table and the bootstrap settings it starts with.
#include "bootstrap/RigworkBootstrap.h"

#include <cxxopts.hpp>

namespace kilnworks {

inline constexpr const char* kProgramName = "Kilnworks";
// Every module but 0x01: window, GUI, platform services, data templates, data library, user
// content, crash reporter.
inline constexpr uint32_t kBootstrapFlags = 0xFE;

cxxopts::Options makeOptions();
BootstrapSettings makeBootstrapSettings(const cxxopts::ParseResult& result);

} // namespace kilnworks
