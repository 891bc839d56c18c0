// The data view's write-back of finished edits, Tab between its boxes, value choices, member
// visibility and the rows' tool tips.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataEdit.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"

#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

using DynamicData::Value;
using DynamicData::ValueTag;

namespace {

// Turns a widget's content into a reading tagged with its kind, which DynamicDataEdit then stores
// or refuses. commitEdit finds the node through the key in the widget's user data, so a widget
// whose node has gone writes nothing. A written value marks the view dirty and raises
// eventDataChanged, while a refused one only marks it dirty. Tab can scroll and rebuild the view
// until it reaches a box, and tool tips share one cached preview texture between all views.
DynamicDataEdit::BoxReading readBox(const AdvanceEditBox& box) {
  using Kind = DynamicDataEdit::BoxReading::Kind;
  DynamicDataEdit::BoxReading reading;
  switch (box.mKind) {
  case AdvanceEditBox::Kind_Uuid:
    reading.kind = Kind::Uuid;
    reading.uuid = box.mUuid;
    break;
  case AdvanceEditBox::Kind_Double:
  case AdvanceEditBox::Kind_DoubleRange:
    reading.kind = Kind::Double;
    reading.fDouble = box.mDouble;
    break;
  case AdvanceEditBox::Kind_Int:
  case AdvanceEditBox::Kind_IntRange:
    reading.kind = Kind::Int;
    reading.iInt = box.mInt;
    break;
  case AdvanceEditBox::Kind_U64:
  case AdvanceEditBox::Kind_U64Range:
    reading.kind = Kind::U64;
    reading.uU64 = box.mU64;
    break;
  default:
    reading.kind = Kind::Text;
    reading.text = box.mText;
    break;
  }
  return reading;
}

// Gives null for a null widget and for one without row data. The pointer leads into the widget's
// own storage, so it ends with the widget or its next setUserData.
DynamicDataView::WidgetUserData* rowData(MyGUI::Widget* pWidget) {
  return pWidget ? pWidget->getUserData<DynamicDataView::WidgetUserData>(false) : nullptr;
}

// The texture a tool tip previews, held while it is the one shown.
struct PreviewTexture {
  std::string sPath;
  TextureResource* pTexture = nullptr;
};
PreviewTexture g_preview;

// Asking for the held path again returns the same texture; a new path releases the old texture
// before loading. The path is remembered even when loading gives null, so a failed load is not
// tried again until another path has been asked for.
TextureResource* previewTextureFor(const std::string& sPath) {
  if (!g_rigworkResourceManager) return nullptr;
  if (g_preview.sPath != sPath) {
    if (g_preview.pTexture) g_rigworkResourceManager->destroyFileTexture(g_preview.pTexture);
    g_preview.pTexture = g_rigworkResourceManager->loadFileTexture(sPath, -1, -1, 0, 0, 0);
    g_preview.sPath = sPath;
  }
  return g_preview.pTexture;
}

} // namespace

void DynamicDataView::notifyDataChanged() {
  m_bDirty = true;
  eventDataChanged(this);
}

void DynamicDataView::commitEdit(MyGUI::Widget* pWidget) {
  WidgetUserData* pData = rowData(pWidget);
  if (!pData || !m_pData || !DynamicDataEdit::tryFind(*m_pData, pData->key)) return;
  const uint64_t uKey = pData->key;
  DynamicDataEdit::CommitResult result = DynamicDataEdit::CommitResult::Unchanged;
  if (AdvanceEditBox* pBox = pWidget->castType<AdvanceEditBox>(false)) {
    // A label box edits the member's name, not its value. commitMemberName sends its own
    // notification, so the result stays Unchanged here and the change is not announced twice.
    if (pData->isKeyLabel) {
      commitMemberName(*pBox, uKey);
    } else {
      const Value* pNode = DynamicDataEdit::tryFind(*m_pData, uKey);
      const ValueTag tag = pNode->tag();
      if (tag == ValueTag::Vec2 || tag == ValueTag::Vec3 || tag == ValueTag::Vec4) {
        const auto it = m_mapVectorEditGroups.find(uKey);
        if (it == m_mapVectorEditGroups.end()) {
          RW_ASSERT_TEXT("iter != m_mapVectorEditGroups.end()");
        } else {
          // A vector is written as a whole, so an edit in one box reads the full group, in the
          // order addVectorBoxes added the boxes.
          std::vector<DynamicDataEdit::BoxReading> vecReadings;
          for (const AdvanceEditBox* pComponent : it->second.vecEditBoxes) {
            if (pComponent) vecReadings.push_back(readBox(*pComponent));
          }
          result = DynamicDataEdit::commitVector(*m_pData, uKey, vecReadings);
        }
      } else {
        result = DynamicDataEdit::commitValue(*m_pData, uKey, readBox(*pBox));
      }
    }
  } else if (EditorCheckBox* pCheck = pWidget->castType<EditorCheckBox>(false)) {
    result = DynamicDataEdit::commitBool(*m_pData, uKey, pCheck->getChecked());
  }
  if (result == DynamicDataEdit::CommitResult::Written) notifyDataChanged();
  // A refused edit shows the stored value again.
  if (result == DynamicDataEdit::CommitResult::Refused) m_bDirty = true;
  // Runs after refused and unchanged edits too; for texture rows it reloads the preview from the
  // value now stored.
  if (pData->onRefresh) pData->onRefresh();
}

