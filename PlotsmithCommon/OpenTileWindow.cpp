// The tile browser: its sources, cards, search and source filter.
#include "PlotsmithCommon/OpenTileWindow.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "terrain/TerrainTileReader.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <filesystem>
#include <locale>
#include <set>

namespace plotsmith {

namespace {
// Lists tile files as cards and opens the chosen one. The constructor builds the widgets and
// decides which sources exist, but reads no tiles. open() runs scan, which fills m_allItems, then
// applyFilter, which copies the matches to m_visibleItems and into the item box, and then rebuilds
// the menu and shows the window. Search text and source ticks only run applyFilter, so files that
// appear on disk show up after the next scan. The item box and m_visibleItems keep the same order,
// and a pressed card is looked up by its index.
constexpr int kCardWidth = 152;
constexpr int kCardHeight = 144;
// A MyGUI colour tag: put before a caption, it colours the text that follows.
constexpr const char* kLabelPrefix = "#B3B4B3";

// The classic locale changes only A to Z, so the result does not depend on the system's language
// and the bytes of UTF-8 letters stay whole. Names and search words both pass through here, which
// makes the search ignore case.
std::string lowerClassic(std::string sText) {
  const std::locale& classic = std::locale::classic();
  for (char& c : sText)
    c = std::tolower(c, classic);
  return sText;
}

// The tile content a data path belongs to: the registered tile whose file it is.
std::shared_ptr<UgcBase> tileContentFor(const std::string& sPath) {
  if (g_rigworkUgcManager == nullptr) return nullptr;
  // Both sides are resolved, so a data path and a plain path to the same file compare equal. Each
  // call walks all tile contents, and makeItem calls it once per card.
  const std::string sResolved = DirectoryManager::resolvePath(sPath);
  for (const std::shared_ptr<UgcBase>& pContent :
       g_rigworkUgcManager->getContentsOfKind(UgcContentType::Tile)) {
    const auto* pTile = dynamic_cast<const UgcTile*>(pContent.get());
    if (pTile != nullptr && !pTile->getTilePath().empty() &&
        DirectoryManager::resolvePath(pTile->getTilePath()) == sResolved)
      return pContent;
  }
  return nullptr;
}

// A file-system path as the data path of its root (already data paths stay).
std::string asDataPath(const std::string& sPath) {
  return DirectoryManager::isMacroPath(sPath) ? sPath : DirectoryManager::replacePathWithKey(sPath, true);
}
} // namespace

std::function<std::shared_ptr<UgcBase>()> g_runningContent;

// Calling an empty std::function would throw, so an unset one counts as no running content.
std::shared_ptr<UgcBase> runningContent() { return g_runningContent ? g_runningContent() : nullptr; }

std::vector<std::string> userTilePaths(const std::string& sUserTileFolder) {
  std::vector<std::string> vecPaths;
  // A tile of a content in the user's tile folder is found twice, under its content's key and
  // under the folder's: the file is listed once, as its content names it.
  std::set<std::string> setFiles;
  // Files are compared by full path, but the path is stored as it was given, so the first spelling
  // wins. Contents are added before the folder search for that reason.
  const auto add = [&vecPaths, &setFiles](const std::string& sPath) {
    if (!sPath.empty() && setFiles.insert(DirectoryManager::getFullPath(sPath)).second)
      vecPaths.push_back(sPath);
  };
  if (g_rigworkUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent :
         g_rigworkUgcManager->getContentsOfKind(UgcContentType::Tile)) {
      // An empty g_sTilesPath must be ruled out first: comparing zero characters succeeds for any
      // folder, and each content that is not built in would then count as the user's own.
      const auto* pTile = dynamic_cast<const UgcTile*>(pContent.get());
      // The user's own tiles: not built in and kept in the user's tile folder.
      if (pTile == nullptr || pTile->isBuiltIn() || g_sTilesPath.empty() ||
          pTile->m_sFolderPath.compare(0, g_sTilesPath.size(), g_sTilesPath) != 0)
        continue;
      add(asDataPath(pTile->getTilePath()));
    }
  // Tiles the editor saved into the user folder without a content of their own.
  if (!sUserTileFolder.empty()) {
    // With an error code the file-system calls report failure here instead of throwing, so a
    // missing or unreadable folder simply adds no tiles.
    std::error_code error;
    const std::filesystem::path root(DirectoryManager::resolvePath(sUserTileFolder));
    if (std::filesystem::is_directory(root, error)) {
      std::vector<std::string> vecFound;
      // Subfolders are searched too. The found file is named from the data path again:
      // caves/a.tile below the root becomes sUserTileFolder + "/caves/a.tile", with forward
      // slashes on each platform.
      for (auto it = std::filesystem::recursive_directory_iterator(root, error);
           !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == ".tile")
          vecFound.push_back(sUserTileFolder + "/" +
                             std::filesystem::relative(it->path(), root, error).generic_string());
      // Directory iteration has no fixed order, so sorting keeps the cards in the same order from
      // one scan to the next.
      std::sort(vecFound.begin(), vecFound.end());
      for (const std::string& sPath : vecFound)
        add(sPath);
    }
  }
  return vecPaths;
}

MyGUI::IntCoord OpenTileWindow::placeFor(int iViewWidth, int iViewHeight) {
  // The inner size is a whole number of cards: 1064 is 7 of 152 and 608 is 4, while 576 is 4 of
  // 144 and 432 is 3. The limits are exclusive, so a view exactly 1400 wide still gets 4 columns.
  const int iK = iViewWidth > 1400 ? 1064 : 608;
  const int iK2 = iViewHeight > 800 ? 576 : 432;
  // Adds 12 at each side and 30 above and below. A 1920 x 1080 view gives left 416, top 222, width
  // 1920 - 832 = 1088 and height 1080 - 444 = 636. Below a view width of 632 the left edge turns
  // negative.
  const int iLeft = (iViewWidth - iK) / 2 - 12;
  const int iTop = (iViewHeight - iK2) / 2 - 30;
  return MyGUI::IntCoord(iLeft, iTop, iViewWidth - 2 * iLeft, iViewHeight - 2 * iTop);
}

OpenTileWindow::OpenTileWindow(EditorWindow* pWindow, Plotsmith& core) : m_pCore(&core), m_pWindow(pWindow) {
  const EditorStyle& style = *EditorStyle::getDefault();
  m_pWindow->mClosable = true;
  if (MyGUI::ImageBox* pClose = m_pWindow->getCloseButton()) pClose->setVisible(true);
  m_pWindow->setNeedMouseFocus(true);
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &OpenTileWindow::onClose);
  m_pWindow->setInheritsAlpha(false);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pWindow->setCoord(placeFor(view.width, view.height));

