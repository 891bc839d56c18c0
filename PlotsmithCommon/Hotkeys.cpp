#include "PlotsmithCommon/Hotkeys.h"

#include <algorithm>

namespace plotsmith {

namespace {

std::string keyName(int32_t iVirtualKey) {
  if ((iVirtualKey >= 'A' && iVirtualKey <= 'Z') || (iVirtualKey >= '0' && iVirtualKey <= '9'))
    return std::string(1, char(iVirtualKey));
  if (iVirtualKey >= 0x70 && iVirtualKey <= 0x87) return "F" + std::to_string(iVirtualKey - 0x70 + 1);
  switch (iVirtualKey) {
  case 0x1B:
    return "Esc";
  case 0x0D:
    return "Enter";
  case 0x20:
    return "Space";
  case 0x2E:
    return "Delete";
  default:
    return "Key " + std::to_string(iVirtualKey);
  }
}

} // namespace

Hotkeys::Hotkeys() {
  bind(OpenDataFile, 'O', 2);
  bind(SaveDataFile, 'S', 2);
  bind(ToggleSettings, 'T', 2);
  bind(Undo, 'Z', 2);
  bind(Redo, 'Z', 3);
  bind(OpenTile, 'O', 3);
  bind(SaveTile, 'S', 3);
  bind(EntityTool, '0', 2);
  for (uint32_t i = 0; i < 4; ++i)
    bind(GroundHeightTool + i, int32_t('1' + i), 2);
}

void Hotkeys::bind(uint32_t uHotkey, int32_t iVirtualKey, int32_t iModifiers) {
  for (Binding& binding : m_vecBindings)
    if (binding.uHotkey == uHotkey) {
      binding.iVirtualKey = iVirtualKey;
      binding.iModifiers = iModifiers;
      return;
    }
  m_vecBindings.push_back({uHotkey, iVirtualKey, iModifiers});
}

void Hotkeys::onKeyPressed(int32_t iVirtualKey, int32_t iModifiers) {
  for (const Binding& binding : m_vecBindings)
    if (binding.iVirtualKey == iVirtualKey && binding.iModifiers == (iModifiers & 7) &&
        !isTriggered(binding.uHotkey))
      m_vecTriggered.push_back(binding.uHotkey);
}

bool Hotkeys::isTriggered(uint32_t uHotkey) const {
  return std::find(m_vecTriggered.begin(), m_vecTriggered.end(), uHotkey) != m_vecTriggered.end();
}

std::string Hotkeys::getBindingText(uint32_t uHotkey) const {
  for (const Binding& binding : m_vecBindings) {
    if (binding.uHotkey != uHotkey) continue;
    std::string sText = "#B3B4B3(";
    if (binding.iModifiers & 2) sText += "ctrl+";
    if (binding.iModifiers & 1) sText += "shift+";
    if (binding.iModifiers & 4) sText += "alt+";
    return sText + keyName(binding.iVirtualKey) + ")";
  }
  return {};
}

} // namespace plotsmith
