/*
 * Turns script data and JSON data files into the rows, texts and effects of a MyGUI window.
 * rebuildCatalogue() merges entry lists with description tables into m_mapCatalogue, and setData()
 * later looks up the script's uuids there and copies the matches into the log list. The list boxes
 * then call back into the onLog and onBeacon handlers to size, build and draw rows, reading the
 * JSON stored with the items. Clicks travel back through fireGrid(). m_bBeaconsShown and
 * m_uSelected decide which view is shown and which row is highlighted, and update() keeps clock
 * and effects current. Widget pointers are valid between initialize() and shutdown().
 */
#include "Boltvale/hud/LogbookGui.h"

#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiEffect.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "scriptapi/ScriptApiGame.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Default text for an entry whose uuid is absent or not a string, so that tryParse and the error
// log have a text to work with.
constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";
// All three are loaded into the one main panel, so initialize() can find widgets by name without
// knowing which layout holds them.
constexpr const char* kLayouts[] = {"$GAME_DATA/Gui/Layouts/Logbook/Logbook.layout",
                                    "$GAME_DATA/Gui/Layouts/Logbook/Logbook_BeaconList.layout",
                                    "$GAME_DATA/Gui/Layouts/Logbook/Logbook_Photo.layout"};
constexpr const char* kLogRowLayout = "$GAME_DATA/Gui/Layouts/Logbook/Logbook_LogList_Item.layout";
constexpr const char* kBeaconRowLayout = "$GAME_DATA/Gui/Layouts/Logbook/Logbook_BeaconList_Item.layout";

// Without a GUI system manager the text comes back unchanged, tags such as "#{ON_CAPS}" included.
std::string localised(const std::string& sText) {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->localise(sText) : sText;
}

// A path with the current language's name for "#{LANGUAGE}" (English without an interface).
std::string languagePath(std::string sPath) {
  static constexpr std::string_view kTag = "#{LANGUAGE}";
  const std::string sLanguage = g_rigworkGuiSystemManager != nullptr
                                    ? g_rigworkGuiSystemManager->getLanguage()
                                    : std::string("English");
  // The search resumes behind the inserted name, so replaced text is not scanned again and the
  // loop ends whatever the language is called.
  for (size_t uAt = sPath.find(kTag); uAt != std::string::npos;
       uAt = sPath.find(kTag, uAt + sLanguage.size()))
    sPath.replace(uAt, kTag.size(), sLanguage);
  return sPath;
}

// A key that is missing, or whose value is no string, gives the default; an empty string counts as
// a value and is returned as it is. The isObject() test is needed because jsoncpp refuses a key
// lookup on arrays and plain values.
std::string text(const Json::Value& object, const char* szKey, const char* szDefault) {
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  return value.isString() ? value.asString() : std::string(szDefault);
}

// An unsigned number as the rows show it: 2^32 and beyond as 4294967295.
uint32_t shownNumber(const Json::Value& object, const char* szKey) {
  // Missing, non-numeric and negative values give 0 and fractions are cut off: 12.9 becomes 12.
  // The upper bound is tested before the cast because converting a double that doesn't fit in
  // uint32_t is undefined.
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (!value.isNumeric() || value.asDouble() < 0.0) return 0;
  const double d = value.asDouble();
  return d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(d);
}

// A colour text "0xRRGGBB" (or "#RRGGBB", or the six digits alone); white when it is none.
MyGUI::Colour colourOf(const std::string& sText) {
  std::string s = sText;
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)
    s = s.substr(2);
  else if (!s.empty() && s[0] == '#')
    s = s.substr(1);
  // Exactly six hex digits must remain after the prefix, so strtoul below can neither fail nor
  // overflow. A text with eight digits (one with alpha, say) ends up white.
  if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return MyGUI::Colour::White;
  // "0xFF8000" gives red 255/255 = 1.0, green 128/255 = about 0.5 and blue 0.
  const unsigned long u = std::strtoul(s.c_str(), nullptr, 16);
  return MyGUI::Colour(float((u >> 16) & 0xFF) / 255.0f, float((u >> 8) & 0xFF) / 255.0f,
                       float(u & 0xFF) / 255.0f);
}

