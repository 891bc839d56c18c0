/*
 * Fills two alternative views of one window, one offering an upgrade and one without, and keeps
 * level, icon and texts alike in both, so that switching is only a matter of visibility. A part
 * uuid passed to setIconImage is looked up in the maps built by the constructor; the level found
 * there selects the picture and a row of pip colours. setData and setVisible decide which view
 * shows, and both read its visibility before changing it to tell whether an effect is due. Widgets
 * are found in initialize, and the later calls skip those that are null.
 */
#include "Boltvale/partguis/InteractableSeatUpgradeGui.h"

#include "Boltvale/items/UpgradePanel.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>
#include <json/value.h>

namespace {

// Two parts a level, steering seats and plain seats.
constexpr const char* kSteeringSeats[InteractableSeatUpgradeGui::kLevels][2] = {
    {"77c2687c-2e13-4df8-996a-96fb26d75ee0", "7d601a5a-796d-4cae-be88-b47479d38d11"},
    {"efbf45f8-62ec-4541-9eb1-d529966f6a29", "bb2ed406-f0d3-4fd6-b3f9-7caadfa8e4e4"},
    {"c3ef3008-9367-4ab7-813a-24195d63e5a3", "6953b17e-0a38-4107-8c56-5ee97e68bee3"},
    {"d30dcd12-ec39-43b9-a115-44c08e1b9091", "41960868-6245-47b5-97c4-f446e199812f"},
    {"ffa3a47e-fc0d-4977-802f-bd15683bbe5c", "9dd1ccea-1e44-430d-b706-3ff45416583e"}};
// The row is the level counted from zero, and both parts of a row share it: a uuid in the third
// row gives 2, which the window shows as level "3".
constexpr const char* kSeats[InteractableSeatUpgradeGui::kLevels][2] = {
    {"3b972f2f-30c7-4a5e-a100-5e257e62295d", "2d3016f7-febe-416e-93bc-41d80ca3910d"},
    {"2b9c6e87-1b75-4a57-8979-74d9f95668ba", "c39b3537-d9b2-45f8-b2ea-0e9002c896d9"},
    {"ebe2782e-a4f5-4d91-83cc-db110179393b", "797e07a3-6d56-4b74-949b-9492c7946e0d"},
    {"46465697-ed36-4720-ba8a-08c568b4e36c", "7516f5b8-9a15-4606-92bb-ea9a96a16594"},
    {"703ca746-d802-4e76-b443-4881e83afb73", "42f70341-207d-4e9d-b8ed-37962603a926"}};

MyGUI::Colour toMyGui(const Color& c) { return MyGUI::Colour(c.r, c.g, c.b, c.a); }

} // namespace

InteractableSeatUpgradeGui::InteractableSeatUpgradeGui() {
  for (uint32_t uLevel = 0; uLevel < kLevels; ++uLevel)
    for (const char* szPart : kSteeringSeats[uLevel])
      m_mapSteeringSeatLevels[Uuid::fromString(szPart)] = uLevel;
  for (uint32_t uLevel = 0; uLevel < kLevels; ++uLevel)
    for (const char* szPart : kSeats[uLevel])
      m_mapSeatLevels[Uuid::fromString(szPart)] = uLevel;
  Color dark, grey, white;
  Color::fromHexString(dark, "#242320");
  Color::fromHexString(grey, "#9f9e9e");
  Color::fromHexString(white, "#ffffff");
  // A level darkens the pips up to its own; the last steering level lights its fifth pip.
  for (size_t uLevel = 0; uLevel < kLevels; ++uLevel)
    for (size_t uPip = 0; uPip < kLevels; ++uPip) {
      // Level index 2, for example, gives pips 0 to 2 the dark colour and pips 3 and 4 the grey
      // one.
      const Color& shown = uPip <= uLevel ? dark : grey;
      m_vecSeatLevelColors[uLevel][uPip] = shown;
      // The two tables differ in the single entry [4][4]: the top steering level shows four dark
      // pips and a white one, the top plain level five dark ones.
      m_vecSteeringLevelColors[uLevel][uPip] = uLevel == kLevels - 1 && uPip == kLevels - 1 ? white : shown;
    }
}

