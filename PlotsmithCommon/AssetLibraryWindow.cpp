// The asset library window: its widgets, its menu bar of filters and how the entries and the
// search box change the filter state.
#include "PlotsmithCommon/AssetLibraryWindow.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/PathGlobals.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <bit>
#include <cstring>
#include <locale>

namespace plotsmith {

namespace {
// The editor style's orange, the colour of the kind toggles.
const MyGUI::Colour kKindColour(1.0f, 0.815686f, 0.266667f, 1.0f);
constexpr const char* kSearchIcon = "$GAME_DATA/Gui/Editor/ed_icon_search.png";

} // namespace

// Reads the first eight id bytes back, the reverse of the make that takes a number. memcpy is used
// because a byte array need not be aligned for a 64-bit read. For an item made from a uuid the
// result is just half of that uuid.
uint64_t AssetListItem::number() const {
  uint64_t uNumber = 0;
  std::memcpy(&uNumber, id.data(), sizeof(uNumber));
  return uNumber;
}

AssetListItem AssetListItem::make(uint8_t uType, std::string sName, std::string sIcon, const Uuid& uuid) {
  AssetListItem item;
  item.type = uType;
  item.name = std::move(sName);
  item.icon = std::move(sIcon);
  item.id = uuid.m_arrBytes;
  return item;
}

// Only the first eight of the sixteen id bytes are written; the rest stay zero from the member's
// initialiser, so equal numbers give equal ids.
AssetListItem AssetListItem::make(uint8_t uType, std::string sName, std::string sIcon, uint64_t uNumber) {
  AssetListItem item;
  item.type = uType;
  item.name = std::move(sName);
  item.icon = std::move(sIcon);
  std::memcpy(item.id.data(), &uNumber, sizeof(uNumber));
  return item;
}

// Sets up the widgets and handlers but lists nothing: the box stays empty until reload or a filter
// handler runs rebuildList. The menu bar is built while m_pSearchBox is still null, which
// buildMenuBar allows for.
AssetLibraryWindow::AssetLibraryWindow(EditorWindow* pWindow, Plotsmith& core)
    : m_pWindow(pWindow), m_pCore(&core) {
  // The palette stays: nothing could be placed without it.
  m_pWindow->mClosable = false;
  if (MyGUI::ImageBox* pClose = m_pWindow->getCloseButton()) pClose->setVisible(false);
  buildMenuBar();

  // castType throws when the widget has another type, so a layout whose "AssetList" is not an
  // ItemBox fails here and not at the first use.
  m_pItemBox = m_pWindow->findWidget("AssetList")->castType<MyGUI::ItemBox>();
  m_pItemBox->setNeedToolTip(true);
  m_pItemBox->eventToolTip += MyGUI::newDelegate(this, &AssetLibraryWindow::notifyToolTip);
  // The box calls the three request delegates to create, measure and draw its cells, so they must
  // be set before rebuildList adds the first item.
  m_pItemBox->requestCreateWidgetItem =
      MyGUI::newDelegate(this, &AssetLibraryWindow::requestCreateWidgetItem);
  m_pItemBox->requestCoordItem = MyGUI::newDelegate(this, &AssetLibraryWindow::requestCoordItem);
  m_pItemBox->requestDrawItem = MyGUI::newDelegate(this, &AssetLibraryWindow::requestDrawItem);
  m_pItemBox->eventStartDrag += MyGUI::newDelegate(this, &AssetLibraryWindow::notifyStartDrag);
  m_pItemBox->eventDropResult += MyGUI::newDelegate(this, &AssetLibraryWindow::notifyDropResult);
  m_pItemBox->eventNotifyItem += MyGUI::newDelegate(this, &AssetLibraryWindow::notifyItem);

  MyGUI::Widget* pClient = m_pWindow->getClientWidget();
  m_pScrollBar = pClient->createWidget<EditorScrollBar>("WhiteSkin", MyGUI::IntCoord(0, 0, 0, 0),
                                                        MyGUI::Align::Right | MyGUI::Align::Top);
  m_pScrollBar->mItemBox = m_pItemBox;

  const EditorStyle& style = *EditorStyle::getDefault();
  const int iWidth = m_pWindow->getWidth();
  const int iBar = style.menuBarHeight;
  // With a window 600 wide and a bar 24 high, the icon spans x 366 to 384 at y 3 and the search
  // box x 386 to 596 at y 2. The right alignment keeps both at that distance from the edge when
  // the width changes.
  MyGUI::ImageBox* pIcon = pClient->createWidget<MyGUI::ImageBox>(
      "WhiteSkin", MyGUI::IntCoord(iWidth - 234, (iBar - 18) / 2, 18, 18),
      MyGUI::Align::Right | MyGUI::Align::Top);
  pIcon->setImageTexture(kSearchIcon);
  pIcon->setNeedMouseFocus(false);
  m_pSearchBox =
      pClient->createWidget<AdvanceEditBox>("EditorEditBox", MyGUI::IntCoord(iWidth - 214, 2, 210, iBar - 4),
                                            MyGUI::Align::Right | MyGUI::Align::Top, "AssetSearch");
  m_pSearchBox->setColours(style.editBoxColour, style.editBoxEditingColour, style.editBoxBarColour,
                           style.editBoxHoveredColour);
  // The text is set before the handler is attached, so this assignment cannot start a rebuild.
  m_pSearchBox->setString("");
  // The list follows an accepted search only: typing alone changes nothing.
  m_pSearchBox->eventValueChanged += MyGUI::newDelegate(this, &AssetLibraryWindow::notifySearchAccept);
  m_pWindow->setVisible(false);
}

AssetLibraryWindow::~AssetLibraryWindow() = default;

// The hook wins when it is set. Without a hook and without an input manager Control counts as
// released, so a click then selects a single member.
bool AssetLibraryWindow::controlDown() const {
  if (m_isControlDown) return m_isControlDown();
  return g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(VirtualKey::Control);
}

// "Rocks/Big/Flat" walks or makes the sub-menus "Rocks" and "Big" and adds the entry there as
// "Flat". The copy keeps the entry's own id, here the full category name, because
// setCategoryEnabled later finds the entry by it.
void AssetLibraryWindow::addMenuEntryByPath(EditorMenu::Item& parent, const std::string& sPath,
                                            const EditorMenu::Item& entry) {
  EditorMenu::Item* pCurrent = &parent;
  size_t uStart = 0;
  for (size_t uSlash = sPath.find('/'); uSlash != std::string::npos; uSlash = sPath.find('/', uStart)) {
    const std::string sSegment = sPath.substr(uStart, uSlash - uStart);
    // The suffix keeps a sub-menu's id apart from a plain entry's, so a category "Rocks" and a
    // category "Rocks/Big" can stand side by side.
    const std::string sId = sSegment + "_SubMenu";
    EditorMenu::Item* pFound = nullptr;
    for (EditorMenu::Item& child : pCurrent->children)
      if (child.id == sId) pFound = &child;
    if (pFound == nullptr) {
      EditorMenu::Item subMenu(sSegment);
      subMenu.id = sId;
      pFound = &pCurrent->addChild(subMenu);
    }
    pCurrent = pFound;
    uStart = uSlash + 1;
  }
  EditorMenu::Item& added = pCurrent->addChild(entry);
  // For a path without a slash uStart is still 0 and the whole path becomes the caption.
  added.caption = sPath.substr(uStart);
}

void AssetLibraryWindow::addDataRootEntry(EditorMenu::Item& data, const std::string& sKey,
                                          const std::string& sCaption) {
  // The set doubles as the record of what the menu already holds: a root met again, say through
  // two dependencies, is dropped and the first caption stays.
  if (!m_setDataRoots.insert(sKey).second) return;
  // The handler runs long after this call has returned, so it captures its own copy of the key.
  EditorMenu::Item& entry = data.addCheckItem(
      sCaption, [this, sKey](bool bOn) { setDataRootEnabled(sKey, bOn); },
      m_setActiveDataRoots.count(sKey) != 0);
  entry.id = sKey;
}

// Adds one data root for each content that is a terrain assets or blocks and parts mod and names
// at least one set; null pointers and the rest are passed over.
void AssetLibraryWindow::addContentEntries(EditorMenu::Item& data,
                                           const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    if (!pContent) continue;
    if (pContent->m_uKind != UgcContentType::TerrainAssetsMod &&
        pContent->m_uKind != UgcContentType::BlocksAndPartsMod)
      continue;
    const bool bHasSets = !pContent->m_sAssetSetsPath.empty() || !pContent->m_sHarvestableSetsPath.empty() ||
                          !pContent->m_sKinematicSetsPath.empty() || !pContent->getShapeSetFiles().empty() ||
                          !pContent->m_sShapeSetsPath.empty();
    if (!bHasSets) continue;
    // A downloaded item shows only while the workshop knows it.
    if (pContent->m_sFolderPath.find(g_sUserPath) == std::string::npos) {
      const uint64_t uFileId = pContent->m_idPair.m_uFileId;
      // Without a workshop manager no downloaded content can be confirmed, so only content under
      // the user path is left.
      if (g_rigworkSteamWorkshopManager == nullptr ||
          g_rigworkSteamWorkshopManager->getWorkshopItems().count(uFileId) == 0)
        continue;
    }
    addDataRootEntry(data, pContent->m_sDirectoryKey, pContent->getDescriptionString("name"));
  }
}

