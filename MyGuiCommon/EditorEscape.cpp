/*
 * Decides whether Escape belongs to the editor by asking the pop-up manager, then MyGUI's key
 * focus; a manager that does not exist claims nothing.
 */
#include "MyGuiCommon/EditorEscape.h"

#include "core/input/KeyCodes.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

namespace editor_escape {

bool isFree() {
  if (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive()) return false;
  const MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr();
  return pGui == nullptr || pGui->getKeyFocusWidget() == nullptr;
}

bool leavesEditor(int iVirtualKey) { return iVirtualKey == VirtualKey::Escape && isFree(); }

} // namespace editor_escape