// True just for a JSON boolean true: a missing key, a number 1 or a text "true" counts as false. A
// log row without "read" therefore shows as unread.
bool flag(const Json::Value& object, const char* szKey) {
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  return value.isBool() && value.asBool();
}

// Null when the root is null, the name is not found, or the widget has another type:
// castType(false) returns null instead of throwing. Callers test the result, so a layout that
// lacks a widget loses that feature alone.
template <typename T> T* find(MyGUI::Widget* pRoot, const char* szName) {
  MyGUI::Widget* pWidget = pRoot != nullptr ? pRoot->findWidget(szName) : nullptr;
  return pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
}

// Row sizes are fractions of this height; 1080 stands in when there is no manager.
int guiHeight() {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getGuiHeight() : 1080;
}

// The bounds test comes first because MyGUI raises an error for an index out of range; it also
// turns away ITEM_NONE, the largest size_t. The data comes back only if the item was added as a
// Json::Value, so setData() must keep adding that type.
const Json::Value* rowData(MyGUI::ItemBox* pBox, size_t uIndex) {
  if (pBox == nullptr || uIndex >= pBox->getItemCount()) return nullptr;
  return pBox->getItemDataAt<Json::Value>(uIndex, false);
}

} // namespace

// ---- the entry catalogue -------------------------------------------------------------------------

void LogEntryDescriptions::readFile(const std::string& sPath) {
  // Each member name is a uuid. A record is replaced whole, not merged by field: when a later file
  // names the uuid without a title, "Untitled" replaces the title read earlier. Bad uuids are
  // logged and skipped, and the rest of the file still counts.
  Json::Value document;
  if (!loadJsonFile(languagePath(sPath), document) || !document.isObject()) return;
  for (const std::string& sName : document.getMemberNames()) {
    Uuid uuid;
    if (!Uuid::tryParse(sName, uuid)) {
      RW_LOG_ERROR("Failed to parse uuid! name: '", sName, "'");
      continue;
    }
    const Json::Value& value = document[sName];
    m_map[uuid] = Record{text(value, "title", "Untitled"), text(value, "description", "No description")};
  }
}

// The shared empty record lets this return a reference for an unknown uuid as well, so callers
// need no null test.
const LogEntryDescriptions::Record& LogEntryDescriptions::get(const Uuid& uuid) const {
  static const Record s_empty;
  const auto it = m_map.find(uuid);
  return it != m_map.end() ? it->second : s_empty;
}

// Order matters, since later files overwrite: English comes first as the fallback, then the
// current language over it, then the installed contents. A uuid not yet translated keeps its
// English texts.
LogEntryDescriptions LogbookGui::loadLogEntryDescriptions() {
  LogEntryDescriptions descriptions;
  descriptions.readFile(kBaseDescriptions);
  descriptions.readFile(kLanguageDescriptions);
  if (g_rigworkUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents()) {
      if (!pContent || pContent->m_sLanguageFolder.empty()) continue;
      const std::string sOwn =
          languagePath(pContent->m_sLanguageFolder + "/#{LANGUAGE}/LogEntryDescriptions.json");
      const std::string sEnglish = pContent->m_sLanguageFolder + "/English/LogEntryDescriptions.json";
      // A content item contributes one file, its own language's or, where that does not exist, the
      // English one; the two are not layered as the base tables are.
      const bool bOwn = std::filesystem::exists(DirectoryManager::resolvePath(sOwn));
      descriptions.readFile(bOwn ? sOwn : sEnglish);
    }
  return descriptions;
}