  // The window's layout must already hold an ItemBox with this name, as the result is used
  // straight away.
  m_pItemBox = m_pWindow->findWidget("TileList")->castType<MyGUI::ItemBox>();
  m_pItemBox->setAlign(MyGUI::Align(MyGUI::Align::Enum(26)));
  // The three requests are bound before applyFilter can add the first item, because the item box
  // uses them to build, size and fill its cards.
  m_pItemBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &OpenTileWindow::createItem);
  m_pItemBox->requestCoordItem = MyGUI::newDelegate(this, &OpenTileWindow::itemCoord);
  m_pItemBox->requestDrawItem = MyGUI::newDelegate(this, &OpenTileWindow::drawItem);
  m_pItemBox->eventNotifyItem += MyGUI::newDelegate(this, &OpenTileWindow::onItemNotify);

  MyGUI::Widget* pClient = m_pWindow->getClientWidget();
  m_pScrollBar = pClient->createWidget<EditorScrollBar>("WhiteSkin", MyGUI::IntCoord(0, 0, 0, 0),
                                                        MyGUI::Align::Right | MyGUI::Align::Top);
  m_pScrollBar->mItemBox = m_pItemBox;
  const int iWidth = m_pWindow->getWidth();
  const int iBar = style.menuBarHeight;
  // The icon ends at iWidth - 216 and the search box starts at iWidth - 214, leaving a gap of 2.
  // The box ends 4 before the right edge, and right alignment keeps both in place when the width
  // changes.
  MyGUI::ImageBox* pIcon = pClient->createWidget<MyGUI::ImageBox>(
      "WhiteSkin", MyGUI::IntCoord(iWidth - 234, (iBar - 18) / 2, 18, 18),
      MyGUI::Align::Right | MyGUI::Align::Top);
  pIcon->setImageTexture("$GAME_DATA/Gui/Editor/ed_icon_search.png");
  pIcon->setNeedMouseFocus(false);
  m_pSearchBox =
      pClient->createWidget<AdvanceEditBox>("EditorEditBox", MyGUI::IntCoord(iWidth - 214, 2, 210, iBar - 4),
                                            MyGUI::Align::Right | MyGUI::Align::Top, "TileSearch");
  m_pSearchBox->setColours(style.editBoxColour, style.editBoxEditingColour, style.editBoxBarColour,
                           style.editBoxHoveredColour);
  // Cleared before the change handler is attached, so this cannot start a filter run while the
  // window is still being built.
  m_pSearchBox->setString("");
  m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &OpenTileWindow::onSearchChanged);
  m_pSearchBox->eventEnter += MyGUI::newDelegate(this, &OpenTileWindow::onSearchEnterBox);

  // The content's name serves as a category beside the fixed ones. A custom game adds the built-in
  // tiles its base content includes, so base 3 offers both Creative and Survival. Any other
  // running content gets Creative.
  if (const std::shared_ptr<UgcBase> pRunning = runningContent()) {
    m_sContentName = pRunning->getDescriptionString("name");
    m_sContentTiles = pRunning->m_sTilesFolder;
    m_availableCategories.insert(m_sContentName);
    m_availableCategories.insert("User");
    if (const auto* pGame = dynamic_cast<const UgcCustomGameMod*>(pRunning.get())) {
      // Base game content: 0 none, 1 creative, 3 survival.
      if (pGame->getBaseGameContent() == 1 || pGame->getBaseGameContent() == 3)
        m_availableCategories.insert("Creative");
      if (pGame->getBaseGameContent() == 3) m_availableCategories.insert("Survival");
    } else {
      m_availableCategories.insert("Creative");
    }
  } else {
    // m_sContentName stays empty here, which makes scan and updateMenu leave out the content's
    // entry.
    m_availableCategories = {"User", "Creative"};
  }
  // All sources start ticked. It is a copy, so later ticks change the selection and never what is
  // on offer.
  m_selectedCategories = m_availableCategories;
  // The sources are scanned when the window opens: a tile folder missing from the install is
  // reported then, not by an editor that never browses.
  m_pWindow->setVisible(false);
}