// Builds the whole bar from scratch. Check marks come from the active sets and the kind mask, so
// those must be up to date before the call; m_setDataRoots is refilled as a by-product.
void AssetLibraryWindow::buildMenuBar() {
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  EditorMenu::Item options("Options");

  EditorMenu::Item categories("Categories");
  categories.addChild(EditorMenu::Item("All", [this] { enableAllCategories(); }));
  categories.addSeparator();
  for (const std::string& sCategory : m_setCategories) {
    EditorMenu::Item entry(sCategory);
    entry.id = sCategory;
    entry.checkable = true;
    entry.checked = m_setActiveCategories.count(sCategory) != 0;
    entry.onToggle = [this, sCategory](bool bOn) { setCategoryEnabled(sCategory, bOn); };
    addMenuEntryByPath(categories, sCategory, entry);
  }
  options.addChild(categories);

  EditorMenu::Item data("Data");
  data.addChild(EditorMenu::Item("All", [this] { enableAllDataRoots(); }));
  data.addSeparator();
  // Must be emptied before the entries are added: addDataRootEntry ignores known keys, so a
  // leftover key would be missing from the new menu.
  m_setDataRoots.clear();
  // Adds a separator only after a real entry, so a group that turned out empty does not leave two
  // in a row.
  const auto addSeparator = [&data] {
    if (data.children.empty() || !data.children.back().separator) data.addSeparator();
  };
  // Three cases follow: a running custom game offers itself, its base game's roots and its
  // dependencies; other running content offers installed content only; with nothing running the
  // Creative and Survival roots come before the installed content.
  const std::shared_ptr<UgcBase> pActive = runningContent();
  if (pActive && pActive->m_uKind == UgcContentType::CustomGameMod) {
    addDataRootEntry(data, pActive->m_sDirectoryKey, pActive->getDescriptionString("name"));
    // This key also opens the blueprint and prefab kinds: their toggles below and gatherFiles both
    // need it to be non-empty.
    m_sContentKey = pActive->m_sDirectoryKey;
    addSeparator();
    const auto* pGame = dynamic_cast<const UgcCustomGameMod*>(pActive.get());
    // A base of 0, also used when the cast fails, adds no built-in root. A base of 2 adds
    // Challenge, Creative and Survival, any other value just the last two.
    const uint32_t uBase = pGame != nullptr ? pGame->getBaseGameContent() : 0;
    if (uBase == 2) addDataRootEntry(data, "$CHALLENGE_DATA", "Challenge");
    if (uBase != 0) {
      addDataRootEntry(data, "$GAME_DATA", "Creative");
      addDataRootEntry(data, "$SURVIVAL_DATA", "Survival");
    }
    for (const UgcIdPair& dependency : pActive->getDependencies())
      if (std::shared_ptr<UgcBase> pDependency = g_rigworkUgcManager->getContent(dependency))
        addContentEntries(data, {pDependency});
  } else {
    if (!pActive) {
      addDataRootEntry(data, "$GAME_DATA", "Creative");
      addDataRootEntry(data, "$SURVIVAL_DATA", "Survival");
    }
    if (g_rigworkUgcManager != nullptr && !g_rigworkUgcManager->getInstalledContents().empty()) {
      addSeparator();
      addContentEntries(data, g_rigworkUgcManager->getInstalledContents());
    }
  }
  options.addChild(data);
  options.addSeparator();
  options.addChild(EditorMenu::Item("Steam Workshop", [] {
    if (g_rigworkSteamWorkshopManager != nullptr)
      g_rigworkSteamWorkshopManager->openWorkshopBrowser("Terrain Assets");
  }));
  root.addChild(options);

  for (const BrowserKindFilter& kind : browserKindFilters()) {
    // gatherFiles lists nothing without a content key, so toggles for these kinds would only ever
    // show an empty list.
    if (m_sContentKey.empty() &&
        (kind.uKind == AssetItemType_Blueprint || kind.uKind == AssetItemType_Prefab ||
         kind.uKind == AssetItemType_AssetPrefab))
      continue;
    EditorMenu::Item entry;
    // updateKindChecks addresses the toggles by filter name, so the id has to be that name.
    entry.id = kind.sFilterName;
    entry.icon = kind.sIcon;
    entry.uncheckedIcon = kind.sIcon;
    entry.toolTip = kind.sDisplayName;
    entry.iconColour = kKindColour;
    entry.checkable = true;
    entry.checked = (m_arrKindMask[0] & (1u << kind.uKind)) != 0;
    const uint8_t uKind = kind.uKind;
    entry.onToggle = [this, uKind](bool bOn) { setKindVisible(uKind, bOn); };
    root.addChild(entry);
  }

  EditorMenu* pBar = m_pWindow->getMenuBar();
  if (pBar != nullptr && !root.children.empty()) pBar->setItems(root, true);
  // The search box stays above the rebuilt bar.
  if (m_pSearchBox != nullptr) {
    // Attaching the box again makes it the client's last child, which is drawn over its siblings.
    // During construction there is no box yet.
    m_pSearchBox->detachFromWidget();
    m_pSearchBox->attachToWidget(m_pWindow->getClientWidget());
  }
}

