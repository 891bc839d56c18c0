#pragma once
// The world editor's choice of a new world's size: one button per square size from 2 x 2 to
// 32 x 32 cells in a small window over a dimming mask, centred across and a third down its parent.
// A choice hides the window at once and starts a new world of that size through the editor; when
// the open world has unsaved changes it asks first (the window is already gone while it asks).
//
// Main thread only; made hidden with the editor and kept as long as it.
#include "MapwrightCommon/MapwrightInterface.h"

#include <cstdint>
#include <utility>
#include <vector>

class EditorButton;
class EditorWindow;

namespace MyGUI {
class Widget;
}

namespace mw {

class CreateWorldWindow final : public MapwrightWindow {
public:
  // The sizes offered, in button order: caption and edge length in cells.
  static const std::vector<std::pair<const char*, int32_t>>& sizes();

  // Over the window "NewWindow" and its mask "NewWindowPopupMask".
  CreateWorldWindow(EditorWindow* pWindow, MyGUI::Widget* pMask);
  ~CreateWorldWindow() override;
  CreateWorldWindow(const CreateWorldWindow&) = delete;
  CreateWorldWindow& operator=(const CreateWorldWindow&) = delete;

  // Window and mask together; the window keeps its size and is placed afresh.
  void setVisible(bool bShow) override;
  // A size was chosen: the new world of n x n cells, asked first over unsaved changes.
  void chooseSize(int32_t iCells);

  const std::vector<EditorButton*>& getButtons() const { return m_vecButtons; }

private:
  void onClose(EditorWindow* pSender);

  std::vector<EditorButton*> m_vecButtons;
};

} // namespace mw
