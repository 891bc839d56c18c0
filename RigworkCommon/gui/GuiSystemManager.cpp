/*
 * Runs a MyGUI toolkit on top of the program's own renderer and file lookup, and keeps layout
 * resolution, language tags, mouse cursors and input injection beside it. createPlatform builds
 * the toolkit, loads its resources through one name lookup and falls back to built-in resources
 * when a file is missing; shutdown undoes this, and a new platform replaces the old. Methods that
 * touch the toolkit test m_pPlatform first, so they do nothing or return an empty result without
 * one. Language tags and cursors are held outside the platform and outlive it. Fonts and toolkit
 * tags are set up by setLanguage, which needs the platform to exist by then.
 */
#include "gui/GuiSystemManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include "core/io/PathGlobals.h"
#include "gui/GuiDataManager.h"
#include "gui/GuiHelpersCommon.h"
#if RIGWORK_GUI_HAS_DEVICE
#include "gui/render/GuiRenderManager.h"
#endif

#include <MyGUI.h>
#include <MyGUI_DataMemoryStream.h>
#include <MyGUI_FileLogListener.h>
#include <MyGUI_LevelLogFilter.h>
#include <MyGUI_LogSource.h>
#include <MyGUI_ResourceTrueTypeFont.h>
#include <json/json.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Set by the constructor and cleared by the destructor, and there only if it still names the
// instance being destroyed.
GuiSystemManager* g_rigworkGuiSystemManager = nullptr;

namespace fs = std::filesystem;

namespace {

// The system's DejaVu fonts (fonts-dejavu-core) back the font of last resort.
constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/dejavu";
// Serves both as the texture's name in the render manager and as the texture attribute of the
// built-in skins, so the two always match.
constexpr const char* kBuiltInWhite = "RigworkBuiltInWhite";

// uKind is the index into m_arrCursors, not the position in the table: the hand comes second but
// is stored in slot 2. Each kind must stay below the size of that array.
struct CursorFile {
  uint8_t uKind;
  const char* szFile;
};
// Loaded in this order.
constexpr CursorFile kCursorFiles[] = {
    {0, "gui_cursor_point.png"},    {2, "gui_cursor_hand.png"},      {1, "gui_cursor_grab.png"},
    {3, "gui_cursor_eraser.png"},   {4, "gui_cursor_rotate.png"},    {5, "gui_cursor_pippete.png"},
    {6, "gui_cursor_brush.png"},    {7, "gui_cursor_resize01.png"},  {8, "gui_cursor_resize02.png"},
    {9, "gui_cursor_resize03.png"}, {10, "gui_cursor_resize04.png"},
};

// The layers every window relies on, bottom to top.
constexpr const char* kBuiltInLayers[] = {"Back",   "Main",    "MainMenu",   "Overlapped",
                                          "Middle", "Popup",   "FadeMiddle", "BlackFade",
                                          "Info",   "ToolTip", "Pointer"};

// Changes separators only and leaves all other bytes as they are, so "Gui\a.png" becomes
// "Gui/a.png". Paths are passed through here so that they can be compared and cut as plain
// strings.
std::string utf8Path(const std::string& sPath) {
  std::string s = sPath;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// The window's input method is on only while an edit box holds the key focus.
void onGuiKeyFocusChanged(MyGUI::Widget* pFocus) {
  // The input manager may not exist yet or any more while the toolkit still reports focus changes.
  // A null widget means that nothing holds the focus, which counts as "no edit box".
  if (g_rigworkInputManager != nullptr)
    g_rigworkInputManager->onKeyFocusChanged(pFocus != nullptr && pFocus->isType<MyGUI::EditBox>());
}

// Compares whole path components, so "a..b/c.png" passes, while "a/../b.png" is refused even
// though it would end up inside the same folder.
bool stepsOutside(const std::string& sName) {
  for (const fs::path& part : fs::u8path(sName))
    if (part == "..") return true;
  return false;
}

} // namespace

// The toolkit and its managers, created and destroyed together, in this order.
// Forgets a widget the toolkit destroys while the pending key focus request or the editor focus
// names it, so that neither is applied to freed memory.
struct GuiSystemManager::FocusUnlinker : MyGUI::IUnlinkWidget {
  // Keeps a plain pointer to the manager, which owns this object through m_pFocusUnlinker and
  // therefore outlives it.
  explicit FocusUnlinker(GuiSystemManager& gui) : m_pGui(&gui) {}
  // MyGUI calls this for each widget about to be destroyed, once the object is registered with the
  // WidgetManager. Only the address is compared; the widget itself is not used.
  void _unlinkWidget(MyGUI::Widget* pWidget) override {
    if (m_pGui->m_pPendingKeyFocus == pWidget) {
      m_pGui->m_pPendingKeyFocus = nullptr;
      // The flag describes the pending widget, so the two are always cleared together; a flag left
      // over would turn the next focus request into a release.
      m_pGui->m_bPendingKeyFocusRelease = false;
    }
    if (m_pGui->m_pEditorFocusWidget == pWidget) m_pGui->m_pEditorFocusWidget = nullptr;
  }
  GuiSystemManager* m_pGui;
};

// Owns what the toolkit only points to. A platform that was built halfway is destroyed the same
// way as a complete one, so members may still be null when the destructor runs.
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