// Needs finished descriptions, because titles and texts are copied into the entries here. An entry
// with a bad uuid is logged and skipped without ending the read.
void LogbookGui::readLogEntries(const LogEntryDescriptions& descriptions, const std::string& sPath) {
  Json::Value document;
  const bool bResult = loadJsonFile(sPath, document);
  if (!bResult) {
    RW_ASSERT_TEXT("bResult");
    return;
  }
  // Must run before the entries are copied out below, so that the catalogue holds the document as
  // this call leaves it.
  resolveContentPathsInJson(document, DirectoryManager::getContentUuidFromPath(sPath));
  const Json::Value& list = document.isObject() ? document["logList"] : Json::Value::nullSingleton();
  if (!list.isArray()) return;
  for (Json::Value entry : list) {
    Uuid uuid;
    const std::string sUuid = text(entry, "uuid", kNilUuid);
    if (!Uuid::tryParse(sUuid, uuid)) {
      RW_LOG_ERROR("Failed to parse uuid ", "'", sUuid, "' is not a uuid");
      continue;
    }
    // text() gives a non-object entry the default uuid, so it can get past the parse; assigning
    // members to it below would then fail.
    if (!entry.isObject()) continue;
    const LogEntryDescriptions::Record& record = descriptions.get(uuid);
    // These replace any title or description in the entry list itself. A uuid without a record
    // gets empty strings, which are still strings, so the "Untitled" default used when drawing
    // does not step in.
    entry["title"] = record.sTitle;
    entry["description"] = record.sDescription;
    // emplace leaves an existing key alone. As rebuildCatalogue() reads the base list first,
    // content cannot replace a base entry, whereas in the description tables the last file wins.
    m_mapCatalogue.emplace(uuid, std::move(entry));
  }
}

// Rows already in the log list are copies and keep their old texts until the next "Logs" data
// arrives.
void LogbookGui::rebuildCatalogue() {
  m_mapCatalogue.clear();
  const LogEntryDescriptions descriptions = loadLogEntryDescriptions();
  readLogEntries(descriptions, kBaseEntries);
  if (g_rigworkUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents())
      if (pContent && !pContent->m_sLogsPath.empty()) readLogEntries(descriptions, pContent->m_sLogsPath);
}

// ---- the window ----------------------------------------------------------------------------------

LogbookGui::LogbookGui() = default;
LogbookGui::~LogbookGui() { destroyEffects(true); }

// With false only the row effects go, which is what setData() needs when the rows change; with
// true the waypoint's two effects go as well, for initialisation, shutdown and destruction.
// Calling it twice does no harm, as the vector is cleared and the pointers are reset.
void LogbookGui::destroyEffects(bool bWaypoint) {
  for (auto& [pEffect, uRow] : m_vecRowEffects)
    pEffect->destroy();
  m_vecRowEffects.clear();
  if (!bWaypoint) return;
  for (std::shared_ptr<GuiEffect>* pEffect : {&m_pWaypointLoop, &m_pWaypointFlash}) {
    if (*pEffect) (*pEffect)->destroy();
    pEffect->reset();
  }
}