// Without its panel a view keeps a null pPanel, which the other methods test before use. A missing
// child only leaves its own pointer null.
void InteractableSeatUpgradeGui::findView(View& view, const char* szPanel, const char* szGroup) {
  view.pPanel = m_pMainPanel->findWidget(szPanel);
  if (view.pPanel == nullptr) {
    RW_LOG_ERROR("The seat upgrade window has no view '", szPanel, "'");
    return;
  }
  // Centres the panel vertically: 400 high in a main panel of 1000, it starts at 300.
  view.pPanel->setPosition(0, (m_pMainPanel->getHeight() - view.pPanel->getHeight()) / 2);
  view.pLevel = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(view.pPanel, "Level");
  view.sLevelGroup = szGroup;
  view.sLevelName = "1";
  if (view.pLevel != nullptr) {
    // The resource is set only here; showLevel later changes just the group and the name.
    view.pLevel->setItemResource("Upgrade");
    view.pLevel->setItemGroup(szGroup);
    view.pLevel->setItemName("1");
  }
  // The widgets count from one and the array from zero, so "Lvl1" goes into entry 0.
  for (size_t u = 0; u < kLevels; ++u)
    view.arrPips[u] =
        GuiHelpersCommon::findWidget<MyGUI::TextBox>(view.pPanel, "Lvl" + std::to_string(u + 1));
}

void InteractableSeatUpgradeGui::initialize() {
  if (!buildFrame("SeatUpgradeGui", "Interactable_SeatUpgrade.layout", "MainPanelUpgrade")) return;
  findView(m_upgrade, "MainPanelUpgrade", "SteeringLevels");
  findView(m_plain, "MainPanelNoUpgrade", "SeatLevels");
  if (m_upgrade.pPanel != nullptr) {
    m_pUpgradeButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_upgrade.pPanel, "Upgrade");
    if (m_pUpgradeButton != nullptr) bindButtonPressed(m_pUpgradeButton);
    m_pUpgradeCost = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_upgrade.pPanel, "UpgradeCost");
    m_pUpgradeInfo = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_upgrade.pPanel, "UpgradeInfo");
  }
  m_pMainPanel->setVisible(false);
}

// Drops the cached widget pointers before the base class shuts down, so that a later call meets
// null and does nothing. The level maps and colour tables stay, since only the constructor fills
// them.
void InteractableSeatUpgradeGui::shutdown() {
  m_upgrade = View();
  m_plain = View();
  m_pUpgradeButton = nullptr;
  m_pUpgradeCost = nullptr;
  m_pUpgradeInfo = nullptr;
  InteractableGuiBase::shutdown();
}

// Acts on the press, not the release. The event goes on to the base class even after closing, and
// the result is the base's.
bool InteractableSeatUpgradeGui::onKeyEvent(const InputEvent& event) {
  if (event.eKind == InputEventKind::Key && event.key.iReleased == 0 &&
      keyAction(event) == KeyBindings::kActionTinker)
    close();
  return InteractableGuiBase::onKeyEvent(event);
}

MyGUI::Widget* InteractableSeatUpgradeGui::firstIcon(MyGUI::Widget* pUnder) const {
  return pUnder != nullptr ? pUnder->findWidget("Icon") : nullptr;
}

void InteractableSeatUpgradeGui::showLevel(const char* szGroup, uint32_t uLevel, bool bSettingsText,
                                           const Pips& pips) {
  // The hidden view is updated too, so that it is already right when setVisible brings it up.
  for (View* pView : {&m_upgrade, &m_plain}) {
    if (pView->pPanel == nullptr) continue;
    pView->sLevelGroup = szGroup;
    pView->sLevelName = std::to_string(uLevel + 1);
    if (pView->pLevel != nullptr) {
      pView->pLevel->setItemGroup(pView->sLevelGroup);
      pView->pLevel->setItemName(pView->sLevelName);
    }
    if (MyGUI::Widget* pSettings = pView->pPanel->findWidget("SettingsText"))
      pSettings->setVisible(bSettingsText);
    // The row is not range checked: uLevel must be below kLevels, which holds for the values
    // stored in the two maps.
    for (size_t u = 0; u < kLevels; ++u)
      if (pView->arrPips[u] != nullptr) pView->arrPips[u]->setColour(toMyGui(pips[uLevel][u]));
  }
}

