/*
 * Turns the editor's tile table into a palette of cards and keeps the two in step. A change to the
 * search text, a filter or a pin updates one member and then runs refresh, which filters and sorts
 * copies of the tiles into m_vecItems and stores them in the item box as card data. The item box
 * calls back to create, size and draw the cards. The constructor fills in no cards, so the list
 * stays empty until refresh is first called. Without a window or list the filters still work, and
 * the widget steps are skipped.
 */
#include "MapwrightCommon/TileBrowserWindow.h"

#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <MYGUI/MyGUI_ImageBox.h>
#include <MYGUI/MyGUI_InputManager.h>
#include <MYGUI/MyGUI_ItemBox.h>
#include <MYGUI/MyGUI_RenderManager.h>
#include <MYGUI/MyGUI_TextBox.h>
#include <MYGUI/MyGUI_WidgetToolTip.h>
#include <json/value.h>

#include <algorithm>
#include <filesystem>

namespace mw {

namespace {

bool inputControlHeld() {
  return g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(VirtualKey::Control);
}

// The shared rule of both filters over one selection.
template <typename T>
void toggleEntry(std::set<T>& setSelected, const T& entry, bool bChecked, bool bControl) {
  // A plain click starts from an empty selection; with Control held the other entries stay. With
  // sizes {1, 2, 4, 8, 16} selected, unchecking 4 under Control leaves {1, 2, 8, 16}.
  if (!bControl) {
    // A plain uncheck while others are selected too means "only this one". With all five sizes
    // selected, unchecking 4 is turned into a check and leaves {4}; unchecking 4 again finds a
    // single entry, stays an uncheck and leaves the set empty. The test needs the old selection,
    // so it comes before the clear.
    if (setSelected.size() > 1 && !bChecked && setSelected.count(entry) != 0) bChecked = true;
    setSelected.clear();
  }
  if (bChecked)
    setSelected.insert(entry);
  else
    setSelected.erase(entry);
}

} // namespace

TileBrowserWindow::TileBrowserWindow(EditorWindow* pWindow, std::shared_ptr<UgcBase> pActiveContent)
    : MapwrightWindow(pWindow, nullptr), m_pStyle(EditorStyle::getDefault()),
      m_pActiveContent(std::move(pActiveContent)) {
  m_mapSizes = {{1, "Small"}, {2, "Medium"}, {4, "Large"}, {8, "XL"}, {16, "XXL"}};
  m_setDataPaths = {{"Creative", "$GAME_DATA"}, {"Survival", "$SURVIVAL_DATA"}};
  // Each pair is a menu label and the path prefix that listed compares. With an active content the
  // third root is that content's own; without one, the shorter "$CONTENT_" takes in the paths of
  // any content.
  if (m_pActiveContent)
    m_setDataPaths.insert({m_pActiveContent->getDescriptionString("name"), "$CONTENT_DATA"});
  else
    m_setDataPaths.insert({"User", "$CONTENT_"});
  for (const auto& [iSize, sName] : m_mapSizes)
    m_setSelectedSizes.insert(iSize);
  m_setSelectedDataPaths = m_setDataPaths;
  if (m_pWindow == nullptr) return;
  m_pWindow->mClosable = false;
  if (m_pWindow->getCloseButton() != nullptr) m_pWindow->getCloseButton()->setVisible(false);
  m_pWindow->setNeedMouseFocus(true);
  const MyGUI::Widget* pParent = m_pWindow->getParent();
  const MyGUI::IntSize parent =
      pParent != nullptr ? pParent->getSize() : MyGUI::RenderManager::getInstance().getViewSize();
  // The window gets its final place before the list is laid out, because placeBelowSearchStrip
  // reads the current size of the list's parent.
  m_pWindow->setCoord(placeFor(parent.width, parent.height));
  if (MyGUI::Widget* pList = m_pWindow->findWidget("TileList"))
    m_pList = pList->castType<MyGUI::ItemBox>(false);
  if (m_pList != nullptr) {
    placeBelowSearchStrip(*m_pList, *m_pStyle);
    m_pList->setNeedToolTip(true);
    m_pList->eventToolTip += MyGUI::newDelegate(this, &TileBrowserWindow::onToolTip);
    // A request delegate holds one handler and is assigned, while an event can hold several and is
    // added to. The destructor undoes each kind accordingly.
    m_pList->requestCreateWidgetItem = MyGUI::newDelegate(this, &TileBrowserWindow::onCreateItem);
    m_pList->requestCoordItem = MyGUI::newDelegate(this, &TileBrowserWindow::onCoordItem);
    m_pList->requestDrawItem = MyGUI::newDelegate(this, &TileBrowserWindow::onDrawItem);
    m_pList->eventNotifyItem += MyGUI::newDelegate(this, &TileBrowserWindow::onNotifyItem);
  }
  // The menu bar first, so that the search widgets lie over it.
  m_pWindow->getMenuBar();
  MyGUI::Widget* pClient = m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
  m_pScrollBar = pClient->createWidget<EditorScrollBar>("EditorScrollBar", MyGUI::IntCoord(),
                                                        MyGUI::Align::Right | MyGUI::Align::Top);
  m_pScrollBar->mItemBox = m_pList;
  m_pSearchBox = addBrowserSearchBox(*m_pWindow, *m_pStyle);
  m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &TileBrowserWindow::onSearchChanged);
  // The search box has to exist by now, since rebuildMenu attaches it again above the bar.
  rebuildMenu();
}

