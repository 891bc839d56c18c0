// The data view's right-click menu: the entry tree of the node, shown in the shared context menu,
// each entry calling the view's operation.
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/DynamicDataEdit.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"

#include "core/dd/DynamicData.h"

namespace {

// Turns the entry a user picks into one call on the view. showContextMenu has buildContextMenu
// fill the entry tree and hands it a callback that wraps each request in a closure, and that
// closure comes back here when the entry runs. Requests name their node by path key, so the node
// is looked up at the time of the click.
void runRequest(DynamicDataView& view, const DynamicDataEdit::MenuRequest& request) {
  using DynamicDataEdit::MenuCommand;
  const uint64_t uKey = request.uKey;
  switch (request.command) {
  case MenuCommand::Rename:
    view.focusEditor(uKey);
    break;
  case MenuCommand::Duplicate:
    view.duplicate(uKey, nullptr);
    break;
  case MenuCommand::Delete:
    view.deleteNode(uKey);
    break;
  // Paired commands share one call, and the comparison gives its flag: MoveUp passes true,
  // MoveDown false.
  case MenuCommand::MoveUp:
  case MenuCommand::MoveDown:
    view.moveElement(uKey, request.command == MenuCommand::MoveUp);
    break;
  case MenuCommand::Copy:
    view.copyToClipboard(uKey);
    break;
  case MenuCommand::PasteReplace:
  case MenuCommand::PasteAdd:
    view.paste(uKey, request.command == MenuCommand::PasteReplace);
    break;
  case MenuCommand::AddFromDefault:
  case MenuCommand::AddPreset:
    view.addFromTemplate(uKey, request.command == MenuCommand::AddFromDefault,
                         static_cast<size_t>(request.uArgument));
    break;
  case MenuCommand::RestoreDefault:
    view.restoreDefault(uKey);
    break;
  case MenuCommand::RestoreSaved:
    view.restoreSaved(uKey);
    break;
  case MenuCommand::AddTemplateMember:
    view.addTemplateMember(uKey, request.uArgument);
    break;
  case MenuCommand::RunAction:
    view.runAction(uKey, request.uArgument);
    break;
  case MenuCommand::ShowInExplorer:
    DialogUtil::showInExplorer(request.sText);
    break;
  case MenuCommand::RepairPath: {
    // The document may have changed while the menu was open, so the node is searched again and may
    // be gone.
    DynamicData::Value* pNode = view.m_pData ? DynamicDataEdit::tryFind(*view.m_pData, uKey) : nullptr;
    // Listeners are notified only if setString reports success; an empty path leaves the node as
    // it is.
    if (!request.sText.empty() && pNode && DynamicDataEdit::setString(*pNode, request.sText))
      view.notifyDataChanged();
    break;
  }
  case MenuCommand::AddNewValue:
    view.addNewValue(uKey, static_cast<uint8_t>(request.uArgument));
    break;
  case MenuCommand::OpenFile:
    if (view.openFileHandler) view.openFileHandler(request.sText);
    break;
  }
}

} // namespace

void DynamicDataView::showContextMenu(int iX, int iY, uint64_t uKey) {
  // This test comes before the custom handler, so the handler too is called only for keys found in
  // the document.
  if (!m_pData || !DynamicDataEdit::tryFind(*m_pData, uKey)) return;
  if (contextMenuHandler) {
    contextMenuHandler(iX, iY, uKey);
    return;
  }
  DynamicDataEdit::MenuContext context;
  context.pDocument = m_pData;
  context.pSaved = m_pSavedData;
  DynamicDataView* pView = this;
  EditorMenu::Item root;
  const bool bBuilt = DynamicDataEdit::buildContextMenu(
      context, uKey,
      [pView](const DynamicDataEdit::MenuRequest& request) -> std::function<void()> {
        // The request is copied into the closure because the reference ends with the callback. The
        // view is held as a plain pointer and has to outlive the entries.
        return [pView, request] { runRequest(*pView, request); };
      },
      root);
  if (!bBuilt || root.children.empty()) return;
  if (EditorContextMenu* pMenu = EditorContextMenu::getInstance()) pMenu->show(iX, iY, root, this);
}