bool OpenTileWindow::controlDown() const {
  if (m_isControlDown) return m_isControlDown();
  // Without an input manager the key counts as not held.
  return g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(VirtualKey::Control);
}

TileFileItem OpenTileWindow::makeItem(const std::string& sPath, const std::string& sCategory) {
  TileFileItem item;
  std::string sSlashed = sPath;
  std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
  const size_t uSlash = sSlashed.find_last_of('/');
  const std::string sFile = uSlash == std::string::npos ? sSlashed : sSlashed.substr(uSlash + 1);
  // Only the last extension is cut: "maps/cave.v2.tile" becomes "cave.v2". A file without a dot
  // keeps its full name.
  const size_t uDot = sFile.find_last_of('.');
  item.name = uDot == std::string::npos ? sFile : sFile.substr(0, uDot);
  item.path = sPath;
  item.category = sCategory;
  // A tile whose id cannot be read still gets a card, with the nil id.
  if (!terrain::TerrainTileReader::readTileUuid(DirectoryManager::resolvePath(sPath), item.uuid))
    item.uuid = UidNil;
  const std::string sFolder = uSlash == std::string::npos ? std::string(".") : sSlashed.substr(0, uSlash);
  // Three pictures are tried in turn: the one named by the tile's id, the one named after the
  // tile, and the error picture. A bare file name has no folder part, so "." is searched.
  item.previewPath = sFolder + "/" + item.uuid.toString() + ".png";
  // The editor writes a saved tile's picture beside it under the tile's own name.
  if (!DirectoryManager::pathExists(item.previewPath)) item.previewPath = sFolder + "/" + item.name + ".png";
  if (!DirectoryManager::pathExists(item.previewPath)) item.previewPath = kErrorPicture;
  const std::shared_ptr<UgcBase> pContent = tileContentFor(sPath);
  // A non-zero file id on the matching tile content is what marks the card as published. A tile
  // that belongs to no content is never marked.
  item.published = pContent && pContent->m_uKind == UgcContentType::Tile && pContent->m_idPair.m_uFileId != 0;
  return item;
}