// Sets the mark of every kind, since a plain click on one toggle also switches the others off.
void AssetLibraryWindow::updateKindChecks() {
  if (EditorMenu* pBar = m_pWindow->getMenuBar())
    for (size_t uKind = 0; uKind < kBrowserKindCount; ++uKind)
      pBar->setChecked(g_arrBrowserKindFilterNames[uKind], (m_arrKindMask[0] & (1u << uKind)) != 0);
}

// With kinds 0 and 2 shown (mask 5), a plain click that unchecks kind 0 gives 1, and a second one
// gives 0. With Control held, the first click gives 4. A kind of 32 or more leaves the mask alone,
// as such a shift is undefined.
uint32_t AssetLibraryWindow::clickedKindMask(uint32_t uMask, uint8_t uKind, bool bOn, bool bControl) {
  if (uKind >= 32) return uMask;
  const uint32_t uBit = 1u << uKind;
  if (!bControl) {
    // A plain click shows the kind alone; on the only shown kind it leaves none.
    if (std::popcount(uMask) >= 2 && !bOn && (uMask & uBit) != 0) bOn = true;
    uMask = 0;
  }
  return bOn ? uMask | uBit : uMask & ~uBit;
}

void AssetLibraryWindow::setKindVisible(uint8_t uKind, bool bOn) {
  m_arrKindMask[0] = clickedKindMask(m_arrKindMask[0], uKind, bOn, controlDown());
  updateKindChecks();
  rebuildList();
}

