#pragma once
// Plotsmith's command line: its option table, the bootstrap settings it starts with and the field
// of view it reads from its settings file.
#include "bootstrap/RigworkBootstrap.h"

#include <cxxopts.hpp>

#include <string>

namespace plotsmith_program {

inline constexpr const char* kProgramName = "Plotsmith";
// Window, GUI, platform services, data templates, user content, crash reporter; no data library:
// the editor core starts its own.
inline constexpr uint32_t kBootstrapFlags = 0xDE;

// Exit codes besides 0 (done) and 1 (a command line that does not parse).
inline constexpr int kExitNotStarted = 2;  // the services could not start
inline constexpr int kExitTilesFailed = 3; // the batch could not read its list, or a tile failed

cxxopts::Options makeOptions();
// The batch runs without showing its window.
BootstrapSettings makeBootstrapSettings(bool bBatch);

// The field of view of the editor's settings file text: "FOV" in degrees, 45 when missing or when
// the text is not a JSON object, cut to a whole number within 45 to 120.
int32_t fieldOfViewFromSettings(const std::string& sText);

} // namespace plotsmith_program
