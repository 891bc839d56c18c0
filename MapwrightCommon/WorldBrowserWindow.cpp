/*
 * Shows the worlds that can be opened as a grid of cards behind a first card for a new world, and
 * holds the search helpers shared with the tile palette. Cards come from the active content's
 * world files, cached in m_vecWorldFiles, or without such a content from the user's own worlds in
 * the content manager. refresh rebuilds them from that source and the search pattern, so
 * readWorldFiles must run first when the files may have changed. A left press hands the world's
 * path to the editor. Closing only hides the window, and setVisible can bring it back.
 */
#include "MapwrightCommon/WorldBrowserWindow.h"

#include "MapwrightCommon/Mapwright.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <MYGUI/MyGUI_ImageBox.h>
#include <MYGUI/MyGUI_ItemBox.h>
#include <MYGUI/MyGUI_RenderManager.h>
#include <MYGUI/MyGUI_TextBox.h>
#include <json/value.h>

#include <algorithm>
#include <cctype>

namespace mw {

namespace {

constexpr const char* kSearchIcon = "$GAME_DATA/Gui/Editor/ed_icon_search.png";
constexpr const char* kDefaultWorldPicture = "tumb_terrain_custom.png";

std::string lowerCase(std::string sText) {
  // The cast is needed because tolower is undefined for negative values, which bytes above 127
  // would be where char is signed.
  for (char& c : sText)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return sText;
}

// The folder of a path (backslashes read as '/'); empty for a bare name.
std::string parentFolder(const std::string& sPath) {
  std::string sSlashed = sPath;
  std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
  const size_t uSlash = sSlashed.find_last_of('/');
  return uSlash == std::string::npos ? std::string() : sSlashed.substr(0, uSlash);
}

} // namespace

bool browserSearchMatches(const std::string& sName, const std::string& sPattern) {
  // The pieces must occur in this order without overlapping, with any text around them. For the
  // pieces "des" and "road", "Desert_Road" matches: "des" ends at 3 and "road" is found at 7.
  // "Road_Desert" fails: "des" is found at 5, and from 8 on there is no "road". Without pieces
  // every name matches.
  std::vector<std::string> vecPieces;
  splitWildcardPattern(sPattern, vecPieces);
  const std::string sLower = lowerCase(sName);
  size_t uFrom = 0;
  for (const std::string& sPiece : vecPieces) {
    const size_t uAt = sLower.find(sPiece, uFrom);
    if (uAt == std::string::npos) return false;
    uFrom = uAt + sPiece.size();
  }
  return true;
}

// The matcher lower-cases only the name, so the pattern has to be lower case already: "Road"
// becomes "*road".
std::string browserSearchPattern(const std::string& sTyped) { return "*" + lowerCase(sTyped); }

AdvanceEditBox* addBrowserSearchBox(EditorWindow& window, const EditorStyle& style) {
  MyGUI::Widget* pClient = window.getClientWidget() != nullptr ? window.getClientWidget() : &window;
  // Positions are counted back from the right edge. At a width of 1536 the icon spans 1302 to 1320
  // and the box 1322 to 1532; the right alignment keeps these distances when the parent is
  // resized.
  const int32_t iWidth = window.getWidth();
  const int32_t iBar = style.menuBarHeight;
  auto* pIcon = pClient->createWidget<MyGUI::ImageBox>("WhiteSkin",
                                                       MyGUI::IntCoord(iWidth - 234, (iBar - 18) / 2, 18, 18),
                                                       MyGUI::Align::Right | MyGUI::Align::Top);
  pIcon->setImageTexture(kSearchIcon);
  pIcon->setNeedMouseFocus(false);
  auto* pBox =
      pClient->createWidget<AdvanceEditBox>("EditorEditBox", MyGUI::IntCoord(iWidth - 214, 2, 210, iBar - 4),
                                            MyGUI::Align::Right | MyGUI::Align::Top);
  pBox->setColours(style.editBoxColour, style.editBoxEditingColour, style.editBoxBarColour,
                   style.editBoxHoveredColour);
  // Both browsers attach their change handler after this function returns, so setting the text
  // here starts no refresh. The client widget owns the box, and the callers only keep a pointer.
  pBox->setString("");
  return pBox;
}

void placeBelowSearchStrip(MyGUI::Widget& list, const EditorStyle& style) {
  const MyGUI::Widget* pParent = list.getParent();
  if (pParent == nullptr) return;
  const int32_t iBar = style.menuBarHeight;
  // The clamp keeps the height from going negative when the parent is lower than the bar.
  list.setCoord(0, iBar, pParent->getWidth(), std::max(pParent->getHeight() - iBar, 0));
}

MyGUI::IntCoord WorldBrowserWindow::placeFor(int32_t iParentWidth, int32_t iParentHeight) {
  const int32_t iColumns = iParentWidth > 1400 ? 3 : 2;
  const int32_t iX = (iParentWidth - kItemSize * iColumns) / 2 - 10;
  // The margin is worked out first and the size is what it leaves. A parent 1080 high gives (1080
  // - 828) / 2 - 30 = 96 and a height of 888; one 720 high gives (720 - 414) / 2 - 30 = 123 and a
  // height of 474. Either way the window is 60 higher than the figure it is built around.
  const int32_t iY = (iParentHeight - (iParentHeight > 800 ? 828 : 414)) / 2 - 30;
  return MyGUI::IntCoord(iX, iY, iParentWidth - 2 * iX, iParentHeight - 2 * iY);
}

WorldBrowserWindow::WorldBrowserWindow(EditorWindow* pWindow, MyGUI::Widget* pMask,
                                       std::shared_ptr<UgcBase> pActiveContent)
    : MapwrightWindow(pWindow, pMask), m_pStyle(EditorStyle::getDefault()),
      m_pActiveContent(std::move(pActiveContent)) {
  if (m_pWindow == nullptr) return;
  m_pWindow->setInheritsAlpha(false);
  m_pWindow->mClosable = true;
  if (m_pWindow->getCloseButton() != nullptr) m_pWindow->getCloseButton()->setVisible(true);
  m_pWindow->setNeedMouseFocus(true);
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &WorldBrowserWindow::onClose);
  const MyGUI::Widget* pParent = m_pWindow->getParent();
  const MyGUI::IntSize parent =
      pParent != nullptr ? pParent->getSize() : MyGUI::RenderManager::getInstance().getViewSize();
  // The mask covers the whole parent, so the editor behind the window is dimmed while the browser
  // is open.
  if (m_pMask != nullptr) {
    m_pMask->setColour(MyGUI::Colour::Black);
    m_pMask->setAlpha(0.3f);
    m_pMask->setCoord(0, 0, parent.width, parent.height);
  }
  m_pWindow->setCoord(placeFor(parent.width, parent.height));
  if (MyGUI::Widget* pList = m_pWindow->findWidget("WorldList"))
    m_pList = pList->castType<MyGUI::ItemBox>(false);
  if (m_pList != nullptr) {
    placeBelowSearchStrip(*m_pList, *m_pStyle);
    m_pList->setNeedToolTip(true);
    m_pList->requestCreateWidgetItem = MyGUI::newDelegate(this, &WorldBrowserWindow::onCreateItem);
    m_pList->requestCoordItem = MyGUI::newDelegate(this, &WorldBrowserWindow::onCoordItem);
    m_pList->requestDrawItem = MyGUI::newDelegate(this, &WorldBrowserWindow::onDrawItem);
    m_pList->eventNotifyItem += MyGUI::newDelegate(this, &WorldBrowserWindow::onNotifyItem);
  }
  MyGUI::Widget* pClient = m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
  m_pScrollBar = pClient->createWidget<EditorScrollBar>("EditorScrollBar", MyGUI::IntCoord(),
                                                        MyGUI::Align::Right | MyGUI::Align::Top);
  m_pScrollBar->mItemBox = m_pList;
  m_pSearchBox = addBrowserSearchBox(*m_pWindow, *m_pStyle);
  m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &WorldBrowserWindow::onSearchChanged);
  // refresh does not list the files itself; without this first read, the browser of an active
  // content would show nothing but the new-world card.
  if (m_pActiveContent) readWorldFiles();
  refresh();
}