  // The order is written out because the default reverse member order would destroy the log
  // manager after the log source it points to. Keep this sequence in step when a member is added.
  ~Platform() {
    // The Gui goes first: its shutdown destroys widgets and resources, which still need the
    // renderer, the data manager and the log.
    if (pGui) {
      pGui->shutdown();
      pGui.reset();
    }
#if RIGWORK_GUI_HAS_DEVICE
    if (pRenderManager) pRenderManager->shutdown();
    pRenderManager.reset();
#endif
    // The log comes after this, so that the toolkit and the renderer can still write messages
    // while they close.
    pDataManager.reset();
    // Each log object holds a raw pointer to the next one: the manager to the source, the source
    // to the filter and the listener. Users are destroyed before what they use, and the file is
    // closed last.
    pLogManager.reset();
    pLogSource.reset();
    pLogFilter.reset();
    if (pLogListener) pLogListener->close();
    pLogListener.reset();
  }
};

// Only stores its settings; no toolkit exists until createPlatform succeeds. With bScaleWithWindow
// false, getGuiResolution works as if the window were 1920 by 1080. pAdditions may be null, but
// otherwise has to outlive this object, since shutdown calls it.
GuiSystemManager::GuiSystemManager(GuiAdditionsInterface* pAdditions, bool bScaleWithWindow)
    : m_bFollowWindowSize(bScaleWithWindow), m_pAdditions(pAdditions) {
  if (g_rigworkGuiSystemManager != nullptr) RW_ASSERT_TEXT("g_rigworkGuiSystemManager == nullptr");
  g_rigworkGuiSystemManager = this;
}

// The global pointer stays valid during shutdown, so code run by the additions' shutdown hook can
// still reach the manager through it.
GuiSystemManager::~GuiSystemManager() {
  shutdown();
  releaseCursors();
  if (g_rigworkGuiSystemManager == this) g_rigworkGuiSystemManager = nullptr;
}

// ---- resolution -------------------------------------------------------------------------------

void GuiSystemManager::loadResolutionList(const std::string& sPath) {
  // Both lists are emptied before reading, so a file that cannot be read leaves no entries of an
  // earlier one behind. getGuiResolution then uses the computed width itself.
  m_mapResolutionFolders.clear();
  m_vecResolutionResources.clear();
  Json::Value root;
  if (loadJsonFile(sPath, root) && root.isObject() && root.isMember("resolutionList")) {
    const Json::Value& list = root["resolutionList"];
    if (list.isArray() || list.isObject()) {
      for (const Json::Value& entry : list) {
        if (!entry.isObject()) continue;
        // An entry without a numeric "w" counts as 1280 wide. If two entries have the same width,
        // the later one replaces the folder of the first.
        const int32_t iWidth =
            entry.isMember("w") && entry["w"].isNumeric() ? jsonAsIntClamped(entry["w"]) : 1280;
        if (iWidth <= 0) continue; // no area can be laid out at a width of 0
        // A missing folder is stored as an empty string, not skipped: the width stays selectable,
        // and createPlatform then loads the resource names without a folder prefix.
        const Json::Value& folder = entry["folder"];
        m_mapResolutionFolders[iWidth] = folder.isString() ? folder.asString() : std::string();
      }
    }
    // Reached only when "resolutionList" is present; a file with "resources" alone contributes
    // nothing.
    if (root["resources"].isArray())
      for (const Json::Value& name : root["resources"])
        if (name.isString()) m_vecResolutionResources.push_back(name.asString());
  }
  if (m_mapResolutionFolders.empty()) RW_ASSERT_TEXT("!m_mResolutionData.empty()");
}

// Picks the size of the area layouts are made for, not the size of the view. In the normal case it
// shrinks the window to 16:9 and then snaps the width down to a listed one.
GuiSystemManager::Resolution GuiSystemManager::getGuiResolution(uint32_t uWidth, uint32_t uHeight) const {
  if (!m_bFollowWindowSize) {
    uWidth = 1920;
    uHeight = 1080;
  }
  // The height is pinned to 1080 and the width follows the window's shape: 1280x1024 gives 1280 *
  // 1080 / 1024 = 1350. The product is taken in 64 bits so that it cannot overflow before the
  // division. The height test prevents a division by zero.
  if (m_bFixedReferenceHeight && uHeight != 0)
    return Resolution{uint32_t(uint64_t(uWidth) * 1080 / uHeight), 1080};
  if (uWidth == 0 || uHeight == 0) return m_layoutResolution; // a minimised window keeps its area
  const double dRatio = double(uWidth) / double(uHeight);
  constexpr double k169 = 1.7777777777777777;
  double dWidth = double(uWidth);
  // A window wider than 16:9 is limited by its height: 2560x1080 gives 1080 * 1.777... = 1920. A
  // narrower one is limited by its width: 1280x1024 gives a height of 720 and from that a width of
  // 1280 again.
  if (dRatio > k169)
    dWidth = double(std::lround(double(uHeight) * k169));
  else if (dRatio < k169)
    dWidth = double(std::lround(double(std::lround(double(uWidth) * 0.5625)) * k169));
  // Without a resolution list the fitted width is used directly.
  int32_t iKey = int32_t(dWidth);
  if (!m_mapResolutionFolders.empty()) {
    // Starts at the first entry so that a window smaller than every listed width still gets one.
    // The loop then keeps the last entry that fits and relies on ascending widths: with 1280 and
    // 1920 listed, a fitted width of 1600 picks 1280, and so does 1024.
    iKey = m_mapResolutionFolders.begin()->first;
    for (const auto& [iEntry, sFolder] : m_mapResolutionFolders)
      if (double(iEntry) <= dWidth) iKey = iEntry;
  }
  // The height is 9/16 of the width, rounded to nearest: 1280 gives 720, and 1366 gives 768.375,
  // hence 768.
  return Resolution{uint32_t(iKey), uint32_t(double(iKey) * 0.5625 + 0.5)};
}