// A second call while the panel exists asserts and changes nothing. The same early return covers a
// missing GUI system, and open() and update() then do nothing because m_pMainPanel stays null.
void LogbookGui::initialize() {
  if (m_pMainPanel != nullptr) RW_ASSERT_TEXT("!m_pMainPanel");
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Overlapped", "Logbook");
  for (const char* szLayout : kLayouts)
    gui.loadLayout(szLayout, m_pMainPanel);
  if (MyGUI::Widget* pBack = m_pMainPanel->findWidget("BackPanel")) {
    int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
    InteractableGuiBase::getWindowArea(iLeft, iTop, iWidth, iHeight);
    // The panel starts at the full GUI size for loading, then shrinks to its background and is
    // centred: in an area 1920 wide, a background of 1200 lands at x = (1920 - 1200) / 2 = 360.
    m_pMainPanel->setSize(pBack->getSize());
    m_pMainPanel->setPosition((iWidth - pBack->getWidth()) / 2, (iHeight - pBack->getHeight()) / 2);
  } else {
    logWidgetNotFound(__FILE__, __LINE__, "BackPanel");
  }
  m_pBeaconList = find<MyGUI::ItemBox>(m_pMainPanel, "BeaconItemBox");
  if (m_pBeaconList != nullptr) {
    m_pBeaconList->requestCoordItem = MyGUI::newDelegate(this, &LogbookGui::onBeaconCoord);
    m_pBeaconList->requestCreateWidgetItem = MyGUI::newDelegate(this, &LogbookGui::onBeaconCreate);
    m_pBeaconList->requestDrawItem = MyGUI::newDelegate(this, &LogbookGui::onBeaconDraw);
    // Setting the size it already has makes the box ask for its item size again, so this must
    // follow the requestCoordItem assignment; otherwise rows would keep MyGUI's default size.
    m_pBeaconList->setSize(m_pBeaconList->getSize());
  }
  m_pLogList = find<MyGUI::ItemBox>(m_pMainPanel, "LogItemBox");
  if (m_pLogList != nullptr) {
    m_pLogList->requestCoordItem = MyGUI::newDelegate(this, &LogbookGui::onLogCoord);
    m_pLogList->requestCreateWidgetItem = MyGUI::newDelegate(this, &LogbookGui::onLogCreate);
    m_pLogList->requestDrawItem = MyGUI::newDelegate(this, &LogbookGui::onLogDraw);
    m_pLogList->eventMouseItemActivate += MyGUI::newDelegate(this, &LogbookGui::onLogClicked);
    m_pLogList->setSize(m_pLogList->getSize());
  }
  if (auto* pTab = find<MyGUI::Button>(m_pMainPanel, "BeaconButton"))
    pTab->eventMouseButtonClick += MyGUI::newDelegate(this, &LogbookGui::onBeaconTabClicked);
  // The script hears the waypoint click before the logbook's own handling.
  bindButtonsNamed("WaypointButton");
  m_pBeaconPanel = m_pMainPanel->findWidget("BeaconPanel");
  m_pPhotoPanel = m_pMainPanel->findWidget("PhotoPanel");
  m_pTime = find<MyGUI::TextBox>(m_pMainPanel, "TimeTextBox");
  m_pDay = find<MyGUI::TextBox>(m_pMainPanel, "DayTextBox");
  m_pBeaconCount = find<MyGUI::TextBox>(m_pMainPanel, "BeaconCountTextBox");
  m_pPhoto = find<MyGUI::ImageBox>(m_pMainPanel, "Photo");
  m_pTitle = find<MyGUI::TextBox>(m_pMainPanel, "Title");
  m_pDescription = find<MyGUI::EditBox>(m_pMainPanel, "Description");
  m_pWaypoint = find<MyGUI::Button>(m_pMainPanel, "WaypointButton");
  if (m_pWaypoint != nullptr)
    m_pWaypoint->eventMouseButtonClick += MyGUI::newDelegate(this, &LogbookGui::onWaypointClicked);
  m_pMainPanel->setVisible(false);
  rebuildCatalogue();
  // Forgets the last beacon data, which setData() compares against, so the same rows sent after a
  // new initialisation fill the new list. Null data now counts as unchanged, which the "0" caption
  // already matches.
  m_beacons = Json::Value();
  if (m_pBeaconCount != nullptr) m_pBeaconCount->setCaption("0");
  destroyEffects(true);
  m_pWaypointLoop = GuiEffect::create(kWaypointLoop);
  m_pWaypointFlash = GuiEffect::create(kWaypointFlash);
}

// The flash plays only while the button's icon is hidden; with the icon showing, or missing from
// the layout, the click has no effect here.
void LogbookGui::onWaypointClicked(MyGUI::Widget* /*pSender*/) {
  MyGUI::Widget* pIcon = m_pMainPanel != nullptr ? m_pMainPanel->findWidget("WaypointButtonIcon") : nullptr;
  if (pIcon == nullptr || pIcon->getVisible() || !m_pWaypointFlash) return;
  m_pWaypointFlash->moveTo(m_pWaypoint);
  m_pWaypointFlash->start();
}

// Drops the cached widget pointers, so that later calls such as getLogCount() take their null
// path. The catalogue, m_uSelected and m_bBeaconsShown survive, so a logbook initialised again
// opens in the view it was left in.
void LogbookGui::shutdown() {
  GuiBase::shutdown();
  destroyEffects(true);
  m_pTime = m_pDay = m_pBeaconCount = m_pTitle = nullptr;
  m_pLogList = m_pBeaconList = nullptr;
  m_pPhoto = nullptr;
  m_pDescription = nullptr;
  m_pWaypoint = nullptr;
  m_pBeaconPanel = m_pPhotoPanel = nullptr;
}

