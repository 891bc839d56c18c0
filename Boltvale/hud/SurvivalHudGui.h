#pragma once
// The status HUD survival-style game scripts make (bv.gui.createSurvivalHudGui) and drive through
// its GuiInterface: four bars (health, food, water and breath) whose values come from the script
// alone. A bar low on its value blinks its icon and the bar; a fall of health, food or water shows
// what was lost on a "loss" bar behind it (health also as a "-n" text) that follows the value of a
// few seconds back and fades out; the breath panel shows only while breath is short of full. The
// key captions under the inventory, logbook and handbook icons show the bound keys. While the
// logbook notice shows, its key icon flashes (a GUI effect). Items the script reports picked up
// show as rows over the key icons: the newest at the bottom, older ones sliding up a row, each
// fading in and, some seconds after the last pickup, fading out from the oldest down. It opens and
// closes through the GUI manager as an overlapped window and takes no input. Main thread only.
#include "core/Uuid.h"
#include "gui/GuiBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GuiEffect;
namespace MyGUI {
class ImageBox;
class ProgressBar;
class TextBox;
class Widget;
} // namespace MyGUI

class SurvivalHudGui : public GuiBase {
public:
  static constexpr const char* kLayout = "$GAME_DATA/Gui/Layouts/Hud/Hud_SurvivalHud.layout";
  static constexpr float kLossDisplayTime = 2.0f;
  static constexpr float kLowThreshold = 0.05f; // health, food, water
  static constexpr float kLowBreathThreshold = 0.3f;
  static constexpr const char* kPickupLayout = "$GAME_DATA/Gui/Layouts/Hud/Hud_ItemPickup.layout";
  static constexpr const char* kLogbookFlash = "Gui - LogbookIcon Flash";
  static constexpr float kPickupSlideTime = 0.15f;
  static constexpr float kPickupFadeInTime = 0.35f;
  static constexpr float kPickupFadeOutTime = 0.27f;
  static constexpr float kPickupDisplayTime = 7.85f;

  // One row of the pickup display.
  struct PickupEntry {
    float fAge = 0.0f;     // since shown
    float fFadeOut = 0.0f; // into its fade-out
    float fSlide = 10.0f;  // into its slide (at or past the slide time: still)
    int iSlideStart = 0;   // the top it slides from
    int iSlot = 0;         // 0 = newest, the bottom row
    int iBaseTop = 0;      // the bottom row's top
    std::vector<MyGUI::Widget*> vecLoaded;
    MyGUI::Widget* pRoot = nullptr;
    MyGUI::TextBox* pText = nullptr;
    MyGUI::TextBox* pNumber = nullptr;
    MyGUI::ImageBox* pIcon = nullptr;
    MyGUI::Widget* pBackground = nullptr;
  };

  SurvivalHudGui();
  ~SurvivalHudGui() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  bool isActive() const override { return m_bOpen; }
  void update(float fDt) override;
  bool isOverlapped() const override { return true; }
  void setHidden(bool bHidden) override;
  // "Health", "Food" and "Water" set their bar's and loss bar's range; "Breath" its bar's; other
  // names nothing.
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  // A bar's new value (see the head); other names nothing.
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;
  void setSliderRangeLimit(const std::string& /*sName*/, int32_t /*iLimit*/) override {}
  // A new row for n of the item (equal items are not merged); nothing without "PickupPanel".
  void addToPickupDisplay(const Uuid& item, int32_t iQuantity);
  // The row background's skin for an item by its shape flags (and the tool list).
  static const char* pickupBackgroundSkin(const Uuid& item);

  // What the bars hold, for checks.
  struct Bar {
    MyGUI::Widget* pIcon = nullptr;
    MyGUI::ProgressBar* pBar = nullptr;
    MyGUI::ProgressBar* pLoss = nullptr;
    float fLossTimeLeft = 0.0f;
    uint32_t uRange = 101;
    uint32_t uLast = 100;
    std::array<uint32_t, 10> arrHistory{}; // newest first; health keeps 4
    size_t uHistory = 10;
  };
  const Bar& getHealth() const { return m_health; }
  const Bar& getFood() const { return m_food; }
  const Bar& getWater() const { return m_water; }
  bool isBreathShown() const { return m_bBreathVisible; }
  const std::vector<PickupEntry>& getPickups() const { return m_vecPickups; }
  const std::vector<PickupEntry>& getSparePickups() const { return m_vecSparePickups; }
  float getPickupClock() const { return m_fPickupClock; }
  const GuiEffect* getLogbookFlash() const { return m_pLogbookFlash.get(); }
  // The icon colour's green and blue and the bar's alpha of a bar whose value is low, at a phase
  // of the one-second blink.
  static void blink(float fPhase, float& fIconGreen, float& fBarAlpha);

private:
  void placePanels();
  void findBar(Bar& bar, const char* szIcon, const char* szBar, const char* szLoss);
  void updateLow(MyGUI::Widget* pIcon, MyGUI::ProgressBar* pBar, uint32_t uRange, float fThreshold);
  void updateLoss(Bar& bar, size_t uOldest, float fDt);
  void updateCaptions();
  // The inventory's and the handbook's key icons show selected while their window is open.
  void updateSelectedIcons();
  void updateLogbookFlash();
  void updatePickups(float fDt);
  // The entry's row leaves the display (the last active entry takes its place) for the spares.
  void retirePickup(size_t uIndex);

  Bar m_health, m_food, m_water;
  MyGUI::Widget* m_pBreathPanel = nullptr;
  MyGUI::Widget* m_pBreathIcon = nullptr;
  MyGUI::ProgressBar* m_pBreath = nullptr;
  uint32_t m_uBreathRange = 101;
  MyGUI::TextBox* m_pHealthLossText = nullptr;
  std::array<MyGUI::Widget*, 3> m_arrBindings{};
  std::array<MyGUI::Widget*, 3> m_arrIconBackgrounds{};
  int m_iBindingWidth = 0, m_iIconWidth = 0;
  float m_fPhase = 0.0f;
  MyGUI::Widget* m_pLogbookNotification = nullptr;
  MyGUI::Widget* m_pPickupPanel = nullptr;
  std::shared_ptr<GuiEffect> m_pLogbookFlash;
  float m_fPickupClock = 0.0f;
  std::vector<PickupEntry> m_vecPickups, m_vecSparePickups;
  bool m_bOpen = false, m_bHidden = false, m_bBreathVisible = false;
};