void DynamicDataView::commitMemberName(AdvanceEditBox& box, uint64_t uKey) {
  const DynamicData::Container* pHolder = m_pData->m_root.findContainerOf(uKey);
  if (!pHolder || !pHolder->isObject()) return;
  // Taken before the rename, because uKey is the path key under the old name; a refused rename
  // puts this name back in the box.
  const uint64_t uOld = pHolder->keyForChildPath(uKey);
  uint64_t uNewKey = 0;
  const std::string sText = box.mKind == AdvanceEditBox::Kind_Text ? box.mText : std::string();
  if (!DynamicDataEdit::renameMember(*m_pData, uKey, sText, uNewKey)) {
    box.setString(DynamicData::getName(uOld));
    return;
  }
  // The collapsed state is stored by path key, so it has to move to the new key or the renamed
  // member would lose it.
  const auto it = m_mapCollapsed.find(uKey);
  if (it != m_mapCollapsed.end()) {
    m_mapCollapsed[uNewKey] = it->second;
    m_mapCollapsed.erase(uKey);
  }
  notifyDataChanged();
}

void DynamicDataView::focusNextEditBox(AdvanceEditBox* pCurrent, bool bBackwards) {
  // Only the rows near the view have edit boxes. A search that wraps round while rows lie unbuilt
  // past the band in its direction moves the band on (keeping the current box) and looks again.
  const WidgetUserData* pCurrentData =
      pCurrent != nullptr ? pCurrent->getUserData<WidgetUserData>(false) : nullptr;
  m_uPinnedKey = pCurrentData != nullptr ? pCurrentData->key : kNoKey;
  AdvanceEditBox* pTarget = nullptr;
  for (;;) {
    const size_t n = m_vecEditBoxes.size();
    if (n == 0) break;
    pTarget = nullptr;
    bool bPassed = false, bWrapped = false;
    size_t uCurrent = 0;
    // Two rounds less one step are enough to find the current box anywhere and still try each
    // other box after it. With three boxes and the current one at index 2, the forward walk visits
    // 0, 1, 2, 0, 1 and considers targets from the second 0 on. The backward order is 0, 2, 1, 0,
    // 2.
    for (size_t i = 0; i + 1 < 2 * n && !pTarget; ++i) {
      const size_t k = bBackwards ? (2 * n - i) % n : i % n;
      AdvanceEditBox* pBox = m_vecEditBoxes[k];
      if (bPassed && pBox && pBox->mTabStop && pBox->getEnabled()) {
        pTarget = pBox;
        bWrapped = bBackwards ? k >= uCurrent : k <= uCurrent;
      }
      if (pBox == pCurrent && !bPassed) {
        bPassed = true;
        uCurrent = k;
      }
    }
    const bool bMoreBeyond = bBackwards ? m_iLiveTop > 0 : m_iLiveBottom < m_pContentPanel->getHeight();
    // A wrapped target is accepted only when nothing lies unbuilt in that direction or no data is
    // attached. If the current box is not in the list, the search ends without a target.
    if (!bPassed || (pTarget != nullptr && !bWrapped) || !bMoreBeyond || m_pData == nullptr) break;
    // The offset is the negated scroll position. With a built band from 600 to 900 and a client
    // height of 400, backwards gives -200, showing 200 to 600, and forwards gives -900, starting
    // the view at 900.
    m_contentOffset.top = bBackwards ? -(m_iLiveTop - m_pClient->getHeight()) : -m_iLiveBottom;
    rebuild();
  }
  m_uPinnedKey = kNoKey;
  if (!pTarget) return;
  if (!pTarget->isEditing() && g_rigworkGuiSystemManager) {
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = pTarget;
    g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
  }
  if (m_pContentPanel) {
    // scrollIntoView gets a position inside the content panel, so the panel's own position is
    // subtracted: a box at 340 in a panel at -200 lies 540 down the content.
    const MyGUI::IntPoint panel = m_pContentPanel->getAbsolutePosition();
    const MyGUI::IntCoord box = pTarget->getAbsoluteCoord();
    scrollIntoView(MyGUI::IntCoord(box.left - panel.left, box.top - panel.top, box.width, box.height));
  }
}