MyGUI::IntCoord TileBrowserWindow::placeFor(int32_t iWidth, int32_t iHeight) {
  const int32_t iX = int32_t(float(iWidth) * 0.1f);
  // A fifth of the view, yet never so low that a row of cards is cut: a small view's fifth would
  // hide the cards' names.
  const int32_t iHeightOf = std::min(std::max(int32_t(float(iHeight) * 0.2f), kMinimumHeight), iHeight);
  // A 1920 by 1080 parent gives x 192, width 1536, height 216 and top 864. At 1280 by 720 the
  // fifth is 144, which is raised to 212, so the top is 508. A parent only 200 high limits the
  // height to 200, with the top at 0.
  return {iX, iHeight - iHeightOf, iWidth - 2 * iX, iHeightOf};
}

TileBrowserWindow::~TileBrowserWindow() {
  // The delegates hold a raw pointer to this object, so they must go before it does; a later draw
  // or click would otherwise call into a destroyed object. The item box itself must still exist
  // here.
  if (m_pList == nullptr) return;
  m_pList->requestCreateWidgetItem.clear();
  m_pList->requestCoordItem.clear();
  m_pList->requestDrawItem.clear();
  m_pList->eventNotifyItem -= MyGUI::newDelegate(this, &TileBrowserWindow::onNotifyItem);
  m_pList->eventToolTip -= MyGUI::newDelegate(this, &TileBrowserWindow::onToolTip);
}

bool TileBrowserWindow::controlHeld() const {
  return m_pfnControlHeld != nullptr ? m_pfnControlHeld() : inputControlHeld();
}

bool TileBrowserWindow::listed(const TileBrowserItem& item) const {
  if (!browserSearchMatches(item.name, m_strSearch)) return false;
  // With all roots selected the test is skipped, so tiles whose path starts with none of the known
  // prefixes show as well. With no root selected, none_of over the empty set is true and no tile
  // passes.
  if (m_setSelectedDataPaths.size() != m_setDataPaths.size() &&
      std::none_of(m_setSelectedDataPaths.begin(), m_setSelectedDataPaths.end(),
                   [&](const DataPath& root) { return item.path.rfind(root.second, 0) == 0; }))
    return false;
  // A size outside the menu, such as 3, passes only while all sizes are selected.
  return m_setSelectedSizes.size() == m_mapSizes.size() || m_setSelectedSizes.count(item.size) != 0;
}