// ---- files ----------------------------------------------------------------------------------

bool GuiSystemManager::scanDirectory(const std::string& sFolder, bool bRecursive,
                                     const std::string& sRootFolder) {
  // Fills m_mapFileIndex, which resolveGuiFilePath searches. The result tells only whether the
  // folder itself could be examined; failures of single entries or subfolders are logged, or end
  // the listing early, without changing it. A folder that does not exist returns false without an
  // error message.
  RW_LOG(UTILS::LogFlag::Default, "Scanning directory: '", sFolder, "'");
  // The error_code overloads are used throughout, so an unreadable folder does not throw out of
  // the scan.
  std::error_code error;
  const fs::path folder = fs::u8path(sFolder);
  const bool bExists = fs::exists(folder, error);
  if (error) {
    RW_LOG_ERROR("Could not find '", sFolder, "': ", error.message());
    return false;
  }
  if (!bExists) return false;
  const bool bFolder = fs::is_directory(folder, error);
  if (error) {
    RW_LOG_ERROR("Failed is_directory check '", sFolder, "': ", error.message());
    return false;
  }
  if (!bFolder) {
    RW_LOG_ERROR("Could not scan '", sFolder, "': Not a directory!");
    return false;
  }
  // Advancing with increment(error) instead of ++ keeps a failure midway from throwing; the loop
  // then ends with what has been indexed so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string sPath = utf8Path(it->path().string());
    // Kept apart from the loop's own error, so one entry that cannot be examined is passed over
    // and the rest are still indexed.
    std::error_code entryError;
    if (it->is_regular_file(entryError)) {
      const std::string sKey = DirectoryManager::replacePathWithKey(sPath, true);
      // An empty key means there is no '$' form to store for this file, so it stays out of the
      // index.
      if (sKey.empty()) continue;
      // emplace does not overwrite, so of several files with the same bare name the one scanned
      // first wins. The order in which folders are scanned is therefore part of the lookup's
      // behaviour.
      m_mapFileIndex.emplace(it->path().filename().string(), sKey);
      // Also indexes the file by its path below the root: with root "$GAME_DATA/Gui/1920" the key
      // "$GAME_DATA/Gui/1920/sub/a.png" loses 20 characters and becomes "sub/a.png". This needs a
      // root in key form, without a trailing slash, that the key starts with.
      if (!sRootFolder.empty() && sRootFolder.size() + 1 < sKey.size())
        m_mapFileIndex.emplace(sKey.substr(sRootFolder.size() + 1), sKey);
    } else if (entryError) {
      RW_LOG_ERROR("Failed is_regular_file check '", sPath, "': ", entryError.message());
    } else if (bRecursive && it->is_directory(entryError)) {
      // The root is passed on unchanged, so names in deeper folders are still relative to the top
      // folder of the scan.
      scanDirectory(sPath, true, sRootFolder);
    }
  }
  return true;
}

// Tries a '$' path, then the index, then the plain path, and reports success only through bFound.
// On failure the name comes back unchanged, so callers must test bFound and not the returned
// string.
std::string GuiSystemManager::resolveGuiFilePath(const std::string& sName, bool& bFound) const {
  bFound = false;
  // Names reach this from layout and resource files too; a ".." component is refused before any
  // lookup takes place.
  if (sName.empty() || stepsOutside(sName)) return sName;
  std::error_code error;
  if (sName[0] == '$') {
    const std::string sResolved = utf8Path(DirectoryManager::resolvePath(sName));
    // A '$' still in front means the key was not translated, so testing the disk for such a path
    // would be pointless. A '$' name never falls through to the index below.
    if (!sResolved.empty() && sResolved[0] == '$') {
      RW_LOG_ERROR("Failed to translate gui file path: ", sName);
      return sName;
    }
    if (fs::exists(fs::u8path(sResolved), error)) {
      bFound = true;
      return sResolved;
    }
    RW_LOG_ERROR("Could not find gui file: ", sName);
    return sName;
  }
  // The index is trusted without looking at the disk again; a file removed after the scan is still
  // reported as found and fails when it is opened.
  const auto it = m_mapFileIndex.find(sName);
  if (it != m_mapFileIndex.end()) {
    bFound = true;
    return utf8Path(DirectoryManager::resolvePath(it->second));
  }
  // A relative name that is not indexed is looked up from the working directory. No message is
  // logged here, as the callers report the failure.
  bFound = fs::exists(fs::u8path(sName), error);
  return sName;
}

// ---- platform -------------------------------------------------------------------------------

bool GuiSystemManager::loadResourceFile(const std::string& sFile) {
  // Parses the file once here, before the toolkit sees it, so that a missing or malformed file
  // becomes a logged refusal and a false result. createPlatform uses that result to decide on the
  // built-in resources.
  bool bFound = false;
  const std::string sPath = resolveGuiFilePath(sFile, bFound);
  MyGUI::xml::Document document;
  if (!bFound || !document.open(sPath) || document.getRoot() == nullptr) {
    RW_LOG_ERROR("The GUI file '", sFile, "' cannot be read and is refused",
                 bFound ? ": " + document.getLastError() : std::string(": not found"));
    return false;
  }
  // A list names further files; each is checked and loaded on its own.
  if (document.getRoot()->findAttribute("type") == "List") {
    bool bAll = true;
    MyGUI::xml::ElementEnumerator items = document.getRoot()->getElementEnumerator();
    // The call stands to the left of &&, so the remaining files are loaded even after one has
    // failed; the other way round, the first failure would skip them.
    while (items.next("List"))
      bAll = loadResourceFile(items->findAttribute("file")) && bAll;
    return bAll;
  }
  // Passes the name, not the resolved path, because the toolkit asks the data manager, whose
  // lookup is resolveGuiFilePath as well. The result true means that the file was readable, not
  // that every resource in it was accepted.
  MyGUI::ResourceManager::getInstance().load(sFile);
  RW_LOG(UTILS::LogFlag::Default, "Loaded: ", sFile);
  return true;
}