std::vector<std::string> DynamicDataView::valueOptions(uint64_t uKey) {
  // The provider is asked first, even without an attached document; an empty answer falls through
  // to DynamicDataEdit.
  if (optionsProvider) {
    std::vector<std::string> vecOwn = optionsProvider(uKey);
    if (!vecOwn.empty()) return vecOwn;
  }
  if (!m_pData) return {};
  return DynamicDataEdit::valueOptions(*m_pData, uKey);
}

bool DynamicDataView::isMemberVisible(const DynamicData::Object& object, uint64_t uMemberKey) const {
  return !m_pData || DynamicDataEdit::isMemberVisible(*m_pData, object, uMemberKey);
}

void DynamicDataView::onRowToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info) {
  EditorToolTip* pToolTip = EditorToolTip::get();
  if (!pToolTip) return;
  if (info.type == MyGUI::ToolTipInfo::Hide) {
    if (pToolTip->mTextBox) pToolTip->mTextBox->setVisible(false);
    if (pToolTip->mTextureBox) pToolTip->mTextureBox->setVisible(false);
    return;
  }
  const WidgetUserData* pData = rowData(pSender);
  if (!pData || !m_pData || !m_pData->m_pTemplate) return;
  const DynamicTemplate::Meta* pMeta = DynamicDataEdit::metaOf(*m_pData, pData->key);
  if (!pMeta) return;
  const std::string sText = pMeta->find(DynamicData::nameHash("toolTip")).asString("");
  if (!sText.empty()) pToolTip->show(info.point.left, info.point.top, sText);
  if (pMeta->find(DynamicData::nameHash("type")).asString("") != "texture" || !pToolTip->mTextureBox) return;
  const Value* pNode = DynamicDataEdit::tryFind(*m_pData, pData->key);
  std::string sPath = pNode ? pNode->asString("") : std::string();
  if (!sPath.empty()) DirectoryManager::resolveContentPath(sPath, m_contentUuid);
  if (sPath.empty()) return;
  // A value is the file's data: only a texture inside the data folders is read for the preview.
  if (!DirectoryManager::isMacroPath(sPath) || !DirectoryManager::validatePath(sPath, std::string())) {
    RW_LOG_WARNING("No preview of '", sPath, "': the texture is not inside the data folders");
    pToolTip->mTextureBox->setVisible(false);
    return;
  }
  TextureResource* pTexture = previewTextureFor(sPath);
  // Hiding the box here keeps an earlier row's picture from staying up while this texture is
  // missing or not yet loaded.
  if (!pTexture || pTexture->getLoadState() != TextureLoadState_Loaded) {
    pToolTip->mTextureBox->setVisible(false);
    return;
  }
  setWidgetTexture(pToolTip->mTextureBox, pTexture, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);
  // Each side is capped by itself: 1024 by 256 is shown as 512 by 256.
  const int iWidth = static_cast<int>(std::min<uint32_t>(pTexture->getWidth(), 512));
  const int iHeight = static_cast<int>(std::min<uint32_t>(pTexture->getHeight(), 512));
  pToolTip->mTextureBox->setCoord(info.point.left, info.point.top, iWidth, iHeight);
  pToolTip->mTextureBox->setVisible(true);
}