bool LogbookGui::open() {
  if (m_pMainPanel == nullptr) return true;
  m_pMainPanel->setVisible(true);
  // Returns to the last view. In the log view the selected row is selected again through
  // selectLogEntry(), so the script gets a "LogItemActivate" on opening too. If the index lies
  // past the end of the list, or is ITEM_NONE, no row is selected.
  if (m_bBeaconsShown) {
    if (m_pBeaconPanel != nullptr) m_pBeaconPanel->setVisible(true);
    if (m_pPhotoPanel != nullptr) m_pPhotoPanel->setVisible(false);
  } else if (m_pLogList != nullptr && m_uSelected < m_pLogList->getItemCount()) {
    m_pLogList->setIndexSelected(m_uSelected);
    selectLogEntry(m_uSelected);
  }
  return true;
}

bool LogbookGui::close() {
  // One close fires the callback once: closing a closed window is no close.
  const bool bWasActive = isActive();
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  if (bWasActive && m_pGuiInterface != nullptr) m_pGuiInterface->fireCloseCallback();
  // Stopped but not destroyed, so updateEffects() can start them again once the window is open.
  for (const std::shared_ptr<GuiEffect>& pEffect : {m_pWaypointLoop, m_pWaypointFlash})
    if (pEffect) pEffect->stop();
  for (auto& [pEffect, uRow] : m_vecRowEffects)
    pEffect->stop();
  return true;
}

// The index is narrowed to int32_t, so ITEM_NONE reaches the script as -1.
void LogbookGui::fireGrid(const std::string& sButton, size_t uIndex, const Json::Value& data) {
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridButtonCallback(std::string(), sButton, int32_t(uIndex), data);
}

// Leaves the beacon view, fills the photo view from the row's data and tells the script. Without
// row data the script gets index -1 with null data, and the waypoint button is hidden.
void LogbookGui::selectLogEntry(size_t uIndex) {
  m_bBeaconsShown = false;
  if (m_pBeaconPanel != nullptr) m_pBeaconPanel->setVisible(false);
  const Json::Value* pRow = uIndex == MyGUI::ITEM_NONE ? nullptr : rowData(m_pLogList, uIndex);
  if (m_pPhotoPanel != nullptr) m_pPhotoPanel->setVisible(uIndex != MyGUI::ITEM_NONE);
  if (pRow == nullptr) {
    fireGrid("LogItemActivate", MyGUI::ITEM_NONE, Json::Value());
    if (m_pWaypoint != nullptr) m_pWaypoint->setVisible(false);
  } else {
    if (m_pPhoto != nullptr)
      m_pPhoto->setImageTexture(text(*pRow, "photo", "gui_logbook_photoframe_wrencherstation.png"));
    if (m_pTitle != nullptr) m_pTitle->setCaption(MyGUI::UString(text(*pRow, "title", "Untitled")));
    if (m_pDescription != nullptr) {
      m_pDescription->setCaption(MyGUI::UString(localised(text(*pRow, "description", "Description"))));
      // Otherwise a long text would open at the scroll position of the entry read before.
      m_pDescription->setVScrollPosition(0);
    }
    // Only entries with a "location" offer a waypoint; its value is not examined here.
    if (m_pWaypoint != nullptr) m_pWaypoint->setVisible(pRow->isObject() && pRow->isMember("location"));
    fireGrid("LogItemActivate", uIndex, *pRow);
  }
  // Set before the redraw, because onLogDraw() compares each row's index with m_uSelected to
  // highlight its button.
  m_uSelected = uIndex;
  if (m_pLogList != nullptr) m_pLogList->redrawAllItems();
}

// m_uSelected is kept; the m_bBeaconsShown flag alone stops onLogDraw() from highlighting that
// row. The script is not told about this change of view.
void LogbookGui::showBeacons() {
  m_bBeaconsShown = true;
  if (m_pBeaconPanel != nullptr) m_pBeaconPanel->setVisible(true);
  if (m_pPhotoPanel != nullptr) m_pPhotoPanel->setVisible(false);
  if (m_pWaypoint != nullptr) m_pWaypoint->setVisible(false);
  if (m_pLogList != nullptr) m_pLogList->clearIndexSelected();
}

