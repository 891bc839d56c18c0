#pragma once
// The window in which a player upgrades a seat, made and driven by a game script
// (bv.gui.createSeatUpgradeGui): the script names the seat's part ("Icon"), sends the upgrade
// figures ("Upgrade", "UpgradeInfo") and switches to the view without an upgrade once the seat is
// at its last level (setVisible "Upgrade" false). The window knows from two tables of part uuids
// whether a seat steers and at which of five levels it stands, and shows the level as a picture
// and five pips. A click on "Upgrade" goes to the script; the window sends nothing to the host.
// Tinker, Use and Cancel close it; it stays open when the character goes down. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace MyGUI {
class Button;
class EditBox;
class ImageBox;
class TextBox;
class Widget;
} // namespace MyGUI

class InteractableSeatUpgradeGui : public InteractableGuiBase {
public:
  static constexpr size_t kLevels = 5;
  using Pips = std::array<std::array<Color, kLevels>, kLevels>;

  InteractableSeatUpgradeGui();
  void initialize() override;
  void shutdown() override;
  bool closesWhenDowned() const override { return false; }
  // Tinker closes the window; then every key as in the other part windows.
  bool onKeyEvent(const InputEvent& event) override;
  // Only "Upgrade": the upgrade view (true) or the one without (false).
  void setVisible(const std::string& sName, bool bVisible) override;
  // The text boxes of that name in either view.
  void setText(const std::string& sName, const std::string& sText) override;
  // "Icon": the seat's level (for a seat of the tables) and its picture.
  void setIconImage(const std::string& sName, const Uuid& uuid) override;
  // "Upgrade" (cost and available) and "UpgradeInfo" (the gains); other names are ignored.
  void setData(const std::string& sName, const Json::Value& data) override;

  const std::map<Uuid, uint32_t>& getSteeringSeatLevels() const { return m_mapSteeringSeatLevels; }
  const std::map<Uuid, uint32_t>& getSeatLevels() const { return m_mapSeatLevels; }
  struct View {
    MyGUI::Widget* pPanel = nullptr;
    MyGUI::ImageBox* pLevel = nullptr;
    std::array<MyGUI::TextBox*, kLevels> arrPips{};
    // What the level picture shows: its group of the "Upgrade" pictures and its name ("1" to "5").
    std::string sLevelGroup;
    std::string sLevelName;
  };
  const View& getUpgradeView() const { return m_upgrade; }
  const View& getPlainView() const { return m_plain; }
  MyGUI::Button* getUpgradeButton() const { return m_pUpgradeButton; }
  MyGUI::TextBox* getUpgradeCost() const { return m_pUpgradeCost; }
  MyGUI::EditBox* getUpgradeInfo() const { return m_pUpgradeInfo; }

private:
  void findView(View& view, const char* szPanel, const char* szGroup);
  void showLevel(const char* szGroup, uint32_t uLevel, bool bSettingsText, const Pips& pips);
  MyGUI::Widget* firstIcon(MyGUI::Widget* pUnder) const;

  View m_upgrade;
  View m_plain;
  MyGUI::Button* m_pUpgradeButton = nullptr;
  MyGUI::TextBox* m_pUpgradeCost = nullptr;
  MyGUI::EditBox* m_pUpgradeInfo = nullptr;
  std::map<Uuid, uint32_t> m_mapSteeringSeatLevels;
  std::map<Uuid, uint32_t> m_mapSeatLevels;
  Pips m_vecSteeringLevelColors{};
  Pips m_vecSeatLevelColors{};
};