// Runs after the resource files, and leaves alone whatever they already defined by checking each
// name first. It may therefore be used when only some of the files failed.
void GuiSystemManager::loadBuiltInResources() {
#if RIGWORK_GUI_HAS_DEVICE
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  if (render.getTexture(kBuiltInWhite) == nullptr) {
    MyGUI::ITexture* pTexture = render.createTexture(kBuiltInWhite);
    pTexture->createManual(4, 4, MyGUI::TextureUsage::Static | MyGUI::TextureUsage::Write,
                           MyGUI::PixelFormat::R8G8B8A8);
    // Filling 4 by 4 texels of 4 bytes, 64 in all, with 0xFF makes every texel opaque white. lock
    // can return null, in which case nothing is written and there is nothing to unlock.
    if (void* pTexels = pTexture->lock(MyGUI::TextureUsage::Write)) {
      std::memset(pTexels, 0xFF, 4 * 4 * 4);
      pTexture->unlock();
    }
  }
#endif
  // One stream builds two documents in turn, since layers and skins need a different type in the
  // root element.
  std::ostringstream xml;
  xml << R"(<?xml version="1.0" encoding="UTF-8"?><MyGUI type="Layer" version="1.2">)";
  for (const char* szLayer : kBuiltInLayers)
    if (!MyGUI::LayerManager::getInstance().isExist(szLayer))
      xml << "<Layer name=\"" << szLayer << "\" type=\"OverlappedLayer\"><Property key=\"Pick\" value=\""
          << (std::string(szLayer) == "Pointer" ? "false" : "true") << "\"/></Layer>";
  xml << "</MyGUI>";
  const std::string sLayers = xml.str();
  // The stream is emptied after the first text has been copied out; otherwise the second document
  // would begin with the layers.
  xml.str({});
  xml << R"(<?xml version="1.0" encoding="UTF-8"?><MyGUI type="Resource" version="1.1">)";
  // Skins are 4 by 4 units in size. bTexture is set just for those that draw a filled area; a skin
  // with text alone or with no content needs no texture.
  auto skin = [&](const char* szName, const std::string& sBody, bool bTexture) {
    if (MyGUI::ResourceManager::getInstance().isExist(szName)) return;
    xml << "<Resource type=\"ResourceSkin\" name=\"" << szName << "\" size=\"4 4\""
        << (bTexture ? std::string(" texture=\"") + kBuiltInWhite + "\"" : std::string()) << ">" << sBody
        << "</Resource>";
  };
  // The state takes a single texel of the white texture and stretches it over the widget, giving a
  // plain area.
  const std::string sPanel =
      R"(<BasisSkin type="MainSkin" offset="0 0 4 4" align="Stretch"><State name="normal" offset="0 0 1 1"/></BasisSkin>)";
  // Text is white here but black in PlainButton, which has a white area behind it.
  const std::string sText =
      R"(<Property key="FontName" value="Default"/><Property key="TextAlign" value="Left VCenter"/><BasisSkin type="SimpleText" offset="0 0 4 4" align="Stretch"><State name="normal" colour="1 1 1"/></BasisSkin>)";
  // Has no sub-skins, so it draws nothing itself and serves as a bare container.
  skin("PanelEmpty", "", false);
  skin("WhiteSkin", sPanel, true);
  skin("TextBox", sText, false);
  skin(
      "PlainButton",
      R"(<Property key="FontName" value="Default"/><Property key="TextAlign" value="Center"/><BasisSkin type="MainSkin" offset="0 0 4 4" align="Stretch"><State name="normal" offset="0 0 1 1"/></BasisSkin><BasisSkin type="SimpleText" offset="0 0 4 4" align="Stretch"><State name="normal" colour="0 0 0"/></BasisSkin>)",
      true);
  xml << "</MyGUI>";
  const std::string sSkins = xml.str();
  for (const std::string* pText : {&sLayers, &sSkins}) {
    MyGUI::xml::Document document;
    std::istringstream stream(*pText);
    if (document.open(stream) && document.getRoot() != nullptr)
      MyGUI::ResourceManager::getInstance().loadFromXmlNode(document.getRoot(), "", MyGUI::Version(1, 1));
  }
  RW_LOG_WARNING("The built-in GUI layers and skins stand in for those that could not be read");
}

