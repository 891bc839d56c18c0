// The data view's tree edit operations over its attached document, and the file chooser of path
// values.
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/DynamicDataEdit.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorHelpers.h"

#include "core/Log.h"
#include "core/dd/DynamicData.h"
#include "core/io/DirectoryManager.h"

#include <unordered_set>

namespace {

// Views waiting for their file dialog; a view that goes cancels its dialog.
std::unordered_set<DynamicDataView*>& choosingViews() {
  static std::unordered_set<DynamicDataView*> s_setViews;
  return s_setViews;
}

void onChoosingViewShutdown(DynamicDataView* pView) {
  if (choosingViews().erase(pView) != 0) DialogUtil::cancelOpenDialog();
}

// A chosen full path as a data path under the key that holds it; empty when no key does.
std::string dataPathOf(const std::string& sChosen) {
  const std::string sPath = DirectoryManager::replacePathWithKey(sChosen, true);
  if (sPath.empty() || sPath[0] != '$') return {};
  const std::string sFirst = sPath.substr(0, sPath.find('/'));
  if (DirectoryManager::findKeyForPath(DirectoryManager::resolvePath(sPath)) != sFirst) return {};
  return sPath;
}

} // namespace

bool DynamicDataView::deleteNode(uint64_t uKey) {
  if (!m_pData || !DynamicDataEdit::deleteNode(*m_pData, uKey)) return false;
  notifyDataChanged();
  return true;
}

bool DynamicDataView::duplicate(uint64_t uKey, uint64_t* pNewKey) {
  uint64_t uNewKey = 0;
  if (!m_pData || !DynamicDataEdit::duplicate(*m_pData, uKey, uNewKey)) return false;
  notifyDataChanged();
  select(uNewKey, false, true);
  if (pNewKey) *pNewKey = uNewKey;
  return true;
}

bool DynamicDataView::moveElement(uint64_t uKey, bool bUp) {
  uint64_t uNewKey = 0;
  if (!m_pData || !DynamicDataEdit::moveElement(*m_pData, uKey, bUp, uNewKey)) return false;
  notifyDataChanged();
  // The selection follows the moved element to its new place.
  if (isSelected(uKey)) select(uNewKey, false, true);
  return true;
}

bool DynamicDataView::copyToClipboard(uint64_t uKey) {
  return m_pData && DynamicDataEdit::copyToClipboard(*m_pData, uKey);
}

bool DynamicDataView::paste(uint64_t uKey, bool bReplace) {
  if (!m_pData || !DynamicDataEdit::paste(*m_pData, uKey, bReplace)) return false;
  notifyDataChanged();
  return true;
}

bool DynamicDataView::addNewValue(uint64_t uKey, uint8_t uKind) {
  if (!m_pData || uKind >= DynamicData::kValueTagCount ||
      !DynamicDataEdit::addNewValue(*m_pData, uKey, static_cast<DynamicData::ValueTag>(uKind))) {
    return false;
  }
  notifyDataChanged();
  return true;
}

bool DynamicDataView::addTemplateMember(uint64_t uKey, uint64_t uMember) {
  if (!m_pData || !DynamicDataEdit::addTemplateMember(*m_pData, uKey, uMember)) return false;
  notifyDataChanged();
  return true;
}

bool DynamicDataView::addFromTemplate(uint64_t uKey, bool bUseDefault, size_t uPreset) {
  if (!m_pData || !DynamicDataEdit::addFromTemplate(*m_pData, uKey, bUseDefault, uPreset)) return false;
  notifyDataChanged();
  return true;
}

bool DynamicDataView::restoreDefault(uint64_t uKey) {
  if (!m_pData || !DynamicDataEdit::restoreDefault(*m_pData, uKey)) return false;
  notifyDataChanged();
  return true;
}

bool DynamicDataView::restoreSaved(uint64_t uKey) {
  if (!m_pData || !DynamicDataEdit::restoreSaved(*m_pData, m_pSavedData, uKey)) return false;
  notifyDataChanged();
  return true;
}

bool DynamicDataView::runAction(uint64_t uKey, uint64_t uAction) {
  if (!m_pData || !DynamicDataEdit::runAction(*m_pData, uKey, uAction)) return false;
  notifyDataChanged();
  return true;
}

void DynamicDataView::chooseFile(uint64_t uKey) {
  if (!m_pData || !DynamicDataEdit::tryFind(*m_pData, uKey)) return;
  // The dialog is drawn in the GUI, so it works full screen too; its answer comes later, when the
  // node may be gone or the view closed (the view's shutdown cancels it).
  DynamicDataView* pView = this;
  const bool bShown =
      DialogUtil::openFileDialog("Open file", {{"any (.*)", "*"}}, [pView, uKey](const std::string& sChosen) {
        choosingViews().erase(pView);
        pView->eventViewShutdown -= MyGUI::newDelegate(&onChoosingViewShutdown);
        // A file of the content being edited is kept as a path into that content.
        const std::string sPath = toEditedContentPath(dataPathOf(sChosen), pView->m_contentUuid);
        if (sPath.empty() || !pView->m_pData) return;
        DynamicData::Value* pNode = DynamicDataEdit::tryFind(*pView->m_pData, uKey);
        if (pNode && DynamicDataEdit::setString(*pNode, sPath)) pView->notifyDataChanged();
      });
  if (bShown && choosingViews().insert(this).second)
    eventViewShutdown += MyGUI::newDelegate(&onChoosingViewShutdown);
}
