#pragma once
// The one object through which the engine runs the GUI toolkit: it decides the 16:9 GUI area and
// where it stands in the window, tells the toolkit where its files are (resource locations and a
// file index, the resolution folder), loads the configuration files and the language tag tables,
// has the font loader build the fonts of the language, picks the mouse cursor, draws the GUI once a
// frame and feeds it the input the input manager offers. Main thread only.
//
// Data: "$GAME_DATA/Gui/guiResolutions.json" (the GUI widths and their folders), the program's
// configuration files (layers, skins), "$GAME_DATA/Gui/Language/<language>/InterfaceTags.txt" and
// "QuestInterfaceTags.txt" (one tag a line: the name, a blank, the text; "\n" in a text is a line
// break), the cursor images under "$GAME_DATA/Gui/Cursors/".
#include "core/input/InputManager.h"
#include "gui/FontLoader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GuiTextureSource;
namespace Json {
class Value;
}
namespace MyGUI {
class Widget;
}
namespace gpu {
class Device;
}

// What a program adds to the GUI set-up: its resource folders and configuration files, and its
// widget and sub-skin factories.
class GuiAdditionsInterface {
public:
  struct ResourceLocation {
    std::string sPath; // a "$" data path or a file-system path
    bool bRecursive = false;
  };
  virtual ~GuiAdditionsInterface() = default;
  // Right after the toolkit is initialised (sub-skin factories).
  virtual void onGuiInitialised() {}
  // After the configuration files are loaded (widget factories).
  virtual void onConfigFilesLoaded() {}
  // Before the toolkit goes (widgets of the additions' own that outlive their windows).
  virtual void onGuiShutdown() {}
  virtual void getResourceLocations(std::vector<ResourceLocation>& vecOut) = 0;
  virtual void getConfigFiles(std::vector<std::string>& vecOut) = 0;
};

// The mouse cursors of the window, loaded from image files by the program's window layer.
class GuiCursorBackend {
public:
  virtual ~GuiCursorBackend() = default;
  // A handle (null when the file cannot be read); the hot spot in pixels of the image.
  virtual void* loadCursor(const std::string& sPath, int32_t iHotX, int32_t iHotY) = 0;
  // The cursor's image (null: the system's arrow).
  virtual void setCursor(void* pCursor) = 0;
  // Hidden in play, where the mouse turns the view; shown in menus and windows.
  virtual void setCursorVisible(bool bVisible) = 0;
  virtual void destroyCursor(void* pCursor) = 0;
};

class GuiSystemManager : public GuiInputSink {
public:
  struct Resolution {
    uint32_t uWidth = 1920;
    uint32_t uHeight = 1080;
  };
  static constexpr uint8_t kCursorKindCount = 11;

  // bScaleWithWindow: the GUI area follows the window size; else it is that of a 1920 x 1080
  // window. The additions may be null (a bare GUI).
  GuiSystemManager(GuiAdditionsInterface* pAdditions, bool bScaleWithWindow);
  ~GuiSystemManager() override;
  GuiSystemManager(const GuiSystemManager&) = delete;
  GuiSystemManager& operator=(const GuiSystemManager&) = delete;

  // Reads the resolution list (later entries of one width replace earlier ones); a missing or
  // empty list is reported and leaves the GUI the 16:9 area of the window.
  void loadResolutionList(const std::string& sPath);
  // The GUI area for a window: the widest listed width not above the 16:9 width of the window
  // (the smallest when all are above), at 16:9.
  Resolution getGuiResolution(uint32_t uWidth, uint32_t uHeight) const;
  const std::map<int32_t, std::string>& getResolutionFolders() const { return m_mapResolutionFolders; }

  // The graphics device the toolkit draws with; needed before createPlatform.
  void setGraphicsDevice(gpu::Device* pDevice) { m_pDevice = pDevice; }
  // Where image files come from (see GuiTextureSource.h); before createPlatform, outliving the GUI.
  void setTextureSource(GuiTextureSource* pSource) { m_pTextureSource = pSource; }
  void setCursorBackend(GuiCursorBackend* pBackend);
  GuiCursorBackend* getCursorBackend() const { return m_pCursorBackend; }
  // The number of batches drawn so far.
  uint32_t getDrawCount() const;

  // Creates the toolkit, its render manager (for the given view size), the file index and the
  // resources of the resolution folder and the configuration files. A configuration file that
  // cannot be read is refused with a line naming it and the built-in layers and skins stand in.
  // False (logged) when the GUI cannot be built at all.
  bool createPlatform(uint32_t uViewWidth, uint32_t uViewHeight);
  void shutdown();
  bool isCreated() const { return m_pPlatform != nullptr; }
  bool isShuttingDown() const { return m_bShuttingDown; }
  void setViewSize(uint32_t uWidth, uint32_t uHeight);

  // Fonts and tags of a language: English is the base, the language overrides it tag by tag.
  void setLanguage(const std::string& sLanguage);
  const std::string& getLanguage() const { return m_sLanguage; }
  // Text set from code before it reaches the toolkit: every tag ("#{MENU_PLAY}") is replaced by
  // the current language's text. A tag the tables do not hold stays as written, its '#' doubled so
  // that the toolkit shows it rather than reading a colour code. Other text is left alone.
  std::string localise(const std::string& sText) const;
  // A title that may be a bare table key ("ERROR_MESSAGE"): the key's text when the tables hold it,
  // else the text localised as above.
  std::string localiseKey(const std::string& sKeyOrText) const;
  // The current language's text of a table key; false when the tables do not hold it.
  bool findTag(const std::string& sKey, std::string& sText) const;
  const std::unordered_map<std::string, std::string>& getTags() const { return m_mapLanguage; }
  // Reads one tag file into the table (later tags replace earlier ones); false when unreadable.
  static bool readTagFile(const std::string& sPath, std::unordered_map<std::string, std::string>& mapTags);