// The order of the steps is the order of the cards: running content, creative, survival, user. It
// also decides which tile Enter opens, since that is the first visible one.
void OpenTileWindow::scan() {
  m_allItems.clear();
  if (!m_sContentName.empty() && !m_sContentTiles.empty()) {
    // The content is asked for again on each scan. If none runs by now, its tiles are left out
    // although its category is still on offer.
    const std::shared_ptr<UgcBase> pRunning = runningContent();
    if (pRunning)
      for (const std::string& sPath : pRunning->listTiles())
        m_allItems.push_back(makeItem(asDataPath(sPath), m_sContentName));
  }
  if (m_availableCategories.count("Creative") != 0)
    for (const std::string& sPath : Tile::listTileFiles(true, false))
      m_allItems.push_back(makeItem(sPath, "Creative"));
  if (m_availableCategories.count("Survival") != 0)
    for (const std::string& sPath : Tile::listTileFiles(false, true))
      m_allItems.push_back(makeItem(sPath, "Survival"));
  for (const std::string& sPath : userTilePaths(m_pCore->m_sUserTileFolder))
    m_allItems.push_back(makeItem(sPath, "User"));
}

void OpenTileWindow::applyFilter() {
  // Kept so that refilling the box does not lose the scroll position. It is put back once the
  // items are in place.
  const MyGUI::IntPoint offset = m_pItemBox->getViewOffset();
  m_visibleItems.clear();
  for (const TileFileItem& item : m_allItems) {
    if (!m_searchWords.empty()) {
      const std::string sName = lowerClassic(item.name);
      // Each word must occur somewhere in the name, in whatever order: "rock red" finds
      // "Red_Rock_02". An empty word is found in any name.
      const bool bAll =
          std::all_of(m_searchWords.begin(), m_searchWords.end(),
                      [&sName](const std::string& sWord) { return sName.find(sWord) != std::string::npos; });
      if (!bAll) continue;
    }
    if (m_selectedCategories.count(item.category) != 0) m_visibleItems.push_back(item);
  }
  // Items are reused instead of being cleared: missing ones are added as blanks, all are
  // overwritten, and the surplus is cut from the end. Going from 10 cards to 4 adds none,
  // overwrites 4 and removes 6.
  while (m_pItemBox->getItemCount() < m_visibleItems.size())
    m_pItemBox->addItem(TileFileItem());
  for (size_t u = 0; u < m_visibleItems.size(); ++u)
    m_pItemBox->setItemDataAt(u, m_visibleItems[u]);
  while (m_pItemBox->getItemCount() > m_visibleItems.size())
    m_pItemBox->removeItemAt(m_pItemBox->getItemCount() - 1);
  m_pItemBox->redrawAllItems();
  m_pItemBox->setViewOffset(offset);
  // Comes last, as the thumb depends on the final number of items and on the offset.
  m_pScrollBar->updateThumb();
}

void OpenTileWindow::open() {
  scan();
  applyFilter();
  updateMenu();
  // The parent is shown as well, because a child of a hidden widget is not drawn. By now the cards
  // and menu are up to date, so no old content appears.
  if (MyGUI::Widget* pBackdrop = m_pWindow->getParent()) pBackdrop->setVisible(true);
  m_pWindow->setVisible(true);
  MyGUI::LayerManager::getInstance().upLayerItem(m_pWindow);
}

void OpenTileWindow::updateMenu() {
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item options("Options");
  const auto addCheck = [this, &options](const std::string& sName) {
    // A source that is not on offer gets no entry at all, so the calls below can name all of them.
    if (m_availableCategories.count(sName) == 0) return;
    options.addCheckItem(
        sName, [this, sName](bool bTicked) { setCategoryTicked(sName, bTicked); },
        m_selectedCategories.count(sName) != 0);
  };
  if (!m_sContentName.empty()) addCheck(m_sContentName);
  addCheck("User");
  // Divides the content's and user's entries from the built-in ones, unless there is nothing above
  // or a separator already ends the list.
  if (!options.children.empty() && !options.children.back().separator) options.addSeparator();
  addCheck("Creative");
  addCheck("Survival");
  root.addChild(options);
  if (EditorMenu* pBar = m_pWindow->getMenuBar()) pBar->setItems(root);
  // Attaching it again makes the search box the client widget's newest child, stacked over those
  // added before it.
  m_pSearchBox->detachFromWidget();
  m_pSearchBox->attachToWidget(m_pWindow->getClientWidget());
}

void OpenTileWindow::setCategoryTicked(const std::string& sName, bool bTicked) {
  // applyFilterClick receives the whole set and the Control state, so a click may change more than
  // its own entry. For that reason all check marks are written again from the set afterwards.
  applyFilterClick(m_selectedCategories, sName, bTicked, controlDown());
  if (EditorMenu* pBar = m_pWindow->getMenuBar())
    for (const std::string& sCategory : m_availableCategories)
      pBar->setChecked(sCategory, m_selectedCategories.count(sCategory) != 0);
  applyFilter();
}

