#pragma once
// The particle editor's program: its option table, the bootstrap settings it starts the engine
// services with, and its GUI additions (the GUI folders of the data roots and its own
// configuration file).
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "bootstrap/RigworkBootstrap.h"

#include <cxxopts.hpp>

namespace sparkbench {

inline constexpr const char* kProgramName = "Sparkbench";
// Every module but 0x01: window, GUI, platform services, data templates, data library, user
// content, crash reporter.
inline constexpr uint32_t kBootstrapFlags = 0xFE;

cxxopts::Options makeOptions();
BootstrapSettings makeBootstrapSettings();

} // namespace sparkbench

class SparkbenchGuiAdditions : public CommonGuiAdditions {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override;
  void getConfigFiles(std::vector<std::string>& vecOut) override;
};