WorldBrowserWindow::~WorldBrowserWindow() {
  // The widgets are not destroyed here and may outlive this object, so the handlers that point to
  // it are taken off. Both widgets must still exist at this point.
  if (m_pWindow != nullptr) {
    m_pWindow->eventCloseRequested -= MyGUI::newDelegate(this, &WorldBrowserWindow::onClose);
  }
  if (m_pList != nullptr) {
    m_pList->requestCreateWidgetItem.clear();
    m_pList->requestCoordItem.clear();
    m_pList->requestDrawItem.clear();
    m_pList->eventNotifyItem -= MyGUI::newDelegate(this, &WorldBrowserWindow::onNotifyItem);
  }
}

void WorldBrowserWindow::readWorldFiles() {
  m_vecWorldFiles = m_pActiveContent ? m_pActiveContent->listWorlds() : std::vector<std::string>{};
}

void WorldBrowserWindow::setVisible(bool bShow) {
  if (m_pWindow == nullptr) return;
  if (bShow) {
    // The files are listed again only when the window goes from hidden to shown; a repeated show
    // rebuilds the cards from the cached list. The visibility is therefore tested before
    // setVisible changes it below.
    if (!m_pWindow->getVisible() && m_pActiveContent) readWorldFiles();
    refresh();
    if (g_rigworkGuiSystemManager != nullptr) {
      // The focus is left as a request with the GUI system, and a release still waiting there is
      // called off so that it does not compete with it.
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = m_pWindow;
      g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
    }
  }
  // Put away, the browser leaves the keys to the editor.
  if (!bShow) {
    // A focus request still waiting would give the keys to a hidden window, so it is dropped as
    // well, but only when it is for this window; another window's request stays.
    GuiHelpersCommon::releaseFocusInside(m_pWindow);
    if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->m_pPendingKeyFocus == m_pWindow)
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = nullptr;
  }
  m_pWindow->setVisible(bShow);
  if (m_pMask != nullptr) m_pMask->setVisible(bShow);
}

