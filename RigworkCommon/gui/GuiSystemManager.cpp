#include "gui/GuiSystemManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include "core/io/PathGlobals.h"
#include "gui/GuiDataManager.h"
#if RIGWORK_GUI_HAS_DEVICE
#include "gui/render/GuiRenderManager.h"
#endif

#include <MyGUI.h>
#include <MyGUI_FileLogListener.h>
#include <MyGUI_LevelLogFilter.h>
#include <MyGUI_LogSource.h>
#include <json/json.h>
#include <unordered_map>

GuiSystemManager* g_rigworkGuiSystemManager = nullptr;

namespace {
// The system's DejaVu fonts (fonts-dejavu-core) for the GUI's TrueType font.
constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/dejavu";
} // namespace

// The toolkit and its managers, created and destroyed together, in this order.
struct GuiSystemManager::Platform {
  std::unique_ptr<MyGUI::LogManager> pLogManager;
  std::unique_ptr<MyGUI::FileLogListener> pLogListener;
  std::unique_ptr<MyGUI::LevelLogFilter> pLogFilter;
  std::unique_ptr<MyGUI::LogSource> pLogSource;
  std::unique_ptr<GuiDataManager> pDataManager;
#if RIGWORK_GUI_HAS_DEVICE
  std::unique_ptr<GuiRenderManager> pRenderManager;
#endif
  std::unique_ptr<MyGUI::Gui> pGui;
  uint32_t uDrawCount = 0;

  ~Platform() {
    if (pGui) {
      pGui->shutdown();
      pGui.reset();
    }
#if RIGWORK_GUI_HAS_DEVICE
    if (pRenderManager) pRenderManager->shutdown();
    pRenderManager.reset();
#endif
    pDataManager.reset();
    pLogManager.reset();
    pLogSource.reset();
    pLogFilter.reset();
    if (pLogListener) pLogListener->close();
    pLogListener.reset();
  }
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
  if (m_bFixedReferenceHeight && uHeight != 0)
    return Resolution{uint32_t(uint64_t(uWidth) * 1080 / uHeight), 1080};
  if (m_vecResolutions.empty()) return Resolution{uWidth, uHeight};
  const Resolution* pBest = nullptr;
  const Resolution* pSmallest = &m_vecResolutions.front();
  for (const Resolution& resolution : m_vecResolutions) {
    if (uint64_t(resolution.uWidth) * resolution.uHeight < uint64_t(pSmallest->uWidth) * pSmallest->uHeight)
      pSmallest = &resolution;
    if (resolution.uWidth <= uWidth && resolution.uHeight <= uHeight &&
        (pBest == nullptr ||
         uint64_t(resolution.uWidth) * resolution.uHeight > uint64_t(pBest->uWidth) * pBest->uHeight))
      pBest = &resolution;
  }
  return pBest != nullptr ? *pBest : *pSmallest;
}

bool GuiSystemManager::createPlatform(uint32_t uViewWidth, uint32_t uViewHeight) {
  m_uViewWidth = uViewWidth;
  m_uViewHeight = uViewHeight;
  shutdown();
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pDevice == nullptr) {
    RW_LOG_ERROR("The GUI needs a graphics device");
    return false;
  }
  auto pPlatform = std::make_unique<Platform>();
  pPlatform->pLogManager = std::make_unique<MyGUI::LogManager>();
  if (!g_sGuiLogFilePath.empty()) {
    pPlatform->pLogListener = std::make_unique<MyGUI::FileLogListener>();
    pPlatform->pLogListener->setFileName(g_sGuiLogFilePath);
    pPlatform->pLogFilter = std::make_unique<MyGUI::LevelLogFilter>();
    pPlatform->pLogFilter->setLoggingLevel(MyGUI::LogLevel::Info);
    pPlatform->pLogSource = std::make_unique<MyGUI::LogSource>();
    pPlatform->pLogSource->setLogFilter(pPlatform->pLogFilter.get());
    pPlatform->pLogSource->addLogListener(pPlatform->pLogListener.get());
    pPlatform->pLogSource->open();
    pPlatform->pLogManager->addLogSource(pPlatform->pLogSource.get());
  }
  std::vector<std::string> vecFolders;
  for (const char* szFolder : {"$GAME_DATA/Gui", "$GAME_DATA/Gui/Layouts", "$GAME_DATA/Gui/Layouts/Chat",
                               "$GAME_DATA/Gui/Skins", "$GAME_DATA/Gui/Fonts", "$GAME_DATA/Textures"})
    vecFolders.push_back(DirectoryManager::resolvePath(szFolder));
  vecFolders.push_back(kSystemFontFolder);
  pPlatform->pDataManager = std::make_unique<GuiDataManager>(std::move(vecFolders));
  if (!pPlatform->pDataManager->isDataExist("Core.xml")) {
    RW_LOG_ERROR("Failed to find the GUI core file '$GAME_DATA/Gui/Core.xml'");
    return false;
  }
  pPlatform->pRenderManager = std::make_unique<GuiRenderManager>(*m_pDevice, m_pTextureSource);
  if (!pPlatform->pRenderManager->initialise()) return false;
  pPlatform->pRenderManager->setViewSize(int(uViewWidth), int(uViewHeight));
  pPlatform->pGui = std::make_unique<MyGUI::Gui>();
  try {
    pPlatform->pGui->initialise("Core.xml");
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Failed to create the GUI: ", e.what());
    return false;
  }
  if (MyGUI::FontManager::getInstance().getByName("Default") == nullptr) {
    RW_LOG_ERROR("The GUI's core file names no usable font 'Default'");
    return false;
  }
  m_pPlatform = std::move(pPlatform);
  MyGUI::PointerManager::getInstance().setVisible(m_bCursorVisible);
  return true;
