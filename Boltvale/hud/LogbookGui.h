#pragma once
// The survival logbook: the log entries the player has found (photographs with a title, a
// description and an optional waypoint) and the beacons (marker icons with colour, distance and
// an on/off switch), with the in-game day and clock time. Scripts make it with
// bv.gui.createLogbookGui and feed it through GuiInterface:setData ("Logs": which entries the
// player has and whether each was read; "Beacons": the beacon rows); the entries' titles,
// descriptions and photos come from the entry catalogue the logbook builds from the data files at
// every initialisation. Its row clicks go back to the script as grid-button callbacks without a
// grid name ("LogItemActivate", "BeaconButtonActive"). Unread rows flash (one GUI effect per row,
// playing while the row's marker shows inside the list), the waypoint button glows while it shows
// and flashes when pressed. An exclusive window; main thread.
#include "gui/GuiBase.h"

#include "core/Uuid.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <MyGUI_Types.h>

class GuiEffect;
namespace MyGUI {
class Button;
class EditBox;
class ImageBox;
class ItemBox;
class TextBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

// The titles and descriptions of log entries by uuid; a uuid without a record has empty texts.
class LogEntryDescriptions {
public:
  struct Record {
    std::string sTitle, sDescription;
  };
  // Adds (or overwrites) the records of one description file; a missing file adds nothing.
  void readFile(const std::string& sPath);
  const Record& get(const Uuid& uuid) const;
  size_t size() const { return m_map.size(); }

private:
  std::unordered_map<Uuid, Record, UuidHash> m_map;
};

class LogbookGui : public GuiBase {
public:
  static constexpr const char* kBaseDescriptions =
      "$GAME_DATA/Gui/Language/English/LogEntryDescriptions.json";
  static constexpr const char* kLanguageDescriptions =
      "$GAME_DATA/Gui/Language/#{LANGUAGE}/LogEntryDescriptions.json";
  static constexpr const char* kBaseEntries = "$SURVIVAL_DATA/Logs/log_entries.json";
  static constexpr const char* kRowFlash = "Gui - LogbookPhotograph Flash";
  static constexpr const char* kWaypointLoop = "Gui - Setwaypoint Loop";
  static constexpr const char* kWaypointFlash = "Gui - Setwaypoint Flash";

  LogbookGui();
  ~LogbookGui() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  void update(float fDt) override;
  bool onKeyEvent(const InputEvent& event) override;
  void setData(const std::string& sName, const Json::Value& data) override;

  // The catalogue as read from the data files (rebuilt by every initialize).
  const std::map<Uuid, Json::Value>& getCatalogue() const { return m_mapCatalogue; }
  void rebuildCatalogue();
  // The description tables of the base, the language and every installed content item.
  static LogEntryDescriptions loadLogEntryDescriptions();
  // Adds the entries of one entry list; the first file that names an entry wins.
  void readLogEntries(const LogEntryDescriptions& descriptions, const std::string& sPath);

  // Shows a row's entry (the photo view), or, for the no-item index, nothing; the script hears it.
  void selectLogEntry(size_t uIndex);
  // The beacon view.
  void showBeacons();

  size_t getLogCount() const;
  size_t getBeaconCount() const;
  // The JSON data of a log row (null out of range).
  const Json::Value& getLogRow(size_t uIndex) const;
  MyGUI::ItemBox* getLogList() const { return m_pLogList; }
  bool areBeaconsShown() const { return m_bBeaconsShown; }
  size_t getSelectedIndex() const { return m_uSelected; }
  // The effects, for checks: one per log row (with its row), the waypoint's loop and flash.
  const std::vector<std::pair<std::shared_ptr<GuiEffect>, size_t>>& getRowEffects() const {
    return m_vecRowEffects;
  }
  const GuiEffect* getWaypointLoop() const { return m_pWaypointLoop.get(); }
  const GuiEffect* getWaypointFlash() const { return m_pWaypointFlash.get(); }
  // The waypoint button's own handling, after the script has heard the click.
  void onWaypointClicked(MyGUI::Widget* pSender);

  // The day and clock texts of a server tick and a time of day (0 to 1).
  static uint32_t dayOfTick(uint32_t uTick);
  static std::string clockText(float fTimeOfDay);

private:
  void onLogCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onLogCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onLogDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onLogClicked(MyGUI::ItemBox* pSender, size_t uIndex);
  void onBeaconCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onBeaconCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onBeaconDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onBeaconActiveClicked(MyGUI::Widget* pSender);
  void onBeaconTabClicked(MyGUI::Widget* pSender);
  void onRowWheel(MyGUI::Widget* pSender, int iDelta);
  void fireGrid(const std::string& sButton, size_t uIndex, const Json::Value& data);
  void destroyEffects(bool bWaypoint);
  void updateEffects();

  MyGUI::TextBox* m_pTime = nullptr;
  MyGUI::TextBox* m_pDay = nullptr;
  MyGUI::TextBox* m_pBeaconCount = nullptr;
  std::map<Uuid, Json::Value> m_mapCatalogue;
  MyGUI::ItemBox* m_pLogList = nullptr;
  size_t m_uSelected = 0;
  MyGUI::ImageBox* m_pPhoto = nullptr;
  MyGUI::TextBox* m_pTitle = nullptr;
  MyGUI::EditBox* m_pDescription = nullptr;
  MyGUI::Button* m_pWaypoint = nullptr;
  Json::Value m_beacons;
  MyGUI::Widget* m_pBeaconPanel = nullptr;
  MyGUI::Widget* m_pPhotoPanel = nullptr;
  MyGUI::ItemBox* m_pBeaconList = nullptr;
  bool m_bBeaconsShown = false;
  std::vector<std::pair<std::shared_ptr<GuiEffect>, size_t>> m_vecRowEffects;
  std::shared_ptr<GuiEffect> m_pWaypointLoop, m_pWaypointFlash;
};