// Returns false only for failures up to the toolkit's own start, and m_pPlatform is then null.
// Missing resource files do not make it fail; they only bring in the built-in resources.
bool GuiSystemManager::createPlatform(uint32_t uViewWidth, uint32_t uViewHeight) {
  m_uViewWidth = uViewWidth;
  m_uViewHeight = uViewHeight;
  // The old toolkit has to be gone before a new one is made, because MyGUI's managers are
  // singletons. After a failed call there is thus no platform, not the previous one.
  shutdown();
  m_mapFileIndex.clear();
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pDevice == nullptr) {
    RW_LOG_ERROR("The GUI needs a graphics device");
    return false;
  }
  // Held locally until the toolkit is running, so each early return destroys what was built so far
  // and the null tests elsewhere keep working.
  auto pPlatform = std::make_unique<Platform>();
  // Comes before all other toolkit objects, because they write to the log as they start. Without a
  // log path it simply gets no source from here.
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
  RW_LOG(UTILS::LogFlag::Default, "Creating MyGUI DX11 platform");
  // The renderer and the data manager must both exist before the Gui is initialised, as the
  // toolkit's managers reach them through their singletons.
  pPlatform->pRenderManager = std::make_unique<GuiRenderManager>(*m_pDevice, m_pTextureSource);
  if (!pPlatform->pRenderManager->initialise()) return false;
  pPlatform->pRenderManager->setViewSize(int(uViewWidth), int(uViewHeight));
  pPlatform->pDataManager = std::make_unique<GuiDataManager>();
  // Capturing this is sound because the data manager belongs to the platform, which the manager
  // destroys in shutdown. It gives the toolkit the same name lookup that loadResourceFile and
  // loadLayout use for their own checks.
  pPlatform->pDataManager->setFileLookup(
      [this](const std::string& sName, bool& bFound) { return resolveGuiFilePath(sName, bFound); });

  RW_LOG(UTILS::LogFlag::Default, "Adding GUI resource locations:");
  if (m_pAdditions != nullptr) {
    std::vector<GuiAdditionsInterface::ResourceLocation> vecLocations;
    m_pAdditions->getResourceLocations(vecLocations);
    for (const GuiAdditionsInterface::ResourceLocation& location : vecLocations) {
      const std::string sFolder = utf8Path(DirectoryManager::resolvePath(location.sPath));
      pPlatform->pDataManager->addResourceLocation(sFolder, location.bRecursive);
      RW_LOG(UTILS::LogFlag::Default, "Added: ", location.sPath, location.bRecursive ? " (recursive)" : "");
      // Folders of the data roots are indexed; others (the system's fonts) are searched by name.
      if (!location.sPath.empty() && location.sPath[0] == '$')
        scanDirectory(sFolder, location.bRecursive, "");
    }
  }
  // Added to the data manager but not scanned, so the font files do not appear in m_mapFileIndex.
  pPlatform->pDataManager->addResourceLocation(kSystemFontFolder, false);

  RW_LOG(UTILS::LogFlag::Default, "Initializing GUI resources");
  pPlatform->pGui = std::make_unique<MyGUI::Gui>();
  try {
    pPlatform->pGui->initialise("");
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Failed to create the GUI: ", e.what());
    return false;
  }
  // Handed over before the callback and the loading below, since both may need methods that test
  // m_pPlatform.
  m_pPlatform = std::move(pPlatform);
  m_pFocusUnlinker = std::make_unique<FocusUnlinker>(*this);
  // Possible only now, because the WidgetManager is created by the Gui's initialisation. No widget
  // of this platform can be named by a pending focus request before that.
  MyGUI::WidgetManager::getInstance().registerUnlinker(m_pFocusUnlinker.get());
  if (m_pAdditions != nullptr) m_pAdditions->onGuiInitialised();

  bool bComplete = true;
  // Looks for the exact width, so m_layoutResolution should come from getGuiResolution, which
  // returns listed widths in its normal case. Without a match the resolution's resources are
  // skipped, and that alone does not count as incomplete.
  const auto folder = m_mapResolutionFolders.find(int32_t(m_layoutResolution.uWidth));
  if (folder != m_mapResolutionFolders.end()) {
    if (!folder->second.empty()) {
      const std::string sResolved = utf8Path(DirectoryManager::resolvePath(folder->second));
      m_pPlatform->pDataManager->addResourceLocation(sResolved, true);
      RW_LOG(UTILS::LogFlag::Default, "Added: ", sResolved, " (recursive)");
      // Scanned after the additions' folders, so a bare name already indexed there keeps its file.
      // Passing the folder as root also makes its files reachable by their path below it.
      scanDirectory(sResolved, true, folder->second);
    }
    for (const std::string& sName : m_vecResolutionResources)
      bComplete =
          loadResourceFile(folder->second.empty() ? sName : folder->second + "/" + sName) && bComplete;
  }
  if (m_pAdditions != nullptr) {
    RW_LOG(UTILS::LogFlag::Default, "Loading additional config files");
    std::vector<std::string> vecFiles;
    m_pAdditions->getConfigFiles(vecFiles);
    // Having no config files at all counts as incomplete, since no layers or skins would come from
    // them.
    if (vecFiles.empty()) bComplete = false;
    for (const std::string& sFile : vecFiles)
      bComplete = loadResourceFile(sFile) && bComplete;
    m_pAdditions->onConfigFilesLoaded();
  } else {
    bComplete = false;
  }
  if (!bComplete) loadBuiltInResources();
  // Hides the toolkit's own pointer; the cursors shown are those set through the cursor backend.
  MyGUI::PointerManager::getInstance().setVisible(false);
  // Brings the input manager to a known state before the first event, as a previous toolkit may
  // have gone while an edit box held the focus.
  if (g_rigworkInputManager != nullptr) g_rigworkInputManager->onKeyFocusChanged(false);
  // Subscribed anew on every creation, since the event belongs to the InputManager of this toolkit
  // and disappears with it.
  MyGUI::InputManager::getInstance().eventChangeKeyFocus += MyGUI::newDelegate(&onGuiKeyFocusChanged);
  loadCursors();
  return true;
#else
  RW_LOG_ERROR("The GUI needs a graphics device, which this build does not have");
  return false;
