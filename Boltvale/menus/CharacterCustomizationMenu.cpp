/*
 * Lays an invisible drag widget over the menu scene and turns horizontal mouse movement on it into
 * a turn of the scene's character. The widget is created hidden in initialize(), shown by open()
 * and hidden again by close(). Each press stores the mouse x that the following drag events
 * measure from. Changes made in the window are passed on to the scene, which may be null. Leaving
 * through onBack() runs close() first, so the customisation is normalised and saved before the
 * root menu opens.
 */
#include "Boltvale/menus/CharacterCustomizationMenu.h"

#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuScene.h"
#include "Boltvale/menus/MenuState.h"
#include "character/CharacterCustomizationManager.h"
#include "core/Log.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

CharacterCustomizationMenu::CharacterCustomizationMenu(MenuState* pOwner) : m_pOwner(pOwner) {}

CharacterCustomizationMenu::~CharacterCustomizationMenu() { m_pScene = nullptr; }

// A 16:9 rectangle is centred in the window and the area is placed inside it. At 32:9 k is 0.5, so
// the left edge is 0.3 + 0.25 = 0.55 and the width 0.15. At 4:3 k is 0.75, so the top is 0.075 +
// 0.125 = 0.2.
void CharacterCustomizationMenu::dragAreaFor(float fAspect, float& fLeft, float& fTop, float& fWidth,
                                             float& fHeight) {
  constexpr float kWide = 16.0f / 9.0f;
  if (fAspect > kWide) {
    const float k = kWide / fAspect;
    fLeft = k * 0.6f + (1.0f - k) * 0.5f;
    fTop = 0.1f;
    fWidth = k * 0.3f;
    fHeight = 0.85f;
  } else {
    // 0.5625 is 9/16, so k reaches 1 at 16:9 and both branches meet there without a jump.
    const float k = fAspect * 0.5625f;
    fLeft = 0.6f;
    fTop = k * 0.1f + (1.0f - k) * 0.5f;
    fWidth = 0.3f;
    fHeight = k * 0.85f;
  }
}

void CharacterCustomizationMenu::initialize() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_fViewWidth = float(view.width);
  float fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
  // The lower bound of 1 prevents a division by zero when the view has no height.
  dragAreaFor(float(view.width) / float(std::max(1, view.height)), fLeft, fTop, fWidth, fHeight);
  m_pDragArea = MyGUI::Gui::getInstance().createWidgetReal<MyGUI::Widget>(
      "PanelEmpty", MyGUI::FloatCoord(fLeft, fTop, fWidth, fHeight), MyGUI::Align::Left | MyGUI::Align::Top,
      "Back", "CharacterDragArea");
  m_pDragArea->setUserString("Draggable", "Yes");
  m_pDragArea->eventMouseDrag += MyGUI::newDelegate(this, &CharacterCustomizationMenu::onDragAreaDragged);
  m_pDragArea->eventMouseButtonPressed +=
      MyGUI::newDelegate(this, &CharacterCustomizationMenu::onDragAreaPressed);
  m_pDragArea->setVisible(false);
  CharacterCustomizationGui::initialize();
}

void CharacterCustomizationMenu::shutdown() {
  CharacterCustomizationGui::shutdown();
  // The widget manager may already be gone at shutdown; the pointer is cleared either way.
  if (m_pDragArea != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pDragArea);
  m_pDragArea = nullptr;
}

bool CharacterCustomizationMenu::open() {
  if (m_pDragArea != nullptr) m_pDragArea->setVisible(true);
  return GuiBase::open();
}

bool CharacterCustomizationMenu::close() {
  if (g_rigworkCharacterCustomizationManager != nullptr) {
    CharacterCustomization normalised;
    g_rigworkCharacterCustomizationManager->copyCustomization(normalised, m_customization, true);
    m_customization = normalised;
  }
  if (!saveUserCustomization(m_customization))
    RW_LOG_ERROR("CharacterCustomizationMenu: failed to save character customization");
  if (m_pDragArea != nullptr) m_pDragArea->setVisible(false);
  return GuiBase::close();
}

void CharacterCustomizationMenu::onBack() {
  close();
  if (m_pOwner != nullptr && m_pOwner->getRootGui() != nullptr) m_pOwner->getRootGui()->open();
}

void CharacterCustomizationMenu::onCustomizationChanged(const CharacterCustomization& customization) {
  if (m_pScene != nullptr) m_pScene->setCharacterCustomization(customization);
}

void CharacterCustomizationMenu::onDragAreaPressed(MyGUI::Widget* pSender, int iX, int /*iY*/,
                                                   MyGUI::MouseButton eButton) {
  if (pSender == m_pDragArea && eButton == MyGUI::MouseButton::Left) m_iPressX = iX;
}

void CharacterCustomizationMenu::onDragAreaDragged(MyGUI::Widget* pSender, int iX, int /*iY*/,
                                                   MyGUI::MouseButton /*eButton*/) {
  if (pSender != m_pDragArea || m_pScene == nullptr) return;
  // A drag across the full view width adds 9.5 to the turn: 192 of 1920 pixels add 0.95. The
  // stored x then moves along, so the next event adds only its own step.
  m_pScene->m_fTargetTurn += float(iX - m_iPressX) / m_fViewWidth * 9.5f;
  m_iPressX = iX;
}