void WorldBrowserWindow::refresh() {
  m_vecItems.clear();
  if (m_pList != nullptr) m_pList->removeAllItems();
  // Added without the search test, so no pattern can hide it. It also guarantees the one element
  // that the sort below steps over.
  m_vecItems.push_back(g_newWorldItem);
  if (m_pActiveContent) {
    for (const std::string& sPath : m_vecWorldFiles) {
      WorldBrowserItem item;
      item.sDisplayName = getFileStem(sPath);
      item.sWorldPath = sPath;
      // The picture is expected beside the world file under the same stem: folder "Worlds" and
      // stem "Harbor" give "Worlds/Harbor.png".
      item.sPreviewImage = parentFolder(sPath) + "/" + item.sDisplayName + ".png";
      if (browserSearchMatches(item.sDisplayName, m_strSearch)) m_vecItems.push_back(std::move(item));
    }
  } else if (g_rigworkUgcManager != nullptr) {
    for (const std::shared_ptr<UgcBase>& pContent :
         g_rigworkUgcManager->getContentsOfKind(UgcContentType::World)) {
      // The cast is unchecked and relies on the manager returning nothing but UgcWorld objects for
      // this kind.
      const auto* pWorld = static_cast<const UgcWorld*>(pContent.get());
      // Only the user's own worlds: workshop downloads live outside the user folder.
      if (g_sUserPath.empty() || pWorld->m_sFolderPath.find(g_sUserPath) == std::string::npos) continue;
      WorldBrowserItem item;
      item.sDisplayName = pWorld->getDescriptionString("name");
      item.sWorldPath = pWorld->getWorldPath();
      item.sPreviewImage = pWorld->getIconPath();
      item.bPublished = pWorld->getDescriptionValue("fileId") != Json::Value();
      if (browserSearchMatches(item.sDisplayName, m_strSearch)) m_vecItems.push_back(std::move(item));
    }
  }
  // Starts at the second element to keep the new-world card in front. Names compare byte by byte,
  // so capitals come first: "Zoo" sorts before "alps".
  std::sort(
      m_vecItems.begin() + 1, m_vecItems.end(),
      [](const WorldBrowserItem& a, const WorldBrowserItem& b) { return a.sDisplayName < b.sDisplayName; });
  if (m_pList == nullptr) return;
  for (size_t u = 0; u < m_vecItems.size(); ++u)
    m_pList->insertItemAt(MyGUI::ITEM_NONE, m_vecItems[u], u == 0 || u + 1 == m_vecItems.size());
  m_pList->redrawAllItems();
  if (m_pScrollBar != nullptr) m_pScrollBar->updateThumb();
}