#endif
}

// May be called repeatedly or without a platform. The additions are told first, while widgets
// still exist, and font textures are released while the renderer is alive. The file index, the
// language table and the cursors are left as they are.
void GuiSystemManager::shutdown() {
  if (!m_pPlatform) return;
  if (m_pAdditions != nullptr) m_pAdditions->onGuiShutdown();
  m_fontLoader.releaseTextures();
  m_bShuttingDown = true;
  // unique_ptr clears its pointer before it deletes the object, so methods called during the
  // destruction already see no platform and return early.
  m_pPlatform.reset();
  // Must follow the platform: the toolkit holds a raw pointer to the unlinker and calls it while
  // the last widgets are destroyed.
  m_pFocusUnlinker.reset();
  m_pPendingKeyFocus = nullptr;
  m_bPendingKeyFocusRelease = false;
  m_bShuttingDown = false;
}

uint32_t GuiSystemManager::getDrawCount() const {
#if RIGWORK_GUI_HAS_DEVICE
  return m_pPlatform && m_pPlatform->pRenderManager ? m_pPlatform->pRenderManager->getDrawCount() : 0;
#else
  return 0;
#endif
}

// Changes the view only; m_layoutResolution is left alone, so widgets are not laid out again here.
// The size is stored even without a platform, but createPlatform replaces it with its own
// arguments.
void GuiSystemManager::setViewSize(uint32_t uWidth, uint32_t uHeight) {
  m_uViewWidth = uWidth;
  m_uViewHeight = uHeight;
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pPlatform && m_pPlatform->pRenderManager)
    m_pPlatform->pRenderManager->setViewSize(int(uWidth), int(uHeight));
#endif
}

// ---- language ---------------------------------------------------------------------------------

void GuiSystemManager::setLanguage(const std::string& sLanguage) {
  // Without a platform only the language table is loaded, which is enough for localise. A platform
  // created later gets no fonts or tags from that call, so the language has to be set again
  // afterwards.
  RW_LOG(UTILS::LogFlag::Default, "Generating font cache");
  if (m_pPlatform) {
    m_fontLoader.updateFontFiles(sLanguage);
    m_fontLoader.loadFonts(sLanguage);
  }
  m_sLanguage = sLanguage;
  // Empties the table and the toolkit's user tags, so the LANGUAGE tag has to be added after this
  // call in both places.
  loadLanguageTables(sLanguage);
  if (m_pPlatform) {
    m_fontLoader.createFontResources(sLanguage, m_bFixedReferenceHeight ? 1080 : getGuiHeight());
    // Without any font of the language the system font stands in, so that text still shows.
    if (MyGUI::FontManager::getInstance().getByName("Default") == nullptr) {
      RW_LOG_WARNING("The language '", sLanguage, "' has no font 'Default': the system font stands in");
      // The object belongs to this method until addResource accepts it. pObject is then set to
      // null, and any pointer still set at the end, whether from a failed cast or a failed start,
      // is destroyed.
      MyGUI::IObject* pObject =
          MyGUI::FactoryManager::getInstance().createObject("Resource", "ResourceTrueTypeFont");
      if (auto* pFont =
              pObject != nullptr ? pObject->castType<MyGUI::ResourceTrueTypeFont>(false) : nullptr) {
        pFont->setResourceName("Default");
        pFont->setSource(FontLoader::kStandInFontSource);
        // Scales from 16 at a height of 720, so a height of 1080 gives 24.
        pFont->setSize(float(getGuiHeight()) / 720.0f * 16.0f);
        // Covers Latin letters and symbols up to code point 255 only; text in other scripts has no
        // glyphs in this font.
        pFont->addCodePointRange(32, 255);
        try {
          // Initialised before it is registered, so a font whose file cannot be read never becomes
          // "Default".
          pFont->initialise();
          MyGUI::ResourceManager::getInstance().addResource(pFont);
          pObject = nullptr;
        } catch (const MyGUI::Exception& exception) {
          RW_LOG_ERROR("The system font '", FontLoader::kStandInFontSource,
                       "' cannot be read either; texts are not drawn: ", exception.getDescription());
        }
      }
      if (pObject != nullptr) MyGUI::FactoryManager::getInstance().destroyObject(pObject);
    }
    MyGUI::LanguageManager::getInstance().addUserTag("LANGUAGE", sLanguage);
  }
  m_mapLanguage["LANGUAGE"] = sLanguage;
}

bool GuiSystemManager::readTagFile(const std::string& sPath,
                                   std::unordered_map<std::string, std::string>& mapTags) {
  // Adds to mapTags and overwrites equal names, which lets one file be layered over another. False
  // means that no text was read, so a missing file and an empty one look the same.
  const std::string sText = readFileToString(sPath);
  if (sText.empty()) return false;
  std::istringstream lines(sText);
  for (std::string sLine; std::getline(lines, sLine);) {
    if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
    // The first blank ends the name: "QUIT Leave the game" gives QUIT with the value "Leave the
    // game". A line without a blank defines an empty value, and a line that starts with one is
    // skipped.
    const size_t uBlank = sLine.find(' ');
    if (sLine.empty() || uBlank == 0) continue;
    const std::string sName = sLine.substr(0, uBlank);
    std::string sValue = uBlank == std::string::npos ? std::string() : sLine.substr(uBlank + 1);
    // Turns the two characters backslash and n into a real line break, since a value cannot span
    // lines. The search goes on after the inserted character.
    for (size_t u = sValue.find("\\n"); u != std::string::npos; u = sValue.find("\\n", u + 1))
      sValue.replace(u, 2, "\n");
    mapTags[sName] = std::move(sValue);
  }
  return true;
}

