#pragma once
// The one tool-tip window of the program: slot 0 the plain tool tip, slot 1 the rounded one, each
// from its layout under "$GAME_DATA/Gui/Layouts/Common/". Its widgets are made after the GUI is
// built and again after each rebuild. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace MyGUI {
class Widget;
class TextBox;
} // namespace MyGUI

class ToolTipGui {
public:
  // Tool-tip requests: 0 hide, 1 show, 2 move.
  enum Kind : int { Kind_Hide = 0, Kind_Show = 1, Kind_Move = 2 };
  // Placements: 0 below right of the mouse, 1 above the point, 2 below the point.
  enum Placement : int { Placement_Mouse = 0, Placement_Above = 1, Placement_Below = 2 };

  struct Slot {
    MyGUI::Widget* pRoot = nullptr;
    MyGUI::TextBox* pText = nullptr;
    int32_t iBackgroundWidth = 0;
    int32_t iBackgroundHeight = 0;
    int32_t iTextHeight = 0;
  };

  ToolTipGui();
  ~ToolTipGui();
  ToolTipGui(const ToolTipGui&) = delete;
  ToolTipGui& operator=(const ToolTipGui&) = delete;

  void createWidgets();
  void destroyWidgets();
  // Kept for the shell's start-up and shutdown order.
  void initialize() { createWidgets(); }
  void shutdown() { destroyWidgets(); }
  void show(int iKind, const std::string& sText, int32_t iX, int32_t iY, size_t uSlot, int iPlacement);

  const Slot& getSlot(size_t uSlot) const { return m_vecSlots[uSlot]; }
  int32_t getMouseOffsetX() const { return m_iMouseOffsetX; }
  int32_t getMouseOffsetY() const { return m_iMouseOffsetY; }
  bool isInitialized() const { return m_vecSlots[0].pRoot != nullptr; }

private:
  std::vector<Slot> m_vecSlots;
  int32_t m_iMouseOffsetX = 0;
  int32_t m_iMouseOffsetY = 0;
};

extern ToolTipGui* g_rigworkToolTipGui;