void WorldBrowserWindow::onSearchChanged(MyGUI::EditBox*) {
  if (m_pSearchBox == nullptr) return;
  m_strSearch = browserSearchPattern(m_pSearchBox->getCaption().asUTF8());
  refresh();
}

void WorldBrowserWindow::onCreateItem(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kItemLayout, pItem);
  // The press belongs to the card, not to its picture or label.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void WorldBrowserWindow::onCoordItem(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, kItemSize, kItemSize);
}

void WorldBrowserWindow::onDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                    const MyGUI::IBDrawItemInfo& info) {
  const WorldBrowserItem* pWorldItem = pSender->getItemDataAt<WorldBrowserItem>(info.index, false);
  // Logged once, because a card without data would otherwise write a line at each draw.
  if (pWorldItem == nullptr) {
    RW_LOG_ERROR_ONCE("pWorldItem null");
    return;
  }
  if (MyGUI::Widget* p = pItem->findWidget("WorldIcon"))
    if (auto* pIcon = p->castType<MyGUI::ImageBox>(false)) {
      pIcon->setVisible(true);
      pIcon->setImageTexture(pWorldItem->sPreviewImage.empty() ? kDefaultWorldPicture
                                                               : pWorldItem->sPreviewImage);
    }
  if (MyGUI::Widget* p = pItem->findWidget("Label"))
    if (auto* pLabel = p->castType<MyGUI::TextBox>(false))
      pLabel->setCaption(m_pStyle->textColourCode +
                         GuiHelpersCommon::fitTextWithEllipsis(pWorldItem->sDisplayName, pLabel));
  if (MyGUI::Widget* p = pItem->findWidget("SteamIcon")) p->setVisible(pWorldItem->bPublished);
}

void WorldBrowserWindow::onNotifyItem(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info) {
  if (info.notify != MyGUI::IBNotifyItemData::MousePressed || info.id != MyGUI::MouseButton::Left) return;
  if (info.index >= pSender->getItemCount()) return;
  const WorldBrowserItem* pItem = pSender->getItemDataAt<WorldBrowserItem>(info.index, false);
  if (pItem == nullptr) return;
  // A copy: the call may rebuild the list.
  const std::string sPath = pItem->sWorldPath;
  Mapwright* pEditor = Mapwright::Get();
  if (pEditor == nullptr) return;
  // The new-world card is recognised by its path, not by its position or its displayed name.
  if (sPath == g_newWorldItem.sWorldPath)
    pEditor->showCreateWorldWindow();
  else
    pEditor->openWorld(sPath);
}

void WorldBrowserWindow::onClose(EditorWindow*) {
  if (m_pWindow == nullptr) return;
  // The focus is released before the window is hidden, so that no widget inside it goes on taking
  // keys. The window and its cards are kept for the next time it is shown.
  GuiHelpersCommon::releaseFocusInside(m_pWindow);
  m_pWindow->setVisible(false);
  if (m_pMask != nullptr) m_pMask->setVisible(false);
}

} // namespace mw
