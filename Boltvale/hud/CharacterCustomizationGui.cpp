#include "Boltvale/hud/CharacterCustomizationGui.h"

#include "Boltvale/options/KeyBindings.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CustomizationTables.h"
#include "character/GarmentUnlocks.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/input/InputEvent.h"
#include "core/io/BitStream.h"
#include "core/io/PathGlobals.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

CharacterCustomizationGui::CharacterCustomizationGui() : m_customization(loadUserCustomization()) {}

CharacterCustomizationGui::~CharacterCustomizationGui() = default;

CharacterCustomization CharacterCustomizationGui::loadUserCustomization() {
  CharacterCustomization customization = CharacterCustomization::makeDefault();
  if (g_sCharacterPath.empty()) return customization;
  const std::string sBytes = readFileToString(g_sCharacterPath);
  if (sBytes.empty()) return customization;
  BitStream stream(sBytes.data(), uint32_t(sBytes.size()), false);
  CharacterCustomization read = customization;
  if (!read.deserialize(stream)) {
    RW_LOG_ERROR("The character file '", g_sCharacterPath,
                 "' could not be read; the default character is used");
    return customization;
  }
  if (g_rigworkCharacterCustomizationManager != nullptr)
    g_rigworkCharacterCustomizationManager->copyCustomization(customization, read, true);
  else
    customization = read;
  return customization;
}

bool CharacterCustomizationGui::saveUserCustomization(const CharacterCustomization& customization) {
  if (g_sCharacterPath.empty()) return false;
  BitStream stream;
  if (!customization.serialize(stream)) return false;
  // Written beside the file first, so that a failed write never leaves half a record.
  const std::string sTemporary = g_sCharacterPath + ".tmp";
  {
    std::ofstream file(sTemporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(stream.GetData()),
               std::streamsize(stream.GetNumberOfBytesUsed()));
    if (!file) return false;
  }
  return std::rename(sTemporary.c_str(), g_sCharacterPath.c_str()) == 0;
}

void CharacterCustomizationGui::initialize() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  namespace H = GuiHelpersCommon;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord((view.width - gui.getGuiWidth()) / 2, (view.height - gui.getGuiHeight()) / 2,
                      gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", "CharacterCustomization");
  // The holder of the layouts lets the pointer through to the character's drag area beneath it.
  m_pMainPanel->setInheritsPick(true);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Customization/CharacterCustomization.layout", m_pMainPanel);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Common/MenuBackButton.layout", m_pMainPanel);
  auto click = [this](MyGUI::Widget* p) {
    if (p != nullptr)
      p->eventMouseButtonClick += MyGUI::newDelegate(this, &CharacterCustomizationGui::onClicked);
  };
  m_pBodyA = H::findWidget(m_pMainPanel, "BodyA");
  m_pBodyB = H::findWidget(m_pMainPanel, "BodyB");
  click(m_pBodyA);
  click(m_pBodyB);
  for (uint32_t u = 0; u < CharacterCustomization::kSlotCount; ++u) {
    const std::string sIndex = std::to_string(u);
    m_arrPrevious[u] = H::findWidget(m_pMainPanel, "Previous" + sIndex);
    m_arrNext[u] = H::findWidget(m_pMainPanel, "Next" + sIndex);
    m_arrValues[u] = H::findWidget<MyGUI::TextBox>(m_pMainPanel, "Value" + sIndex);
    if (auto* pLabel = H::findWidget<MyGUI::TextBox>(m_pMainPanel, "Label" + sIndex))
      pLabel->setCaptionWithReplacing(
          customization_tables::categoryLabel(customization_tables::categoryNames()[u]) + ": ");
    click(m_arrPrevious[u]);
    click(m_arrNext[u]);
  }
  m_pBack = H::findWidget(m_pMainPanel, "Back");
  click(m_pBack);
  if (m_pBack != nullptr) m_pBackButton = makeCompoundButton(__FILE__, __LINE__, m_pBack);
  refreshTexts();
  m_pMainPanel->setVisible(false);
}

void CharacterCustomizationGui::shutdown() {
  m_pBackButton.reset();
  m_pBodyA = m_pBodyB = m_pBack = nullptr;
  for (uint32_t u = 0; u < CharacterCustomization::kSlotCount; ++u) {
    m_arrPrevious[u] = m_arrNext[u] = nullptr;
    m_arrValues[u] = nullptr;
  }
  GuiBase::shutdown();
}

bool CharacterCustomizationGui::onKeyEvent(const InputEvent& event) {
  if (g_rigworkKeyBindings == nullptr || event.eKind != InputEventKind::Key) return false;
  if (g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) !=
      KeyBindings::kActionCancel)
    return false;
  back();
  return true;
}