void InteractableSeatUpgradeGui::setIconImage(const std::string& sName, const Uuid& uuid) {
  if (sName != "Icon") {
    GuiBase::setIconImage(sName, uuid);
    return;
  }
  // A uuid found in neither map leaves level, pips and settings text as they were; the icon below
  // still changes.
  if (auto it = m_mapSteeringSeatLevels.find(uuid); it != m_mapSteeringSeatLevels.end())
    showLevel("SteeringLevels", it->second, true, m_vecSteeringLevelColors);
  else if (auto itSeat = m_mapSeatLevels.find(uuid); itSeat != m_mapSeatLevels.end())
    showLevel("SeatLevels", itSeat->second, false, m_vecSeatLevelColors);
  for (const View* pView : {&m_plain, &m_upgrade})
    if (MyGUI::Widget* pIcon = firstIcon(pView->pPanel))
      if (auto* pImage = pIcon->castType<MyGUI::ImageBox>(false)) GuiHelpersCommon::setItemIcon(pImage, uuid);
}

void InteractableSeatUpgradeGui::setText(const std::string& sName, const std::string& sText) {
  // A name may exist in one view or both. The cast with false yields null for a widget of another
  // type, which is then skipped.
  for (const View* pView : {&m_plain, &m_upgrade})
    if (MyGUI::Widget* p = pView->pPanel != nullptr ? pView->pPanel->findWidget(sName) : nullptr)
      if (auto* pText = p->castType<MyGUI::TextBox>(false)) pText->setCaptionWithReplacing(sText);
}

void InteractableSeatUpgradeGui::setVisible(const std::string& sName, bool bVisible) {
  // Both panels are needed, because they are switched as opposites.
  if (sName != "Upgrade" || m_upgrade.pPanel == nullptr || m_plain.pPanel == nullptr) return;
  // The upgrade view giving way: the last upgrade has just been bought.
  if (m_upgrade.pPanel->getVisible() && !bVisible)
    UpgradePanel::playEffect(firstIcon(m_plain.pPanel), "Gui - UpgradeIcon");
  // Switched only after the test above, which needs the old visibility; a repeated false thus
  // plays no second effect.
  m_upgrade.pPanel->setVisible(bVisible);
  m_plain.pPanel->setVisible(!bVisible);
}

void InteractableSeatUpgradeGui::setData(const std::string& sName, const Json::Value& data) {
  if (sName == "Upgrade") {
    const UpgradePanel::Figures figures = UpgradePanel::readFigures(data);
    if (m_pUpgradeCost != nullptr) m_pUpgradeCost->setCaption(UpgradePanel::costText(figures));
    if (m_pUpgradeButton != nullptr) m_pUpgradeButton->setEnabled(figures.affordable());
    if (m_upgrade.pPanel == nullptr) return;
    // Figures that arrive while the upgrade view is up announce a finished upgrade.
    if (m_upgrade.pPanel->getVisible()) {
      // The first figures find the view hidden and merely show it; the next ones find it visible
      // and play the effects.
      UpgradePanel::playEffect(m_pUpgradeButton, "Gui - Upgrade");
      UpgradePanel::playEffect(firstIcon(m_pMainPanel), "Gui - UpgradeIcon");
    }
    m_upgrade.pPanel->setVisible(true);
  } else if (sName == "UpgradeInfo") {
    if (m_pUpgradeInfo != nullptr)
      m_pUpgradeInfo->setCaptionWithReplacing(UpgradePanel::infoText(data, true));
  }
}