void LogbookGui::setData(const std::string& sName, const Json::Value& data) {
  if (sName == "Beacons") {
    // Unchanged data leaves the list alone, which saves rebuilding it when a script sends the same
    // rows repeatedly. Null is accepted as an empty list; any other non-array is remembered but
    // leaves the shown rows as they were.
    if (data == m_beacons) return;
    m_beacons = data;
    if (!data.isNull() && !data.isArray()) return;
    const size_t uCount = data.size();
    if (m_pBeaconCount != nullptr) m_pBeaconCount->setCaption(std::to_string(uCount));
    if (m_pBeaconList == nullptr) return;
    m_pBeaconList->removeAllItems();
    for (Json::ArrayIndex i = 0; i < Json::ArrayIndex(uCount); ++i)
      m_pBeaconList->addItem(data[i]);
    m_pBeaconList->redrawAllItems();
  } else if (sName == "Logs") {
    if (!data.isNull() && !data.isArray()) return;
    // The old row effects hold indices into the old list, so they go before new rows are made.
    destroyEffects(false);
    std::vector<Json::Value> vecRows;
    for (const Json::Value& element : data) {
      if (!element.isObject()) continue;
      const std::string sUuid = text(element, "uuid", kNilUuid);
      Uuid uuid;
      if (!Uuid::tryParse(sUuid, uuid)) {
        RW_LOG_ERROR("Failed to parse uuid ", "'", sUuid, "' is not a uuid");
        continue;
      }
      const auto it = m_mapCatalogue.find(uuid);
      // Entries the catalogue does not know are dropped silently, so list indices can differ from
      // the script's: of three elements with the second unknown, the third becomes row 1.
      if (it == m_mapCatalogue.end()) continue;
      Json::Value row = it->second;
      // The row is a copy of the catalogue entry, so the read state stays out of the shared
      // catalogue.
      row["read"] = element["read"];
      vecRows.push_back(std::move(row));
    }
    // Numbered after the filtering, so u is the row's index in the list. Read rows get an effect
    // too; whether it plays is decided frame by frame from the "Unread" marker.
    for (size_t u = 0; u < vecRows.size(); ++u)
      if (std::shared_ptr<GuiEffect> pEffect = GuiEffect::create(kRowFlash))
        m_vecRowEffects.emplace_back(std::move(pEffect), u);
    if (m_pLogList == nullptr) return;
    m_pLogList->removeAllItems();
    for (Json::Value& row : vecRows)
      m_pLogList->addItem(std::move(row));
    m_pLogList->redrawAllItems();
  }
}

size_t LogbookGui::getLogCount() const { return m_pLogList != nullptr ? m_pLogList->getItemCount() : 0; }
size_t LogbookGui::getBeaconCount() const {
  return m_pBeaconList != nullptr ? m_pBeaconList->getItemCount() : 0;
}

// The reference points into the list's own item data, so it must not be kept across a new "Logs"
// setData().
const Json::Value& LogbookGui::getLogRow(size_t uIndex) const {
  const Json::Value* pRow = rowData(m_pLogList, uIndex);
  return pRow != nullptr ? *pRow : Json::Value::nullSingleton();
}

// The factor is 1/57600. Tick 0 gives 14400/57600 = 0.25, so day 0; tick 50000 gives 64400/57600 =
// about 1.12, so day 1.
uint32_t LogbookGui::dayOfTick(uint32_t uTick) {
  // A day is 57600 ticks; the first starts at a quarter of it.
  return uint32_t(float(uTick + 14400u) * 1.7361112e-5f);
}

// Whole hours come from the day fraction times 24 and minutes from what is left, both cut off, not
// rounded: 0.40625 gives 9.75, so 9 hours and 0.75 * 60 = 45 minutes, shown as "09:45".
std::string LogbookGui::clockText(float fTimeOfDay) {
  const float d = fTimeOfDay * 24.0f;
  const uint32_t uHours = uint32_t(d);
  const uint32_t uMinutes = uint32_t((d - std::floor(d)) * 60.0f);
  auto twoDigits = [](uint32_t u) {
    const uint32_t uTens = uint32_t(float(u) * 0.1f);
    return std::string(1, char('0' + uTens % 10)) + char('0' + (u - uTens * 10) % 10);
  };
  return twoDigits(uHours) + ":" + twoDigits(uMinutes);
}

void LogbookGui::update(float /*fDt*/) {
  if (m_pMainPanel == nullptr) return;
  if (m_pDay != nullptr) m_pDay->setCaption(std::to_string(dayOfTick(ScriptApi::clientServerTick())));
  if (m_pTime != nullptr) m_pTime->setCaption(clockText(ScriptApi::clientTimeOfDay()));
  updateEffects();
}