#else
  RW_LOG_ERROR("The GUI needs a graphics device, which this build does not have");
  return false;
#endif
}

void GuiSystemManager::shutdown() { m_pPlatform.reset(); }

uint32_t GuiSystemManager::getDrawCount() const {
#if RIGWORK_GUI_HAS_DEVICE
  return m_pPlatform && m_pPlatform->pRenderManager ? m_pPlatform->pRenderManager->getDrawCount() : 0;
#else
  return 0;
#endif
}

void GuiSystemManager::setViewSize(uint32_t uWidth, uint32_t uHeight) {
  m_uViewWidth = uWidth;
  m_uViewHeight = uHeight;
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pPlatform && m_pPlatform->pRenderManager)
    m_pPlatform->pRenderManager->setViewSize(int(uWidth), int(uHeight));
#endif
}

void GuiSystemManager::setLanguage(const std::string& sLanguage) {
  m_sLanguage = sLanguage;
  loadLanguageTables(sLanguage);
}

void GuiSystemManager::loadLanguageTables(const std::string& sLanguage) {
  m_mapLanguage.clear();
  MyGUI::LanguageManager* pLanguages = m_pPlatform ? MyGUI::LanguageManager::getInstancePtr() : nullptr;
  if (pLanguages != nullptr) pLanguages->clearUserTags();
  Json::Value root;
  if (!loadJsonFile("$GAME_DATA/Gui/Language/" + sLanguage + "/InterfaceTags.json", root) || !root.isObject())
    return;
  for (const std::string& sKey : root.getMemberNames()) {
    if (!root[sKey].isString()) continue;
    m_mapLanguage[sKey] = root[sKey].asString();
    if (pLanguages != nullptr) pLanguages->addUserTag(sKey, root[sKey].asString());
  }
}

bool GuiSystemManager::findTag(const std::string& sKey, std::string& sText) const {
  const auto it = m_mapLanguage.find(sKey);
  if (it == m_mapLanguage.end()) return false;
  sText = it->second;
  return true;
}

std::string GuiSystemManager::localise(const std::string& sText) const {
  std::string sOut;
  sOut.reserve(sText.size());
  size_t uAt = 0;
  while (uAt < sText.size()) {
    const size_t uTag = sText.find("#{", uAt);
    const size_t uEnd = uTag == std::string::npos ? std::string::npos : sText.find('}', uTag + 2);
    if (uEnd == std::string::npos) {
      sOut.append(sText, uAt, std::string::npos);
      break;
    }
    sOut.append(sText, uAt, uTag - uAt);
    std::string sValue;
    if (findTag(sText.substr(uTag + 2, uEnd - uTag - 2), sValue)) {
      sOut += sValue;
    } else {
      sOut += '#';
      sOut.append(sText, uTag, uEnd + 1 - uTag);
    }
    uAt = uEnd + 1;
  }
  return sOut;
}

std::string GuiSystemManager::localiseKey(const std::string& sKeyOrText) const {
  std::string sValue;
  if (sKeyOrText.find("#{") == std::string::npos && findTag(sKeyOrText, sValue)) return sValue;
  return localise(sKeyOrText);
}

void GuiSystemManager::render() {
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pPlatform && m_pPlatform->pRenderManager) {
    m_pPlatform->pRenderManager->drawOneFrame(m_fPendingFrameTime);
    m_fPendingFrameTime = 0.0f;
  }
#endif
}

void GuiSystemManager::frameUpdate(float fDt) { m_fPendingFrameTime += fDt; }

std::vector<MyGUI::Widget*> GuiSystemManager::loadLayout(const std::string& sFileName) {
  if (!m_pPlatform || MyGUI::LayoutManager::getInstancePtr() == nullptr) return {};
  MyGUI::VectorWidgetPtr vecWidgets = MyGUI::LayoutManager::getInstance().loadLayout(sFileName);
  return std::vector<MyGUI::Widget*>(vecWidgets.begin(), vecWidgets.end());
}

std::vector<MyGUI::Widget*> GuiSystemManager::loadLayout(const std::string& sFileName,
                                                         MyGUI::Widget* pParent) {
  if (!m_pPlatform || MyGUI::LayoutManager::getInstancePtr() == nullptr) return {};
  MyGUI::VectorWidgetPtr vecWidgets = MyGUI::LayoutManager::getInstance().loadLayout(sFileName, "", pParent);
  return std::vector<MyGUI::Widget*>(vecWidgets.begin(), vecWidgets.end());
}

void GuiSystemManager::destroyWidgets(std::vector<MyGUI::Widget*>& vecWidgets) {
  if (m_pPlatform && MyGUI::Gui::getInstancePtr() != nullptr)
    for (MyGUI::Widget* pWidget : vecWidgets)
      MyGUI::Gui::getInstance().destroyWidget(pWidget);
  vecWidgets.clear();
}

void GuiSystemManager::resetInputFocus() {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  if (pInput == nullptr) return;
  pInput->resetMouseCaptureWidget();
  pInput->resetKeyFocusWidget();
  for (int iKey = 1; iKey <= 236; ++iKey)
    pInput->injectKeyRelease(MyGUI::KeyCode::Enum(iKey));
}

bool GuiSystemManager::hasMouseFocus() const {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->getMouseFocusWidget() != nullptr;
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
