#pragma once
// The in-game manual: a book over the dimmed screen with twelve chapter tabs, whose pages are
// layouts of their own named by "$GAME_DATA/Gui/Handbook/Handbook.json" (one array of pages per
// chapter key, each page its "layout"; the first page also gives its tab's "tooltip"). Pages turn
// with the page toggle's Prev and Next buttons or the arrow keys, across chapters at their ends;
// while pages follow in a chapter the Next button flashes once a second. The tabs light up under
// the mouse and show their tooltip above them. An exclusive window the GUI manager opens on the
// Handbook key. The book in the player's hand follows it: raised to read while the window is open,
// taken out for that time while another item is held. Main thread only.
#include "gui/GuiBase.h"

#include <json/json.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace MyGUI {
class Widget;
struct ToolTipInfo;
} // namespace MyGUI

class Tool;

class HandbookGui : public GuiBase {
public:
  static constexpr const char* kDocument = "$GAME_DATA/Gui/Handbook/Handbook.json";
  static constexpr const char* kLayout = "$GAME_DATA/Gui/Layouts/Handbook/Handbook.layout";
  static constexpr std::array<const char*, 12> kChapters = {
      "HowToPlay", "Tutorial", "Bearing",  "Lift",       "ConnectTool", "Seat",
      "Engine",    "Thruster", "Triggers", "Controller", "LogicGate",   "FAQ"};

  // Reads the document once; a missing or broken one leaves the book empty (logged by the reader).
  HandbookGui();
  // A book from the given document, for checks of its page rules.
  explicit HandbookGui(Json::Value document);

  void initialize() override;
  // Refused without a local player or while its character is down.
  bool open() override;
  bool close() override;
  void update(float fDt) override;
  // Cancel and Handbook close it; the movement keys and Logbook go on to the game; Inventory
  // closes it and opens the inventory; Left and Right (keys without an action) turn the page;
  // every other key is taken.
  bool onKeyEvent(const InputEvent& event) override;

  // Shows the first page of the chapter of that key (a name that is no key keeps the chapter
  // index but still shows that name's pages, if the document has any).
  void selectChapter(const std::string& sKey);
  // "Next" or "Prev" turns the page (into the neighbouring chapter at an end); "" shows the
  // current page again. False when the turn had nowhere to go (nothing changes then).
  bool showPage(const std::string& sButton);

  uint32_t getChapter() const { return m_uChapter; }
  int32_t getPage() const { return m_iPage; }
  int32_t getPageCount() const { return int32_t(m_chapterPages.size()); }
  // More pages follow in the chapter: the Next button flashes.
  bool isBlinking() const { return m_bBlink; }
  MyGUI::Widget* getPageToggle() const { return m_pPageToggle; }

private:
  void loadPage();
  void onTabClicked(MyGUI::Widget* pSender);
  void onTurnClicked(MyGUI::Widget* pSender);
  void onCloseClicked(MyGUI::Widget* pSender);
  void onHover(MyGUI::Widget* pSender, MyGUI::Widget* pOther);
  void onHoverLost(MyGUI::Widget* pSender, MyGUI::Widget* pOther);
  void onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);
  static void playSound(const char* szEvent);
  // The local player's own handbook tool (null without one) and a tool event for it.
  static std::shared_ptr<Tool> playersHandbook();
  static void sendBookEvent(const std::shared_ptr<Tool>& pBook, const char* szEvent);

  Json::Value m_document;
  Json::Value m_chapterPages;
  uint32_t m_uChapter = 0;
  int32_t m_iPage = 0;
  bool m_bBlink = false;
  float m_fBlinkTime = 0.0f;
  std::string m_sPendingTurn; // a page toggle button clicked, turned at the next update
  MyGUI::Widget* m_pBook = nullptr;
  MyGUI::Widget* m_pPageArea = nullptr;
  MyGUI::Widget* m_pPageToggle = nullptr;
  MyGUI::Widget* m_pToolTipPanel = nullptr;
};
