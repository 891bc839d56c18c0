#include "gui/GuiSystemManager.h"

#include "core/Assert.h"
#include "core/DirectoryManager.h"
#include "core/Log.h"
#include "core/Util.h"

#include <MyGUI.h>
#include <json/json.h>
#include <unordered_map>

GuiSystemManager* g_rigworkGuiSystemManager = nullptr;

struct GuiSystemManager::Platform {
  std::unordered_map<std::string, std::string> mapLanguage;
};

GuiSystemManager::GuiSystemManager(CommonGuiAdditions* pAdditions, bool bFollowWindowSize)
    : m_bFollowWindowSize(bFollowWindowSize), m_pAdditions(pAdditions) {
  if (g_rigworkGuiSystemManager != nullptr) RW_ASSERT_TEXT("g_rigworkGuiSystemManager == nullptr");
  g_rigworkGuiSystemManager = this;
}

GuiSystemManager::~GuiSystemManager() {
  shutdown();
  if (g_rigworkGuiSystemManager == this) g_rigworkGuiSystemManager = nullptr;
}

void GuiSystemManager::loadResolutionList(const std::string& sDataPath) {
  Json::Value root;
  m_vecResolutions.clear();
  if (!loadJsonFile(sDataPath, root)) return;
  const Json::Value& list = root.isObject() ? root["resolutions"] : root;
  if (!list.isArray()) {
    RW_LOG_ERROR("'", sDataPath, "' holds no list of resolutions");
    return;
  }
  for (const Json::Value& entry : list) {
    if (!entry.isObject() || !entry["width"].isUInt() || !entry["height"].isUInt()) continue;
    const uint32_t uWidth = entry["width"].asUInt(), uHeight = entry["height"].asUInt();
    if (uWidth != 0 && uHeight != 0) m_vecResolutions.push_back({uWidth, uHeight});
  }
}

GuiSystemManager::Resolution GuiSystemManager::getGuiResolution(uint32_t uWidth, uint32_t uHeight) const {
  if (!m_bFollowWindowSize) return Resolution{};
  if (m_bFixedReferenceHeight && uHeight != 0) return Resolution{uint32_t(uint64_t(uWidth) * 1080 / uHeight), 1080};
  if (m_vecResolutions.empty()) return Resolution{uWidth, uHeight};
  const Resolution* pBest = nullptr;
  const Resolution* pSmallest = &m_vecResolutions.front();
  for (const Resolution& resolution : m_vecResolutions) {
    if (uint64_t(resolution.uWidth) * resolution.uHeight < uint64_t(pSmallest->uWidth) * pSmallest->uHeight)
      pSmallest = &resolution;
    if (resolution.uWidth <= uWidth && resolution.uHeight <= uHeight &&
        (pBest == nullptr || uint64_t(resolution.uWidth) * resolution.uHeight > uint64_t(pBest->uWidth) * pBest->uHeight))
      pBest = &resolution;
  }
  return pBest != nullptr ? *pBest : *pSmallest;
}

bool GuiSystemManager::createPlatform(uint32_t uViewWidth, uint32_t uViewHeight) {
  m_uViewWidth = uViewWidth;
  m_uViewHeight = uViewHeight;
  // The toolkit draws through a render manager over the graphics device; until that device is
  // part of the build the GUI cannot be created.
  RW_LOG_ERROR("The GUI render manager needs the graphics device, which this build does not have");
  return false;
}

void GuiSystemManager::shutdown() { m_pPlatform.reset(); }

void GuiSystemManager::setViewSize(uint32_t uWidth, uint32_t uHeight) {
  m_uViewWidth = uWidth;
  m_uViewHeight = uHeight;
}

void GuiSystemManager::setLanguage(const std::string& sLanguage) {
  m_sLanguage = sLanguage;
  loadLanguageTables(sLanguage);
}