void AssetLibraryWindow::setCategoryEnabled(const std::string& sName, bool bOn) {
  applyFilterClick(m_setActiveCategories, sName, bOn, controlDown());
  // Categories belong to assets, harvestables and kinematics: those are shown, nothing else.
  if ((m_arrKindMask[0] & 0x7u) != 0x7u) {
    m_arrKindMask[0] = 0x7u;
    updateKindChecks();
  }
  // A plain click empties the active set first, so all entries are marked again and not just the
  // clicked one.
  if (EditorMenu* pBar = m_pWindow->getMenuBar())
    for (const std::string& sCategory : m_setCategories)
      pBar->setChecked(sCategory, m_setActiveCategories.count(sCategory) != 0);
  rebuildList();
}

void AssetLibraryWindow::setDataRootEnabled(const std::string& sKey, bool bOn) {
  applyFilterClick(m_setActiveDataRoots, sKey, bOn, controlDown());
  if (EditorMenu* pBar = m_pWindow->getMenuBar())
    for (const std::string& sRoot : m_setDataRoots)
      pBar->setChecked(sRoot, m_setActiveDataRoots.count(sRoot) != 0);
  rebuildList();
}

void AssetLibraryWindow::enableAllCategories() {
  // Once the active set is as large as the full one, passesCategoryFilter lets everything through,
  // including items that have no category.
  m_setActiveCategories.insert(m_setCategories.begin(), m_setCategories.end());
  if (EditorMenu* pBar = m_pWindow->getMenuBar())
    for (const std::string& sCategory : m_setCategories)
      pBar->setChecked(sCategory, true);
  rebuildList();
}

