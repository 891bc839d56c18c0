// The smallest forms of the document editing calls the rows and keys reach, so the view links and
// runs on its own: edits stay in their boxes, no choices beyond the owner's, every member shown,
// no tool tips, menus, file dialogs, duplicates or moves. The editing code replaces this file.
#include "MyGuiCommon/DynamicDataView.h"

void DynamicDataView::commitEdit(MyGUI::Widget*) {}

void DynamicDataView::focusNextEditBox(AdvanceEditBox*, bool) {}

std::vector<std::string> DynamicDataView::valueOptions(uint64_t uKey) {
  if (optionsProvider) return optionsProvider(uKey);
  return {};
}

bool DynamicDataView::isMemberVisible(const DynamicData::Object&, uint64_t) const { return true; }

void DynamicDataView::onRowToolTip(MyGUI::Widget*, const MyGUI::ToolTipInfo&) {}

void DynamicDataView::showContextMenu(int iX, int iY, uint64_t uKey) {
  if (contextMenuHandler) contextMenuHandler(iX, iY, uKey);
}

void DynamicDataView::chooseFile(uint64_t) {}

bool DynamicDataView::duplicate(uint64_t, uint64_t*) { return false; }

bool DynamicDataView::moveElement(uint64_t, bool) { return false; }