// Expects a main panel, which update() has checked. Effects are started and stopped only when
// their state has to change, so a playing one is not started anew each frame.
void LogbookGui::updateEffects() {
  const bool bShown = m_pMainPanel->getInheritedVisible();
  if (m_pWaypointLoop) {
    if (bShown && m_pWaypoint != nullptr && m_pWaypoint->getInheritedVisible()) {
      if (!m_pWaypointLoop->isPlaying()) {
        m_pWaypointLoop->moveTo(m_pWaypoint);
        m_pWaypointLoop->start();
      }
    } else if (m_pWaypointLoop->isPlaying()) {
      m_pWaypointLoop->stop();
    }
  }
  // A row flashes while its unread marker shows whole inside the list's visible area.
  const MyGUI::IntRect visible = m_pLogList != nullptr
                                     ? m_pLogList->getClientWidget() != nullptr
                                           ? m_pLogList->getClientWidget()->getAbsoluteRect()
                                           : m_pLogList->getAbsoluteRect()
                                     : MyGUI::IntRect();
  for (auto& [pEffect, uRow] : m_vecRowEffects) {
    // Null for a row scrolled out of view, since the list keeps widgets just for the rows it
    // shows; the effect is then stopped below.
    MyGUI::Widget* pRow = m_pLogList != nullptr ? m_pLogList->getWidgetByIndex(uRow) : nullptr;
    bool bPlay = false;
    if (pRow != nullptr) {
      pEffect->moveTo(pRow);
      const MyGUI::IntRect rect = pRow->getAbsoluteRect();
      // The whole row's rectangle is tested, and touching edges count as inside. With a visible
      // area from 200 to 800, a row from 750 to 886 is cut off at the bottom and does not flash.
      const bool bInside = rect.left >= visible.left && rect.top >= visible.top &&
                           rect.right <= visible.right && rect.bottom <= visible.bottom;
      const MyGUI::Widget* pUnread = pRow->findWidget("Unread");
      bPlay = bShown && bInside && pUnread != nullptr && pUnread->getInheritedVisible();
    }
    if (bPlay && !pEffect->isPlaying())
      pEffect->start();
    else if (!bPlay && pEffect->isPlaying())
      pEffect->stop();
  }
}

// Returns false for the movement, jump, crawl and sprint actions and true for everything else,
// including events that are not keys and the keys handled here.
bool LogbookGui::onKeyEvent(const InputEvent& event) {
  if (event.eKind != InputEventKind::Key) return true;
  switch (InteractableGuiBase::keyAction(event)) {
  case KeyBindings::kActionCancel:
  case KeyBindings::kActionLogbook:
    close();
    return true;
  case KeyBindings::kActionForward:
  case KeyBindings::kActionBackward:
  case KeyBindings::kActionStrafeLeft:
  case KeyBindings::kActionStrafeRight:
  case KeyBindings::kActionJump:
  case KeyBindings::kActionCrawl:
  case KeyBindings::kActionSprint:
    return false;
  case KeyBindings::kActionInventory:
    // The active window is closed before the inventory opens; the handbook case below keeps the
    // same order.
    if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->closeActiveGui();
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().setGuiOpen(true);
    return true;
  case KeyBindings::kActionHandbook:
    if (g_rigworkInGameGuiManager != nullptr) {
      g_rigworkInGameGuiManager->closeActiveGui();
      g_rigworkInGameGuiManager->openHandbook();
    }
    return true;
  default:
    return true;
  }
}

// ---- rows ----------------------------------------------------------------------------------------

void LogbookGui::onLogCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  // Rows are square and scale with the GUI: a height of 1000 gives 136 pixels.
  const int iSize = int(float(guiHeight()) * 0.13611111f);
  coord.set(0, 0, iSize, iSize);
}

void LogbookGui::onLogCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kLogRowLayout, pItem);
  // A click anywhere on the row is the list's click.
  std::vector<MyGUI::Widget*> vecStack{pItem};
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    // The row widget itself keeps the mouse focus, as the list needs it there to notice the click.
    // The stack reaches children at any depth.
    if (pWidget != pItem) pWidget->setNeedMouseFocus(false);
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
}

