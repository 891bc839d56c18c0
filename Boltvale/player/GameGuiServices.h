#pragma once
// What the local player, its tools and the windows below the in-game GUI manager ask of that
// manager, which sits above them: opening and closing its windows, the inventory and lift windows,
// the handbook, the HUD's build aids and interaction lines, and the shape group the item previews
// draw in. The manager implements it and sets g_rigworkGameGuiServices for as long as it lives
// (null outside play). Main thread only.
#include "gui/InGameGuiManagerInterface.h"

#include <string>
#include <vector>

class GuiBase;
class InventoryGui;
namespace rend {
class DynamicShapeGroup;
}

class GameGuiServices {
public:
  GameGuiServices() = default;
  virtual ~GameGuiServices() = default;
  GameGuiServices(const GameGuiServices&) = delete;
  GameGuiServices& operator=(const GameGuiServices&) = delete;

  // The manager's window stack (the same operations as InGameGuiManager's).
  virtual bool openGui(GuiBase* pGui) = 0;
  virtual bool closeGui(GuiBase* pGui) = 0;
  virtual bool closeActiveGui() = 0;
  virtual bool closeActiveGuiWhenDowned() = 0;
  virtual bool isHiddenByPlayer() const = 0;
  virtual bool isHiddenByScript() const = 0;
  virtual bool openHandbook() = 0;
  virtual bool openLiftGui() = 0;
  // The inventory window: as a window of the stack, and as itself for the windows that know it.
  virtual GuiBase& getInventoryWindow() = 0;
  virtual InventoryGui& getInventoryGui() = 0;
  // The paint tool's colour picker, built but closed; onClose runs however it closes.
  virtual InGameGuiManagerInterface::InterfacePtr
  createPaintToolGui(InGameGuiManagerInterface::OnClose onClose) = 0;
  // The shape group the item and creation previews draw in; null before the previews exist.
  virtual rend::DynamicShapeGroup* getPreviewShapeGroup() const = 0;
  // The HUD: interaction lines of the frame, the removal ring's progress and the placement's
  // validity.
  virtual void addInteractionText(std::vector<std::string> vecParts) = 0;
  virtual void setRemovalProgress(float fProgress) = 0;
  virtual void setPlacementValid(bool bValid) = 0;
};

extern GameGuiServices* g_rigworkGameGuiServices;