void OpenTileWindow::setSearchText(const std::string& sText) {
  m_searchWords.clear();
  const std::string sLower = lowerClassic(sText);
  size_t uStart = 0;
  // Splits at each single space, so "red  rock" gives "red", "" and "rock", and a trailing space
  // gives a last empty word. Empty words do no harm, as they match each name.
  while (uStart <= sLower.size()) {
    const size_t uSpace = sLower.find(' ', uStart);
    m_searchWords.push_back(
        sLower.substr(uStart, uSpace == std::string::npos ? std::string::npos : uSpace - uStart));
    if (uSpace == std::string::npos) break;
    uStart = uSpace + 1;
  }
  // The loop turns an empty text into one empty word. Dropping it lets applyFilter skip the name
  // test.
  if (sText.empty()) m_searchWords.clear();
  applyFilter();
}

void OpenTileWindow::openItem(const TileFileItem& item) {
  // Both callers pass an element of m_visibleItems, so the path is used before m_onClosed runs,
  // which could refill that list.
  m_pCore->requestOpen(item.path, false);
  if (m_onClosed) m_onClosed();
  m_pWindow->setVisible(false);
}

void OpenTileWindow::onSearchEnter() {
  // With no match, Enter does nothing and the window stays open.
  if (!m_visibleItems.empty()) openItem(m_visibleItems.front());
}

void OpenTileWindow::createItem(MyGUI::ItemBox* /*pSender*/, MyGUI::Widget* pItem) {
  // The layout supplies the widgets that drawItem looks up by name: TileIcon, Label and SteamIcon.
  MyGUI::LayoutManager::getInstance().loadLayout("TileBrowserItem.layout", "", pItem);
}

void OpenTileWindow::itemCoord(MyGUI::ItemBox* /*pSender*/, MyGUI::IntCoord& coord, bool /*bDrag*/) {
  coord.width = kCardWidth;
  coord.height = kCardHeight;
}

void OpenTileWindow::drawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                              const MyGUI::IBDrawItemInfo& info) {
  if (info.index >= pSender->getItemCount()) return;
  // With false as its last argument the call returns null when the item holds data of another
  // type, and the card is then left as it is.
  const TileFileItem* pCard = pSender->getItemDataAt<TileFileItem>(info.index, false);
  if (pCard == nullptr) return;
  // The path is empty for the blank items that applyFilter adds before it sets their data, and
  // these show the error picture.
  if (MyGUI::Widget* pIcon = pItem->findWidget("TileIcon"))
    pIcon->castType<MyGUI::ImageBox>()->setImageTexture(pCard->previewPath.empty() ? kErrorPicture
                                                                                   : pCard->previewPath);
  if (MyGUI::Widget* pLabel = pItem->findWidget("Label"))
    pLabel->castType<MyGUI::TextBox>()->setCaption(kLabelPrefix + toDisplayName(pCard->name));
  // Set both ways, because the item box reuses a card's widgets for other tiles and an old mark
  // would otherwise stay.
  if (MyGUI::Widget* pSteam = pItem->findWidget("SteamIcon")) pSteam->setVisible(pCard->published);
}

void OpenTileWindow::onItemNotify(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info) {
  if (info.notify != MyGUI::IBNotifyItemData::MousePressed || info.id != MyGUI::MouseButton::Left) return;
  // A press on empty space carries MyGUI's "no item" index, the largest size_t, which fails this
  // test as well.
  if (info.index >= m_visibleItems.size() || info.index >= pSender->getItemCount()) return;
  openItem(m_visibleItems[info.index]);
}

// getOnlyText returns the text without colour tags, so these never become part of a search word.
void OpenTileWindow::onSearchChanged(MyGUI::EditBox* pSender) { setSearchText(pSender->getOnlyText()); }

void OpenTileWindow::onSearchEnterBox(AdvanceEditBox* /*pSender*/) { onSearchEnter(); }

void OpenTileWindow::onClose(EditorWindow* /*pWindow*/) {
  // The same callback runs here as after opening a tile, so it cannot tell the two cases apart.
  if (m_onClosed) m_onClosed();
  m_pWindow->setVisible(false);
}

} // namespace plotsmith