void AssetLibraryWindow::enableAllDataRoots() {
  m_setActiveDataRoots.insert(m_setDataRoots.begin(), m_setDataRoots.end());
  if (EditorMenu* pBar = m_pWindow->getMenuBar())
    for (const std::string& sRoot : m_setDataRoots)
      pBar->setChecked(sRoot, true);
  rebuildList();
}

// "Big  Rock" with two spaces gives "big", "" and "rock"; the empty word matches any name. A
// trailing space adds no word, and an empty text gives none. passesWordFilter lower-cases names
// the same way, which the comparison depends on.
std::vector<std::string> AssetLibraryWindow::splitSearchWords(const std::string& sText) {
  std::string sLower = sText;
  const std::locale locale;
  for (char& c : sLower)
    c = std::tolower(c, locale);
  std::vector<std::string> vecWords;
  size_t uStart = 0;
  while (uStart < sLower.size()) {
    const size_t uSpace = sLower.find(' ', uStart);
    if (uSpace == std::string::npos) {
      vecWords.push_back(sLower.substr(uStart));
      break;
    }
    vecWords.push_back(sLower.substr(uStart, uSpace - uStart));
    uStart = uSpace + 1;
  }
  return vecWords;
}

// A single word that parses as a uuid makes rebuildList look up by id and not by name.
void AssetLibraryWindow::setSearchText(const std::string& sText) {
  m_vecSearchWords = splitSearchWords(sText);
  rebuildList();
}

void AssetLibraryWindow::notifySearchAccept(AdvanceEditBox* pBox) { setSearchText(pBox->getOnlyText()); }

// Call it once the entity kinds have their data. A kind that is absent fails its cast and adds no
// categories, and a category used by both kinds is kept once.
void AssetLibraryWindow::reload() {
  EntityTypeI* pAssetKind = m_pCore->m_pEntities->getKind(EntityTypeId_Asset);
  if (const auto* pAssets = dynamic_cast<const AssetEntityType*>(pAssetKind))
    for (const auto& [sCategory, uCount] : pAssets->getCategories())
      m_setCategories.insert(sCategory);
  EntityTypeI* pHarvestableKind = m_pCore->m_pEntities->getKind(EntityTypeId_Harvestable);
  if (const auto* pHarvestables = dynamic_cast<const HarvestableEntityType*>(pHarvestableKind))
    for (const auto& [sCategory, uCount] : pHarvestables->getCategories())
      m_setCategories.insert(sCategory);
  // Filled before buildMenuBar so that the category entries are created checked.
  m_setActiveCategories.insert(m_setCategories.begin(), m_setCategories.end());
  m_setActiveDataRoots.clear();
  m_setActiveDataRoots.insert(m_setDataRoots.begin(), m_setDataRoots.end());
  buildMenuBar();
  // The rebuilt menu may hold roots that were unknown when the active set was filled above; this
  // activates and checks them too.
  enableAllDataRoots();
  rebuildList();
}

} // namespace plotsmith
