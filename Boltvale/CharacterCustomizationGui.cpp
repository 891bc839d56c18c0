/*
 * Edits one customisation record through a window of buttons and reads or writes that record as a
 * file. A click is matched to its button by pointer and turned into a style step or a body type; a
 * real change then goes through changed(), which redraws the texts before it reports the record.
 * The record is loaded in the constructor, so it exists before the widgets do. The widget pointers
 * are valid only between initialize and shutdown, and the code that redraws copes with their being
 * null.
 */
#include "Boltvale/CharacterCustomizationGui.h"

#include "Boltvale/KeyBindings.h"
#include "character/CharacterCustomizationManager.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/input/InputEvent.h"
#include "core/io/BitStream.h"
#include "core/io/PathGlobals.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <cstdio>
#include <fstream>

CharacterCustomizationGui::CharacterCustomizationGui() : m_customization(loadUserCustomization()) {}

CharacterCustomizationGui::~CharacterCustomizationGui() = default;

CharacterCustomization CharacterCustomizationGui::loadUserCustomization() {
  CharacterCustomization customization = CharacterCustomization::makeDefault();
  if (g_sCharacterPath.empty()) return customization;
  const std::string sBytes = readFileToString(g_sCharacterPath);
  // An empty result gives the default without a log line; only bytes that fail to parse are
  // logged.
  if (sBytes.empty()) return customization;
  BitStream stream(sBytes.data(), uint32_t(sBytes.size()), false);
  // Parsing works on a second record, so a file that breaks off halfway can't leave a mixture in
  // the default that is returned.
  CharacterCustomization read = customization;
  if (!read.deserialize(stream)) {
    RW_LOG_ERROR("The character file '", g_sCharacterPath,
                 "' could not be read; the default character is used");
    return customization;
  }
  if (g_rigworkCharacterCustomizationManager != nullptr)
    g_rigworkCharacterCustomizationManager->copyCustomization(customization, read, false);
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
    // The inner block ends the stream's life, which flushes and closes the file before it is
    // renamed.
    std::ofstream file(sTemporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(stream.GetData()),
               std::streamsize(stream.GetNumberOfBytesUsed()));
    if (!file) return false;
  }
  return std::rename(sTemporary.c_str(), g_sCharacterPath.c_str()) == 0;
}

void CharacterCustomizationGui::initialize() {
  // Without a created gui nothing is built and the widget pointers stay null.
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
  // A widget the layout lacks is passed over, so a layout may leave out buttons.
  auto click = [this](MyGUI::Widget* p) {
    if (p != nullptr)
      p->eventMouseButtonClick += MyGUI::newDelegate(this, &CharacterCustomizationGui::onClicked);
  };
  m_pBodyA = H::findWidget(m_pMainPanel, "BodyA");
  m_pBodyB = H::findWidget(m_pMainPanel, "BodyB");
  click(m_pBodyA);
  click(m_pBodyB);
  // The layout ties widgets to slots by number: slot 2 uses "Previous2", "Next2" and "Value2".
  for (uint32_t u = 0; u < CharacterCustomization::kSlotCount; ++u) {
    const std::string sIndex = std::to_string(u);
    m_arrPrevious[u] = H::findWidget(m_pMainPanel, "Previous" + sIndex);
    m_arrNext[u] = H::findWidget(m_pMainPanel, "Next" + sIndex);
    m_arrValues[u] = H::findWidget<MyGUI::TextBox>(m_pMainPanel, "Value" + sIndex);
    click(m_arrPrevious[u]);
    click(m_arrNext[u]);
  }
  m_pBack = H::findWidget(m_pMainPanel, "Back");
  click(m_pBack);
  if (m_pBack != nullptr) m_pBackButton = makeCompoundButton(__FILE__, __LINE__, m_pBack);
  refreshTexts();
  // The window starts hidden, with its texts already filled in.
  m_pMainPanel->setVisible(false);
}

void CharacterCustomizationGui::shutdown() {
  // The compound button was made on the Back widget, so it is let go before the base class shuts
  // down. The plain pointers are cleared too, and a later change to the record then finds no
  // widget to redraw.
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

int32_t CharacterCustomizationGui::getStyle(uint32_t uSlot) const {
  if (uSlot >= CharacterCustomization::kSlotCount) return -1;
  if (m_customization.garments[uSlot].isNil()) return -1;
  // A stored index beyond the styles wraps round: 10 is shown as style 2, since 10 % 8 = 2.
  return int32_t(m_customization.colourIndex[uSlot] % kStyleCount);
}

void CharacterCustomizationGui::stepStyle(uint32_t uSlot, int32_t iStep) {
  if (uSlot >= CharacterCustomization::kSlotCount) return;
  // Styles 0..7, and before them "none" where the slot may be empty.
  const int32_t iFirst = slotMayBeEmpty(uSlot) ? -1 : 0;
  const int32_t iCount = int32_t(kStyleCount) - iFirst;
  // The style is shifted to count from 0, stepped, wrapped and shifted back; the second modulo is
  // there because a negative number keeps its sign in the first. In a slot that must be filled, 0
  // stepped by -1 gives -1 % 8 = -1, then 7. In a slot that may be empty there are 9 values, so 7
  // stepped by 1 gives (7 + 1 + 1) % 9 = 0, which shifts back to -1, "none".
  const int32_t iNext = ((getStyle(uSlot) - iFirst + iStep) % iCount + iCount) % iCount + iFirst;
  if (iNext < 0) {
    m_customization.garments[uSlot] = Uuid{};
    // The colour goes back to 0 along with the garment, so empty slots made here have identical
    // records.
    m_customization.colourIndex[uSlot] = 0;
  } else {
    if (m_customization.garments[uSlot].isNil()) {
      const Uuid garment = CharacterCustomization::defaultGarment(uSlot);
      // A slot without a default garment has nothing to show but "none".
      if (garment.isNil()) return;
      m_customization.garments[uSlot] = garment;
    }
    m_customization.colourIndex[uSlot] = uint32_t(iNext);
  }
  changed();
}

void CharacterCustomizationGui::setBodyType(uint8_t uType) {
  // Clicking the body type already chosen is no change, so onCustomizationChanged isn't called for
  // it.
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
    const int32_t iStyle = getStyle(u);
    // Styles count from 0 in the record and from 1 on screen, so style 0 reads as 1.
    m_arrValues[u]->setCaptionWithReplacing(iStyle < 0
                                                ? std::string("#{CUSTOMIZATION_NONE}")
                                                : "#{CUSTOMIZATION_STYLE} " + std::to_string(iStyle + 1));
  }
  // The cast gives null for a widget that isn't a button, which is then skipped. Both buttons are
  // set each time, so choosing one also releases the other.
  for (auto [pButton, uType] : {std::pair{m_pBodyA, 0}, std::pair{m_pBodyB, 1}})
    if (auto* p = pButton != nullptr ? pButton->castType<MyGUI::Button>(false) : nullptr)
      p->setStateSelected(m_customization.characterType == uType);
}

void CharacterCustomizationGui::onClicked(MyGUI::Widget* pSender) {
  // A null sender has to stop here: widgets the layout lacked are null as well, and it would match
  // them.
  if (pSender == nullptr) return;
  if (pSender == m_pBack) {
    back();
    return;
  }
  if (pSender == m_pBodyA) setBodyType(0);
  if (pSender == m_pBodyB) setBodyType(1);
  for (uint32_t u = 0; u < CharacterCustomization::kSlotCount; ++u) {
    if (pSender == m_arrPrevious[u]) stepStyle(u, -1);
    if (pSender == m_arrNext[u]) stepStyle(u, 1);
  }
}
