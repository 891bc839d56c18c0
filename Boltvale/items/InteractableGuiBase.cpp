#include "Boltvale/items/InteractableGuiBase.h"

#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Log.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <vector>

namespace {
constexpr const char* kFolder = "$GAME_DATA/Gui/Layouts/Interactable/";
// The share of the GUI area's height the hotbar keeps at its bottom.
constexpr float kHotbarShare = 0.15f;
const Color kMarkColour{0x88 / 255.0f, 0x88 / 255.0f, 0x88 / 255.0f, 1.0f};

// The window's keys (Escape, Use, Inventory, Handbook) are the game's: a widget holding the key
// focus swallows every key before the game sees it, so a click on one of the window's grids would
// leave the window deaf to them. Only text boxes keep the key focus, for the text typed into them.
void leaveKeysToTheGame(MyGUI::Widget* pRoot) {
  std::vector<MyGUI::Widget*> vecStack{pRoot};
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    if (!pWidget->isType<MyGUI::EditBox>()) pWidget->setNeedKeyFocus(false);
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
}
} // namespace

bool InteractableGuiBase::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  m_bOpenWithoutPanel = true;
  return true;
}

int InteractableGuiBase::keyAction(const InputEvent& event) {
  if (event.eKind != InputEventKind::Key || g_rigworkKeyBindings == nullptr) return 0;
  return g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers);
}

bool InteractableGuiBase::onKeyEvent(const InputEvent& event) {
  switch (keyAction(event)) {
  case KeyBindings::kActionUse:
  case KeyBindings::kActionCancel:
    close();
    return true;
  case KeyBindings::kActionInventory:
  case KeyBindings::kActionHandbook:
    switchTo(keyAction(event));
    return true;
  case KeyBindings::kActionLogbook:
    return false;
  default:
    return true;
  }
}

void InteractableGuiBase::switchTo(int iAction) {
  if (g_rigworkGameGuiServices == nullptr) return;
  g_rigworkGameGuiServices->closeActiveGui();
  if (iAction == KeyBindings::kActionHandbook) {
    g_rigworkGameGuiServices->openHandbook();
  } else if (iAction == KeyBindings::kActionInventory && g_rigworkMyPlayer != nullptr) {
    g_rigworkMyPlayer->getInventory().setGuiOpen(true);
  }
}

void InteractableGuiBase::getWindowArea(int32_t& iLeft, int32_t& iTop, int32_t& iWidth, int32_t& iHeight) {
  iLeft = iTop = 0;
  iWidth = iHeight = 0;
  if (g_rigworkGuiSystemManager == nullptr) return;
  const GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  iLeft = gui.getGuiOffsetX();
  iTop = gui.getGuiOffsetY();
  iWidth = gui.getGuiWidth();
  iHeight = gui.getGuiHeight() - int32_t(float(gui.getGuiHeight()) * kHotbarShare);
}

void InteractableGuiBase::centreRoot() {
  if (m_pMainPanel == nullptr) return;
  int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
  getWindowArea(iLeft, iTop, iWidth, iHeight);
  m_pMainPanel->setPosition(iLeft + (iWidth - m_pMainPanel->getWidth()) / 2,
                            iTop + (iHeight - m_pMainPanel->getHeight()) / 2);
}

bool InteractableGuiBase::buildFrame(const std::string& sRootName, const std::string& sLayout,
                                     const std::string& sPanel) {
  if (g_rigworkGuiSystemManager == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return false;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", sRootName);
  const std::vector<MyGUI::Widget*> vecRoots = gui.loadLayout(kFolder + sLayout, m_pMainPanel);
  MyGUI::Widget* pPanel = vecRoots.empty() ? nullptr : m_pMainPanel->findWidget(sPanel);
  if (pPanel == nullptr) {
    RW_LOG_ERROR("The window '", sRootName, "' has no panel '", sPanel, "' in ", sLayout);
    m_pMainPanel->setVisible(false);
    return false;
  }
  leaveKeysToTheGame(m_pMainPanel);
  // The panel's offset inside the root goes, so that the root is exactly the panel.
  pPanel->setPosition(0, 0);
  m_pMainPanel->setSize(pPanel->getSize());
  centreRoot();
  m_pMainPanel->setVisible(false);
  return true;
}

std::shared_ptr<HorizontalSlider>
InteractableGuiBase::makeHorizontalSlider(MyGUI::Widget* pHost, const std::string& sLayout, bool bInverted) {
  if (pHost == nullptr || g_rigworkGuiSystemManager == nullptr) return nullptr;
  g_rigworkGuiSystemManager->loadLayout(kFolder + sLayout, pHost);
  auto pSlider = std::make_shared<HorizontalSlider>(pHost, bInverted, kMarkColour);
  pSlider->m_bSnapOnRelease = true;
  return pSlider;
}

std::shared_ptr<VerticalSlider> InteractableGuiBase::makeVerticalSlider(MyGUI::Widget* pHost,
                                                                        const std::string& sLayout) {
  if (pHost == nullptr || g_rigworkGuiSystemManager == nullptr) return nullptr;
  g_rigworkGuiSystemManager->loadLayout(kFolder + sLayout, pHost);
  // Inverted: the low end of the value range is at the bottom of the track.
  auto pSlider = std::make_shared<VerticalSlider>(pHost, true, kMarkColour);
  pSlider->m_bSnapOnRelease = true;
  return pSlider;
}