// English is read before the chosen language, so a tag missing from the translation keeps its
// English text. A name that occurs in both files ends up with the value from the quest file, which
// is read later. Files that cannot be read are passed over.
void GuiSystemManager::loadLanguageTables(const std::string& sLanguage) {
  m_mapLanguage.clear();
  for (const char* szFile : {"InterfaceTags.txt", "QuestInterfaceTags.txt"}) {
    readTagFile(std::string("$GAME_DATA/Gui/Language/English/") + szFile, m_mapLanguage);
    readTagFile("$GAME_DATA/Gui/Language/" + sLanguage + "/" + szFile, m_mapLanguage);
  }
  if (MyGUI::LanguageManager* pLanguages = m_pPlatform ? MyGUI::LanguageManager::getInstancePtr() : nullptr) {
    // Removes every user tag, including any added elsewhere, so that tags of the previous language
    // do not linger.
    pLanguages->clearUserTags();
    for (const auto& [sName, sValue] : m_mapLanguage)
      pLanguages->addUserTag(sName, sValue);
  }
}

// Leaves sText untouched when the tag is unknown.
bool GuiSystemManager::findTag(const std::string& sKey, std::string& sText) const {
  const auto it = m_mapLanguage.find(sKey);
  if (it == m_mapLanguage.end()) return false;
  sText = it->second;
  return true;
}

// Replaces each #{NAME} in a single pass: with NAME set to "Bob", "Hi #{NAME}!" becomes "Hi Bob!".
// Inserted values are not searched again, so a tag inside a value stays as text.
std::string GuiSystemManager::localise(const std::string& sText) const {
  std::string sOut;
  sOut.reserve(sText.size());
  size_t uAt = 0;
  while (uAt < sText.size()) {
    const size_t uTag = sText.find("#{", uAt);
    const size_t uEnd = uTag == std::string::npos ? std::string::npos : sText.find('}', uTag + 2);
    // Covers both no further tag and a tag without a closing brace; the rest is copied as it
    // stands.
    if (uEnd == std::string::npos) {
      sOut.append(sText, uAt, std::string::npos);
      break;
    }
    sOut.append(sText, uAt, uTag - uAt);
    std::string sValue;
    if (findTag(sText.substr(uTag + 2, uEnd - uTag - 2), sValue)) {
      sOut += sValue;
    } else {
      // MyGUI reads "##" as a literal '#', so doubling it makes an unknown tag appear on screen as
      // #{NAME}.
      sOut += '#';
      sOut.append(sText, uTag, uEnd + 1 - uTag);
    }
    uAt = uEnd + 1;
  }
  return sOut;
}

// Text without "#{" is tried as a tag name first. If there is no such tag it comes back unchanged
// through localise, so plain text may be passed here too.
std::string GuiSystemManager::localiseKey(const std::string& sKeyOrText) const {
  std::string sValue;
  if (sKeyOrText.find("#{") == std::string::npos && findTag(sKeyOrText, sValue)) return sValue;
  return localise(sKeyOrText);
}

// ---- frames, layouts, textures ----------------------------------------------------------------

void GuiSystemManager::render() {
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pPlatform && m_pPlatform->pRenderManager) {
    // Hands over the time gathered since the last drawn frame and resets it: two updates of 0.016
    // before one draw advance the toolkit by 0.032.
    m_pPlatform->pRenderManager->drawOneFrame(m_fPendingFrameTime);
    m_fPendingFrameTime = 0.0f;
  }
#endif
}

void GuiSystemManager::frameUpdate(float fDt) { m_fPendingFrameTime += fDt; }

// The path is resolved and given forward slashes before the renderer compares it with the files of
// its textures. The result is the renderer's answer, or false when there is none.
bool GuiSystemManager::reloadTexture(const std::string& sPath) {
#if RIGWORK_GUI_HAS_DEVICE
  if (m_pPlatform && m_pPlatform->pRenderManager) {
    const bool bShown =
        m_pPlatform->pRenderManager->reloadTexturesOfFile(utf8Path(DirectoryManager::resolvePath(sPath)));
    // The toolkit remembers the size of the last texture it measured; the picture's may have changed.
    MyGUI::texture_utility::getTextureSize("", false);
    return bShown;
  }
#endif
  (void)sPath;
  return false;
}

std::vector<MyGUI::Widget*> GuiSystemManager::loadLayout(const std::string& sFileName) {
  return loadLayout(sFileName, nullptr);
}

std::vector<MyGUI::Widget*> GuiSystemManager::loadLayout(const std::string& sFileName,
                                                         MyGUI::Widget* pParent) {
  // Returns the layout's root widgets, or an empty list if it is refused. The toolkit owns the
  // widgets; pass the list to destroyWidgets to remove them.
  if (!m_pPlatform || MyGUI::LayoutManager::getInstancePtr() == nullptr) return {};
  bool bFound = false;
  const std::string sPath = resolveGuiFilePath(sFileName, bFound);
  MyGUI::xml::Document document;
  if (!bFound || !document.open(sPath) || document.getRoot() == nullptr) {
    RW_LOG_ERROR("The layout '", sFileName, "' cannot be read and is refused",
                 bFound ? ": " + document.getLastError() : std::string(": not found"));
    return {};
  }
  // Loaded by name again, so the toolkit finds the file through the data manager's lookup, just as
  // the check above did.
  MyGUI::VectorWidgetPtr vecWidgets = MyGUI::LayoutManager::getInstance().loadLayout(sFileName, "", pParent);
  return std::vector<MyGUI::Widget*>(vecWidgets.begin(), vecWidgets.end());
}