void GuiSystemManager::loadLanguageTables(const std::string& sLanguage) {
  if (!m_pPlatform) return;
  m_pPlatform->mapLanguage.clear();
  Json::Value root;
  if (!loadJsonFile("$GAME_DATA/Gui/Language/" + sLanguage + "/InterfaceTags.json", root) || !root.isObject()) return;
  for (const std::string& sKey : root.getMemberNames())
    if (root[sKey].isString()) m_pPlatform->mapLanguage[sKey] = root[sKey].asString();
}

std::string GuiSystemManager::localise(const std::string& sText) const {
  if (!m_pPlatform || sText.size() < 4 || sText.compare(0, 2, "#{") != 0 || sText.back() != '}') return sText;
  const auto it = m_pPlatform->mapLanguage.find(sText.substr(2, sText.size() - 3));
  return it == m_pPlatform->mapLanguage.end() ? sText : it->second;
}

void GuiSystemManager::render() {}
void GuiSystemManager::frameUpdate(float /*fDt*/) {}

std::vector<MyGUI::Widget*> GuiSystemManager::loadLayout(const std::string& sFileName) {
  if (!m_pPlatform || MyGUI::LayoutManager::getInstancePtr() == nullptr) return {};
  MyGUI::VectorWidgetPtr vecWidgets = MyGUI::LayoutManager::getInstance().loadLayout(sFileName);
  return std::vector<MyGUI::Widget*>(vecWidgets.begin(), vecWidgets.end());
}

void GuiSystemManager::destroyWidgets(std::vector<MyGUI::Widget*>& vecWidgets) {
  if (m_pPlatform && MyGUI::Gui::getInstancePtr() != nullptr)
    for (MyGUI::Widget* pWidget : vecWidgets) MyGUI::Gui::getInstance().destroyWidget(pWidget);
  vecWidgets.clear();
}

void GuiSystemManager::resetInputFocus() {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  if (pInput == nullptr) return;
  pInput->resetMouseCaptureWidget();
  pInput->resetKeyFocusWidget();
  for (int iKey = 1; iKey <= 236; ++iKey) pInput->injectKeyRelease(MyGUI::KeyCode::Enum(iKey));
}

void GuiSystemManager::setCursorVisible(bool bVisible) {
  m_bCursorVisible = bVisible;
  if (m_pPlatform && MyGUI::PointerManager::getInstancePtr() != nullptr)
    MyGUI::PointerManager::getInstance().setVisible(bVisible);
}

bool GuiSystemManager::injectKeyPress(int32_t iKeyCode, uint32_t uCharacter) {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->injectKeyPress(MyGUI::KeyCode::Enum(iKeyCode), uCharacter);
}

bool GuiSystemManager::injectKeyRelease(int32_t iKeyCode) {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->injectKeyRelease(MyGUI::KeyCode::Enum(iKeyCode));
}

bool GuiSystemManager::injectMousePress(int32_t iX, int32_t iY, int32_t iButton) {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->injectMousePress(iX, iY, MyGUI::MouseButton::Enum(iButton));
}

bool GuiSystemManager::injectMouseRelease(int32_t iX, int32_t iY, int32_t iButton) {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->injectMouseRelease(iX, iY, MyGUI::MouseButton::Enum(iButton));
}

bool GuiSystemManager::injectMouseMove(int32_t iX, int32_t iY, int32_t iZ) {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->injectMouseMove(iX, iY, iZ);
}

void GuiSystemManager::applyPendingKeyFocus() {
  if (m_pPendingKeyFocus == nullptr) return;
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  if (pInput != nullptr) {
    if (m_bPendingKeyFocusRelease) {
      if (pInput->getKeyFocusWidget() == m_pPendingKeyFocus) pInput->resetKeyFocusWidget();
    } else {
      pInput->setKeyFocusWidget(m_pPendingKeyFocus);
    }
  }
  m_pPendingKeyFocus = nullptr;
  m_bPendingKeyFocusRelease = false;
}
