/*
 * Builds layout paths from a kind's name and leaves the window's behaviour to ContainerGui2.
 */
#include "Boltvale/items/ContainerKindGuis.h"

namespace {

constexpr const char* kPlainSlot = "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot.layout";

} // namespace

// slotLayoutOf is static, so it can run before m_sKind exists: "Gas" gives "ItemSlot_Gas.layout"
// for the upper grid.
ContainerKindGui::ContainerKindGui(const char* szKind)
    : ContainerGui2(slotLayoutOf(szKind), kPlainSlot), m_sKind(szKind) {}

std::string ContainerKindGui::getLayoutPath() const { return windowLayoutOf(m_sKind); }

std::string ContainerKindGui::slotLayoutOf(const std::string& sKind) {
  return "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot_" + sKind + ".layout";
}

std::string ContainerKindGui::windowLayoutOf(const std::string& sKind) {
  return "$GAME_DATA/Gui/Layouts/Interactable/Interactable_Container" + sKind + ".layout";
}