void TileBrowserWindow::refresh() {
  // Taken before the list changes and put back after the redraw, so that a pin or a filter click
  // does not scroll the user back to the start.
  const int32_t iOffset = m_pList != nullptr ? m_pList->getViewOffset().top : 0;
  m_vecItems.clear();
  const Mapwright* pEditor = Mapwright::Get();
  Uuid contentId;
  if (m_pActiveContent && m_pActiveContent->m_uKind == UgcContentType::CustomGameMod)
    contentId = m_pActiveContent->getLocalId();
  if (pEditor != nullptr) {
    for (const auto& [uKey, tile] : pEditor->getTiles().getTiles()) {
      if (uKey == 0) continue;
      TileBrowserItem item;
      item.size = tile.m_iSize;
      item.name = tile.m_sName;
      item.tileDir = DirectoryManager::expandContentPath(tile.m_sPath, contentId);
      item.path = tile.m_sPath;
      item.iconDir = tile.m_sPreview;
      // The hash depends on the path alone, so a pin still finds its tile after the items have
      // been rebuilt.
      item.hash = TileTable::keyOf(tile.m_sPath);
      item.pinned = m_setPinned.count(item.hash) != 0;
      // Pinned tiles pass by the search and both filters. Rejected tiles leave here, before the
      // content look-up below is spent on them.
      if (!item.pinned && !listed(item)) continue;
      if (g_rigworkUgcManager != nullptr)
        if (const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(tile.m_content))
          item.hasFileId = pContent->getDescriptionValue("fileId") != Json::Value();
      m_vecItems.push_back(std::move(item));
    }
  }
  // Ties on both keys fall back to the name, so the order does not follow the table's hashing.
  std::sort(m_vecItems.begin(), m_vecItems.end(), [](const TileBrowserItem& a, const TileBrowserItem& b) {
    // A pinned tile of size 16 therefore comes before an unpinned one of size 1.
    if (a.pinned != b.pinned) return a.pinned;
    if (a.size != b.size) return a.size < b.size;
    return a.name < b.name;
  });
  if (m_pList == nullptr) return;
  // The list is fitted to the new count instead of being emptied. Going from 10 cards to 7 removes
  // three from the end; going from 7 to 10 appends three blank ones. All data is then overwritten
  // in order, so an index means the same tile in the list and in m_vecItems.
  while (m_pList->getItemCount() > m_vecItems.size())
    m_pList->removeItemAt(m_pList->getItemCount() - 1);
  const size_t uFirstNew = m_pList->getItemCount();
  for (size_t u = uFirstNew; u < m_vecItems.size(); ++u)
    m_pList->insertItemAt(MyGUI::ITEM_NONE, TileBrowserItem(), u == uFirstNew || u + 1 == m_vecItems.size());
  for (size_t u = 0; u < m_vecItems.size(); ++u)
    m_pList->setItemDataAt(u, m_vecItems[u]);
  m_pList->redrawAllItems();
  m_pList->setViewOffset(MyGUI::IntPoint(0, iOffset));
  if (m_pScrollBar != nullptr) m_pScrollBar->updateThumb();
}

void TileBrowserWindow::rebuildMenu() {
  if (m_pWindow == nullptr) return;
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item options("Options");
  EditorMenu::Item filters("Filters");
  EditorMenu::Item sizes("Tile Size");
  sizes.addChild(EditorMenu::Item("All", [this] { selectAllSizes(); }));
  sizes.addSeparator();
  for (const auto& [iSize, sName] : m_mapSizes) {
    // The callback carries its own copy of the size, because it runs long after this loop has
    // ended.
    EditorMenu::Item& entry = sizes.addCheckItem(
        sName, [this, iEntry = iSize](bool bChecked) { toggleSize(iEntry, bChecked); },
        m_setSelectedSizes.count(iSize) != 0);
    // toggleSize and selectAllSizes find the entry by this id when they set its check mark, so it
    // must stay equal to the name they pass.
    entry.id = sName;
  }
  EditorMenu::Item roots("Data Path");
  roots.addChild(EditorMenu::Item("All", [this] { selectAllDataPaths(); }));
  roots.addSeparator();
  for (const DataPath& root : m_setDataPaths) {
    EditorMenu::Item& entry = roots.addCheckItem(
        root.first, [this, entryRoot = root](bool bChecked) { toggleDataPath(entryRoot, bChecked); },
        m_setSelectedDataPaths.count(root) != 0);
    entry.id = root.first;
  }
  filters.addChild(sizes);
  filters.addChild(roots);
  options.addChild(filters);
  root.addChild(options);
  m_pWindow->getMenuBar()->setItems(root);
  // Attached last, the search box is drawn over the bar.
  if (m_pSearchBox != nullptr) {
    MyGUI::Widget* pClient =
        m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
    m_pSearchBox->detachFromWidget();
    m_pSearchBox->attachToWidget(pClient);
  }
}

