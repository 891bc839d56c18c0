/*
 * Registers three chat commands whose handlers return their reply as text. The handlers look their
 * managers up through globals on each call, so a manager that is absent then is skipped rather
 * than dereferenced.
 */
#include "Boltvale/shell/ClientChatCommands.h"

#include "Boltvale/hud/InGameGuiManager.h"
#include "core/GameSettings.h"
#include "gameplay/ChatCommandManager.h"

#include <string>

namespace {

constexpr float kMinFrameRateCap = 30.0f;

std::string setFrameRateCap(const ChatCommandManager::Arguments& args) {
  float fValue = 0.0f;
  // With the optional cap left out, nothing is written: the stored value is reported, or 0 when it
  // can't be read.
  if (args.empty() || !args[0]) {
    if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getFloat("FrameRateCap", fValue))
      fValue = 0.0f;
  } else {
    const float fCap = std::get<float>(*args[0]);
    // Zero and below become 0, and other values are raised to at least 30: -5 gives 0, 10 gives
    // 30, 144 stays.
    fValue = fCap <= 0.0f ? 0.0f : (fCap > kMinFrameRateCap ? fCap : kMinFrameRateCap);
    if (g_rigworkGameSettings != nullptr) {
      g_rigworkGameSettings->m_floatSettings["FrameRateCap"] = fValue;
      // A key with no flags marks every group bit except Group_Game's.
      const uint32_t uFlags = GameSettings::getKeyInfo("FrameRateCap").uFlags;
      g_rigworkGameSettings->markDirty(uFlags != 0 ? uFlags : ~uint32_t(GameSettings::Group_Game));
    }
  }
  return "FrameRateCap set to " + std::to_string(fValue);
}

} // namespace

void registerClientChatCommands() {
  if (g_rigworkChatCommandManager == nullptr) return;
  ChatCommandManager& manager = *g_rigworkChatCommandManager;
  manager.registerCommand(
      "/console", {}, [](const ChatCommandManager::Arguments&) { return std::string(); }, "", true);
  manager.registerCommand(
      "/time", {},
      [](const ChatCommandManager::Arguments&) {
        if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->getChatGui().toggleTimestamps();
        return std::string();
      },
      "Toggles timestamps in chat", false);
  manager.registerCommand("/frameratecap", {{ChatCommandManager::ParamType::Float, "cap", true}},
                          &setFrameRateCap, "Cap frame rate (FPS). 0=unlimited", false);
}
