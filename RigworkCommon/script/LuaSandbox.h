#pragma once
// The script that builds `unsafe_env`, the allowlist every script environment reads through.
#include <string>

namespace LuaSandbox {
// The Lua text for a sandbox mode (0 game, 1 terrain, any other value an empty allowlist).
std::string getSandboxScript(int iSandboxMode);
} // namespace LuaSandbox
