#pragma once
// Mapwright's command line and the settings it starts with: its option table, the bootstrap
// settings and the render settings it draws with in place of the player's graphics settings.
#include "bootstrap/RigworkBootstrap.h"
#include "renderer/RenderQualitySettings.h"

#include <cxxopts.hpp>

namespace mapwright_program {

inline constexpr const char* kProgramName = "Mapwright";
// Crash reporter, user content, platform services, data templates, GUI and window; no data
// library: the editor core starts its own.
inline constexpr uint32_t kBootstrapFlags = 0xDE;
// The services could not start.
inline constexpr int kExitNotStarted = 2;

cxxopts::Options makeOptions();
BootstrapSettings makeBootstrapSettings();
// Low, fixed quality with vertical sync: the editor shows a layout, not the game's looks.
RenderQualitySettings fixedRenderSettings();

} // namespace mapwright_program