// The list reuses row widgets for other rows while scrolling, so marker, icon and highlight are
// set on each draw, whether on or off.
void LogbookGui::onLogDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pRow = rowData(pSender, info.index);
  if (pRow == nullptr || pRow->isNull()) return;
  if (auto* pName = find<MyGUI::TextBox>(pItem, "Name"))
    pName->setCaption(MyGUI::UString(text(*pRow, "title", "Untitled")));
  if (MyGUI::Widget* pUnread = pItem->findWidget("Unread")) pUnread->setVisible(!flag(*pRow, "read"));
  if (auto* pIcon = find<MyGUI::ImageBox>(pItem, "Icon")) pIcon->setItemName(text(*pRow, "type", "photo"));
  if (auto* pButton = find<MyGUI::Button>(pItem, "Button"))
    pButton->setStateSelected(!m_bBeaconsShown && info.index == m_uSelected);
}

void LogbookGui::onLogClicked(MyGUI::ItemBox*, size_t uIndex) { selectLogEntry(uIndex); }

void LogbookGui::onBeaconCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float H = float(guiHeight());
  // A GUI height of 1000 gives rows of 277 by 47 pixels.
  coord.set(0, 0, int(H * 0.2777778f), int(H * 0.047222223f));
}

void LogbookGui::onBeaconCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kBeaconRowLayout, pItem);
  // The switch keeps its own mouse focus, unlike the parts of a log row, so its clicks and wheel
  // turns bypass the list and need handlers of their own.
  if (auto* pActive = find<MyGUI::Button>(pItem, "Active")) {
    pActive->eventMouseButtonClick += MyGUI::newDelegate(this, &LogbookGui::onBeaconActiveClicked);
    pActive->eventMouseWheel += MyGUI::newDelegate(this, &LogbookGui::onRowWheel);
  }
}

void LogbookGui::onBeaconDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                              const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pRow = rowData(pSender, info.index);
  if (pRow == nullptr || pRow->isNull()) return;
  if (auto* pIcon = find<MyGUI::ImageBox>(pItem, "Icon")) {
    pIcon->setColour(colourOf(text(*pRow, "iconColor", "0xffffff")));
    // The item name is looked up within the group and the group within the resource, so these are
    // set in this order.
    pIcon->setItemResource("BeaconIconMap");
    pIcon->setItemGroup("BeaconIconMap");
    pIcon->setItemName(std::to_string(shownNumber(*pRow, "iconIndex")));
  }
  if (auto* pDistance = find<MyGUI::TextBox>(pItem, "Distance"))
    pDistance->setCaption(
        MyGUI::UString(localised(std::to_string(shownNumber(*pRow, "distance")) + " #{UNIT_METER_SHORT}")));
  if (auto* pActive = find<MyGUI::Button>(pItem, "Active")) {
    const bool bActive = flag(*pRow, "active");
    pActive->setCaption(MyGUI::UString(localised(bActive ? "#{ON_CAPS}" : "#{OFF_CAPS}")));
    pActive->setStateSelected(bActive);
    // Tells onBeaconActiveClicked() which row was pressed. It is rewritten on each draw because
    // the widget may have served another row before.
    pActive->setUserString("Row", std::to_string(info.index));
  }
}

// The switch is not flipped here: the script gets the row's data, and the caption changes when new
// "Beacons" data arrives. If the row no longer exists, the data sent is null.
void LogbookGui::onBeaconActiveClicked(MyGUI::Widget* pSender) {
  const size_t uIndex = size_t(std::strtoull(pSender->getUserString("Row").c_str(), nullptr, 10));
  const Json::Value* pRow = rowData(m_pBeaconList, uIndex);
  fireGrid("BeaconButtonActive", uIndex, pRow != nullptr ? *pRow : Json::Value());
}

void LogbookGui::onBeaconTabClicked(MyGUI::Widget*) { showBeacons(); }

void LogbookGui::onRowWheel(MyGUI::Widget* pSender, int iDelta) {
  // The list still scrolls under a row's button.
  if (MyGUI::Widget* pParent = pSender != nullptr ? pSender->getParent() : nullptr)
    pParent->_riseMouseWheel(iDelta);
}