void TileBrowserWindow::toggleSize(int32_t iSize, bool bChecked) {
  toggleEntry(m_setSelectedSizes, iSize, bChecked, controlHeld());
  // A plain click can change several entries at once, so all marks are set again from the
  // selection, not just the clicked one.
  if (m_pWindow != nullptr)
    for (const auto& [iEntry, sName] : m_mapSizes)
      m_pWindow->getMenuBar()->setChecked(sName, m_setSelectedSizes.count(iEntry) != 0);
  refresh();
}

void TileBrowserWindow::toggleDataPath(const DataPath& root, bool bChecked) {
  toggleEntry(m_setSelectedDataPaths, root, bChecked, controlHeld());
  if (m_pWindow != nullptr)
    for (const DataPath& entry : m_setDataPaths)
      m_pWindow->getMenuBar()->setChecked(entry.first, m_setSelectedDataPaths.count(entry) != 0);
  refresh();
}

void TileBrowserWindow::selectAllSizes() {
  for (const auto& [iSize, sName] : m_mapSizes) {
    m_setSelectedSizes.insert(iSize);
    if (m_pWindow != nullptr) m_pWindow->getMenuBar()->setChecked(sName, true);
  }
  refresh();
}

void TileBrowserWindow::selectAllDataPaths() {
  // Making the sets equal in size switches off the root test in listed.
  m_setSelectedDataPaths = m_setDataPaths;
  if (m_pWindow != nullptr)
    for (const DataPath& root : m_setDataPaths)
      m_pWindow->getMenuBar()->setChecked(root.first, true);
  refresh();
}

void TileBrowserWindow::pinTile(const TileBrowserItem& item) {
  m_setPinned.insert(item.hash);
  refresh();
}

void TileBrowserWindow::unpinTile(const TileBrowserItem& item) {
  // Once unpinned, the tile has to pass the search and filters again, so its card may disappear.
  m_setPinned.erase(item.hash);
  refresh();
}

std::string TileBrowserWindow::toolTipText(const TileBrowserItem& item) {
  return "#BBBBBB Type: #EEEE33 Tile \n#BBBBBB Size: #EEEE33" + std::to_string(item.size) +
         "\n#BBBBBB Name: #33EE33" + item.name + "\n#BBBBBB TileDir: #EEEEEE" + item.tileDir +
         "\n#BBBBBB IconDir: #EEEEEE" + item.iconDir + "\n";
}

void TileBrowserWindow::onSearchChanged(MyGUI::EditBox*) {
  if (m_pSearchBox == nullptr) return;
  m_strSearch = browserSearchPattern(m_pSearchBox->getCaption().asUTF8());
  refresh();
}

void TileBrowserWindow::onCreateItem(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kItemLayout, pItem);
  // The children give up the mouse so that presses and releases reach the card, which the item box
  // knows by index.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void TileBrowserWindow::onCoordItem(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, kItemWidth, kItemHeight);
}

