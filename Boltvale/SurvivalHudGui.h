#pragma once
// The status HUD survival-style game scripts make (bv.gui.createSurvivalHudGui) and drive through
// its GuiInterface: four bars (health, food, water and breath) whose values come from the script
// alone. A bar low on its value blinks its icon and the bar; a fall of health, food or water shows
// what was lost on a "loss" bar behind it (health also as a "-n" text) that follows the value of a
// few seconds back and fades out; the breath panel shows only while breath is short of full. The
// key captions under the inventory, logbook and handbook icons show the bound keys. It opens and
// closes through the GUI manager as an overlapped window and takes no input. Main thread only.
#include "gui/GuiBase.h"

#include <array>
#include <cstdint>
#include <string>

namespace MyGUI {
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

  SurvivalHudGui() { m_health.uHistory = 4; }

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
  bool m_bOpen = false, m_bHidden = false, m_bBreathVisible = false;
};