uint32_t CharacterCustomizationGui::getColourCount(uint32_t uSlot) {
  if (g_rigworkCharacterCustomizationManager == nullptr) return 1;
  uint32_t uCount = 1;
  if (uSlot == CustomizationCategory_Face)
    uCount = g_rigworkCharacterCustomizationManager->getSkinPalette().uCount;
  if (uSlot == CustomizationCategory_Hair)
    uCount = g_rigworkCharacterCustomizationManager->getHairPalette().uCount;
  return std::max(uCount, 1u);
}

std::vector<CharacterCustomizationGui::Choice> CharacterCustomizationGui::getChoices(uint32_t uSlot) {
  std::vector<Choice> vecChoices;
  if (uSlot >= CharacterCustomization::kSlotCount) return vecChoices;
  if (slotMayBeEmpty(uSlot)) vecChoices.push_back({Uuid{}, 0});
  std::vector<Uuid> vecGarments;
  if (g_rigworkCharacterCustomizationManager != nullptr)
    for (const CustomizationItem* pItem :
         g_rigworkCharacterCustomizationManager->getCategoryItems(int32_t(uSlot)))
      if (pItem != nullptr && !pItem->uuid.isNil() && GarmentUnlocks::isUnlocked(*pItem))
        vecGarments.push_back(pItem->uuid);
  // Without a catalogue the slot still offers its default garment.
  if (vecGarments.empty() && !CharacterCustomization::defaultGarment(uSlot).isNil())
    vecGarments.push_back(CharacterCustomization::defaultGarment(uSlot));
  const uint32_t uColours = getColourCount(uSlot);
  for (const Uuid& garment : vecGarments)
    for (uint32_t uColour = 0; uColour < uColours; ++uColour)
      vecChoices.push_back({garment, uColour});
  return vecChoices;
}

int32_t CharacterCustomizationGui::getChoiceIndex(uint32_t uSlot) const {
  if (uSlot >= CharacterCustomization::kSlotCount) return -1;
  const Choice current{m_customization.garments[uSlot],
                       m_customization.garments[uSlot].isNil() ? 0u : m_customization.colourIndex[uSlot]};
  const std::vector<Choice> vecChoices = getChoices(uSlot);
  for (size_t u = 0; u < vecChoices.size(); ++u)
    if (vecChoices[u] == current) return int32_t(u);
  return -1;
}

void CharacterCustomizationGui::stepChoice(uint32_t uSlot, int32_t iStep) {
  const std::vector<Choice> vecChoices = getChoices(uSlot);
  // A slot with one choice (or none) has nothing to step to.
  if (vecChoices.size() < 2) return;
  const int32_t iCount = int32_t(vecChoices.size());
  const int32_t iIndex = std::max(getChoiceIndex(uSlot), 0);
  const Choice& next = vecChoices[size_t(((iIndex + iStep) % iCount + iCount) % iCount)];
  m_customization.garments[uSlot] = next.garment;
  m_customization.colourIndex[uSlot] = next.uColour;
  changed();
}

void CharacterCustomizationGui::setBodyType(uint8_t uType) {
  if (m_customization.characterType == uType) return;
  m_customization.characterType = uType;
  changed();
}

void CharacterCustomizationGui::changed() {
  refreshTexts();
  onCustomizationChanged(m_customization);
}

void CharacterCustomizationGui::refreshTexts() {
  for (uint32_t u = 0; u < CharacterCustomization::kSlotCount; ++u) {
    if (m_arrValues[u] == nullptr) continue;
    // The choices other than "none" are numbered in stepping order.
    const int32_t iIndex = getChoiceIndex(u);
    std::string sText = "#{CUSTOMIZATION_NONE}";
    if (!m_customization.garments[u].isNil())
      sText = "#{CUSTOMIZATION_STYLE} " + std::to_string(std::max(iIndex + (slotMayBeEmpty(u) ? 0 : 1), 1));
    m_arrValues[u]->setCaptionWithReplacing(sText);
  }
  for (auto [pButton, uType] : {std::pair{m_pBodyA, 0}, std::pair{m_pBodyB, 1}})
    if (auto* p = pButton != nullptr ? pButton->castType<MyGUI::Button>(false) : nullptr)
      p->setStateSelected(m_customization.characterType == uType);
}

void CharacterCustomizationGui::onClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  if (pSender == m_pBack) {
    back();
    return;
  }
  if (pSender == m_pBodyA) setBodyType(0);
  if (pSender == m_pBodyB) setBodyType(1);
  for (uint32_t u = 0; u < CharacterCustomization::kSlotCount; ++u) {
    if (pSender == m_arrPrevious[u]) stepChoice(u, -1);
    if (pSender == m_arrNext[u]) stepChoice(u, 1);
  }
}