// Without a platform the widgets have already gone with the toolkit, so the list is merely
// cleared. The list must come from the current platform, because pointers from an earlier one are
// no longer valid.
void GuiSystemManager::destroyWidgets(std::vector<MyGUI::Widget*>& vecWidgets) {
  if (m_pPlatform && MyGUI::Gui::getInstancePtr() != nullptr)
    for (MyGUI::Widget* pWidget : vecWidgets)
      MyGUI::Gui::getInstance().destroyWidget(pWidget);
  vecWidgets.clear();
}

// ---- cursors and input ----------------------------------------------------------------------

void GuiSystemManager::setCursorBackend(GuiCursorBackend* pBackend) {
  // The handles belong to the old backend, so they are destroyed through it before the pointer
  // changes. A null backend switches cursor handling off.
  releaseCursors();
  m_pCursorBackend = pBackend;
  loadCursors();
}

void GuiSystemManager::loadCursors() {
  if (m_pCursorBackend == nullptr) return;
  for (const CursorFile& file : kCursorFiles) {
    // Makes repeated calls cheap: createPlatform and setCursorBackend both call this, and just the
    // slots still empty are tried, including those that failed before.
    if (m_arrCursors[file.uKind] != nullptr) continue;
    // The pointer's tip is its top-left corner; the other cursors point with their middle.
    const int32_t iHot = file.uKind == 0 ? 1 : -1;
    m_arrCursors[file.uKind] = m_pCursorBackend->loadCursor(
        DirectoryManager::resolvePath(std::string("$GAME_DATA/Gui/Cursors/") + file.szFile), iHot, iHot);
  }
  // Applies the current kind and visibility, which may have been chosen before the images were
  // loaded.
  setCursor();
}

void GuiSystemManager::releaseCursors() {
  if (m_pCursorBackend == nullptr) return;
  // Takes the cursor out of use before the handles are destroyed, so the backend is not left
  // showing a destroyed one.
  m_pCursorBackend->setCursor(nullptr);
  for (void*& pCursor : m_arrCursors) {
    if (pCursor != nullptr) m_pCursorBackend->destroyCursor(pCursor);
    // Empty slots let loadCursors fill them again and make a second release harmless.
    pCursor = nullptr;
  }
}

void GuiSystemManager::setCursor() {
  if (m_pCursorBackend == nullptr) return;
  m_pCursorBackend->setCursorVisible(m_bCursorVisible);
  if (!m_bCursorVisible) return;
  // An unknown kind keeps the cursor already shown and is reported just once, as this may run on
  // every mouse move.
  if (m_uCursorKind >= kCursorKindCount) {
    UTILS::logTextOnce(UTILS::sourcePrefix(__FILE__, __LINE__) + " Cursor not found ",
                       UTILS::LogColour::Warning, UTILS::LogFlag::Warning);
    return;
  }
  m_pCursorBackend->setCursor(m_arrCursors[m_uCursorKind]);
}

void GuiSystemManager::setCursorVisible(bool bVisible) {
  m_bCursorVisible = bVisible;
  setCursor();
}

// Makes the toolkit forget all held input. The focus is dropped before the releases are injected,
// so the widget that had it does not receive them as key events.
void GuiSystemManager::resetInputFocus() {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  if (pInput == nullptr) return;
  pInput->resetMouseCaptureWidget();
  pInput->resetKeyFocusWidget();
  // Releases every code in the range whether or not it is down, so that no key or modifier stays
  // pressed in the toolkit if its real release never arrives.
  for (int iKey = 1; iKey <= 236; ++iKey)
    pInput->injectKeyRelease(MyGUI::KeyCode::Enum(iKey));
}

bool GuiSystemManager::hasMouseFocus() const {
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  return pInput != nullptr && pInput->getMouseFocusWidget() != nullptr;
}

// Like the other inject methods, returns true when the toolkit took the input, and false without a
// platform, so the caller can pass the event on to the rest of the program.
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
  if (pInput == nullptr) return false;
  // The move comes first because it updates which widget is under the pointer, and the cursor
  // choice depends on that. MyGUI takes all three values as absolute, so iZ is the wheel's running
  // position and not a step.
  const bool bTaken = pInput->injectMouseMove(iX, iY, iZ);
  // The cursor follows the widget under it.
  GuiHelpersCommon::updateMouseCursor();
  return bTaken;
}

// Carries out the one stored focus request. The pointer can be used here because FocusUnlinker
// clears it when the widget is destroyed first.
void GuiSystemManager::applyPendingKeyFocus() {
  if (m_pPendingKeyFocus == nullptr) return;
  MyGUI::InputManager* pInput = m_pPlatform ? MyGUI::InputManager::getInstancePtr() : nullptr;
  if (pInput != nullptr) {
    if (m_bPendingKeyFocusRelease) {
      // Releases the focus only if the widget still has it; if another widget has taken it since
      // the request, that one keeps it.
      if (pInput->getKeyFocusWidget() == m_pPendingKeyFocus) pInput->resetKeyFocusWidget();
    } else {
      pInput->setKeyFocusWidget(m_pPendingKeyFocus);
    }
  }
  // The request is dropped even if there was no toolkit to apply it to, so it is not carried out
  // later on.
  m_pPendingKeyFocus = nullptr;
  m_bPendingKeyFocusRelease = false;
}