  void render();
  // Advances the toolkit's controllers and animations.
  void frameUpdate(float fDt);
  // A rewritten image file (a data path or a file path): every GUI texture made from it is loaded
  // again from disk, in place, so the widgets that show it draw the new picture; false when the
  // file backs none.
  bool reloadTexture(const std::string& sPath);

  // The layout's root widgets, on the layer its file names (empty, logged, when the file is
  // missing or malformed).
  std::vector<MyGUI::Widget*> loadLayout(const std::string& sFileName);
  // The layout's widgets as children of a widget of the caller's.
  std::vector<MyGUI::Widget*> loadLayout(const std::string& sFileName, MyGUI::Widget* pParent);
  void destroyWidgets(std::vector<MyGUI::Widget*>& vecWidgets);

  // The path of a GUI file name or "$" path; bFound tells whether it exists.
  std::string resolveGuiFilePath(const std::string& sName, bool& bFound) const;
  // Indexes the files of a folder by name (the first of a name wins) and, below a root folder, by
  // their path relative to it.
  bool scanDirectory(const std::string& sFolder, bool bRecursive, const std::string& sRootFolder);
  size_t getFileIndexSize() const { return m_mapFileIndex.size(); }

  // Focus loss: the mouse capture and the key focus go, every key from 1 to 236 is released.
  void resetInputFocus();
  // A widget is under the pointer (false before the toolkit exists).
  bool hasMouseFocus() const;

  // The cursor: kind 0 the pointer, 1 grab, 2 hand, 3-6 the world editor's tools, 7-10 resizing.
  void setCursor();
  uint8_t getCursorKind() const { return m_uCursorKind; }
  void setCursorKind(uint8_t uKind) { m_uCursorKind = uKind; }
  void setCursorVisible(bool bVisible);
  bool isCursorVisible() const { return m_bCursorVisible; }

  // GuiInputSink
  bool injectKeyPress(int32_t iKeyCode, uint32_t uCharacter) override;
  bool injectKeyRelease(int32_t iKeyCode) override;
  bool injectMousePress(int32_t iX, int32_t iY, int32_t iButton) override;
  bool injectMouseRelease(int32_t iX, int32_t iY, int32_t iButton) override;
  bool injectMouseMove(int32_t iX, int32_t iY, int32_t iZ) override;
  ImeTextBox* getFocusedEditBox() override { return nullptr; }

  // Applies the pending key focus change once a frame.
  void applyPendingKeyFocus();
  // The widget that takes the key focus at the frame's end (with bRelease: gives it up then, if it
  // still has it); a later call in the frame replaces an earlier one.
  void setPendingKeyFocus(MyGUI::Widget* pWidget, bool bRelease) {
    m_pPendingKeyFocus = pWidget;
    m_bPendingKeyFocusRelease = bRelease;
  }
  MyGUI::Widget* getPendingKeyFocus() const { return m_pPendingKeyFocus; }

  // The GUI area: its size and its top-left corner in the window.
  int32_t getGuiWidth() const { return int32_t(m_layoutResolution.uWidth); }
  int32_t getGuiHeight() const { return int32_t(m_layoutResolution.uHeight); }
  int32_t getGuiOffsetX() const { return m_iOffsetX; }
  int32_t getGuiOffsetY() const { return m_iOffsetY; }
  uint32_t getViewWidth() const { return m_uViewWidth; }
  uint32_t getViewHeight() const { return m_uViewHeight; }
  FontLoader& getFontLoader() { return m_fontLoader; }

  bool m_bFollowWindowSize;
  Resolution m_layoutResolution;
  int32_t m_iOffsetX = 0;
  int32_t m_iOffsetY = 0;
  // The editors' layout: the height is 1080 and the width keeps the window's aspect; fonts are
  // built for a height of 1080.
  bool m_bFixedReferenceHeight = false;
  bool m_bRebuildPending = false;
  // Cleared when the widget named is destroyed.
  MyGUI::Widget* m_pPendingKeyFocus = nullptr;
  bool m_bPendingKeyFocusRelease = false;
  // Written by the editor widgets: which widget holds their keyboard input.
  MyGUI::Widget* m_pEditorFocusWidget = nullptr;
  bool m_bEditorFocus = false;

private:
  struct Platform;
  struct FocusUnlinker;
  void loadLanguageTables(const std::string& sLanguage);
  void loadCursors();
  void releaseCursors();
  bool loadResourceFile(const std::string& sFile);
  void loadBuiltInResources();

  GuiAdditionsInterface* m_pAdditions;
  gpu::Device* m_pDevice = nullptr;
  GuiTextureSource* m_pTextureSource = nullptr;
  GuiCursorBackend* m_pCursorBackend = nullptr;
  std::map<int32_t, std::string> m_mapResolutionFolders; // width -> folder
  std::vector<std::string> m_vecResolutionResources;
  std::unique_ptr<Platform> m_pPlatform;
  std::unique_ptr<FocusUnlinker> m_pFocusUnlinker;
  FontLoader m_fontLoader;
  std::string m_sLanguage = "English";
  std::unordered_map<std::string, std::string> m_mapLanguage; // the current language's tables
  std::unordered_map<std::string, std::string> m_mapFileIndex;
  void* m_arrCursors[kCursorKindCount] = {};
  uint8_t m_uCursorKind = 0;
  bool m_bCursorVisible = true;
  bool m_bShuttingDown = false;
  uint32_t m_uViewWidth = 1280;
  uint32_t m_uViewHeight = 720;
  float m_fPendingFrameTime = 0.0f;
};

extern GuiSystemManager* g_rigworkGuiSystemManager;