void TileBrowserWindow::onDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                   const MyGUI::IBDrawItemInfo& info) {
  // The data comes from the list and not from m_vecItems, which refresh clears and refills while
  // the list still holds its old cards.
  const TileBrowserItem* pCard = pSender->getItemDataAt<TileBrowserItem>(info.index, false);
  if (pCard == nullptr) return;
  const auto image = [pItem](const char* szName) -> MyGUI::ImageBox* {
    MyGUI::Widget* p = pItem->findWidget(szName);
    return p != nullptr ? p->castType<MyGUI::ImageBox>(false) : nullptr;
  };
  if (MyGUI::ImageBox* pPin = image("PinIcon")) {
    pPin->setImageTexture("ed_icon_snap.png");
    pPin->setVisible(pCard->pinned);
  }
  if (MyGUI::ImageBox* pIcon = image("TileIcon")) {
    pIcon->setVisible(true);
    pIcon->setImageTexture(pCard->iconDir.empty() ? "ed_error_tile.png" : pCard->iconDir);
  }
  if (MyGUI::ImageBox* pBorder = image("SelectedBorder")) {
    const Mapwright* pEditor = Mapwright::Get();
    // The border needs both conditions: the Brush is the active tool and this card's tile is the
    // current one. With another tool no card is marked, even if a current tile is set.
    const bool bBrush = pEditor != nullptr && pEditor->getTools() != nullptr &&
                        pEditor->getTools()->getState().m_eTool == LayoutTool::Brush;
    pBorder->setImageTexture("ed_selected_tile.png");
    pBorder->setVisible(bBrush && g_toolEdit.m_uCurrentTileHash == pCard->hash);
  }
  if (MyGUI::Widget* p = pItem->findWidget("Label"))
    if (auto* pLabel = p->castType<MyGUI::TextBox>(false))
      pLabel->setCaption(m_pStyle->textColourCode + toDisplayName(pCard->name));
  if (MyGUI::Widget* p = pItem->findWidget("SteamIcon")) p->setVisible(pCard->hasFileId);
}

void TileBrowserWindow::onNotifyItem(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info) {
  // MyGUI reports a click that hits no item with an index beyond the count, and that must not
  // reach the data look-up.
  if (info.index >= pSender->getItemCount()) return;
  const TileBrowserItem* pCard = pSender->getItemDataAt<TileBrowserItem>(info.index, false);
  if (pCard == nullptr) return;
  if (info.notify == MyGUI::IBNotifyItemData::MousePressed && info.id == MyGUI::MouseButton::Left) {
    if (Mapwright* pEditor = Mapwright::Get()) pEditor->selectTile(TileTable::keyOf(pCard->path));
    return;
  }
  if (info.notify != MyGUI::IBNotifyItemData::MouseReleased || info.id != MyGUI::MouseButton::Right) return;
  std::error_code error;
  // Only a tile whose file is found on disk gets a menu. The overload with an error code returns
  // false on failure instead of throwing through the GUI callback.
  if (!std::filesystem::exists(DirectoryManager::resolvePath(pCard->tileDir), error)) return;
  // The menu entries run after this handler has returned, and pinning overwrites the list's data
  // through refresh, so they keep a copy of the card.
  const TileBrowserItem card = *pCard;
  EditorMenu::Item root;
  if (card.pinned)
    root.addChild(EditorMenu::Item("Unpin Tile", [this, card] { unpinTile(card); }));
  else
    root.addChild(EditorMenu::Item("Pin Tile", [this, card] { pinTile(card); }));
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  if (pMenu == nullptr) return;
  const MyGUI::IntPoint mouse = MyGUI::InputManager::getInstance().getMousePosition();
  pMenu->show(mouse.left, mouse.top, root, nullptr);
}

void TileBrowserWindow::onToolTip(MyGUI::Widget*, const MyGUI::ToolTipInfo& info) {
  EditorToolTip* pToolTip = EditorToolTip::get();
  const auto hide = [pToolTip] {
    if (pToolTip == nullptr) return;
    if (pToolTip->mTextBox != nullptr) pToolTip->mTextBox->setVisible(false);
    if (pToolTip->mTextureBox != nullptr) pToolTip->mTextureBox->setVisible(false);
  };
  // The index test also hides the tool tip when the mouse is over a part of the list without a
  // card.
  if (info.type == MyGUI::ToolTipInfo::Hide || m_pList == nullptr || info.index >= m_pList->getItemCount()) {
    hide();
    return;
  }
  const TileBrowserItem* pCard = m_pList->getItemDataAt<TileBrowserItem>(info.index, false);
  if (pCard == nullptr || pToolTip == nullptr) return;
  pToolTip->show(info.point.left, info.point.top, toolTipText(*pCard));
}

} // namespace mw
