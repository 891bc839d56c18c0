#pragma once
// The engine's GUI system over MyGUI: it creates and destroys the toolkit with our own render and
// data managers, chooses the layout resolution for the window size, holds the language, draws the
// GUI and feeds it the input the input manager offers. Main thread only.
#include "core/input/InputManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CommonGuiAdditions;
class GuiTextureSource;
namespace MyGUI {
class Widget;
}
namespace gpu {
class Device;
}

class GuiSystemManager : public GuiInputSink {
public:
  struct Resolution {
    uint32_t uWidth = 1920;
    uint32_t uHeight = 1080;
  };

  GuiSystemManager(CommonGuiAdditions* pAdditions, bool bFollowWindowSize);
  ~GuiSystemManager() override;
  GuiSystemManager(const GuiSystemManager&) = delete;
  GuiSystemManager& operator=(const GuiSystemManager&) = delete;

  // Reads the list of layout resolutions (a JSON array of {"width", "height"}); a missing or broken
  // file leaves the built-in 1920 x 1080.
  void loadResolutionList(const std::string& sDataPath);
  // The layout resolution for a client size: the largest listed one that fits, else the smallest
  // listed; 1920 x 1080 when the GUI does not follow the window size. With the fixed reference
  // height the height is 1080 and the width keeps the window's aspect.
  Resolution getGuiResolution(uint32_t uWidth, uint32_t uHeight) const;

  // The graphics device the toolkit draws with; needed before createPlatform.
  void setGraphicsDevice(gpu::Device* pDevice) { m_pDevice = pDevice; }
  // Where image files come from (see GuiTextureSource.h); before createPlatform, outliving the GUI.
  void setTextureSource(GuiTextureSource* pSource) { m_pTextureSource = pSource; }
  // The number of batches drawn so far.
  uint32_t getDrawCount() const;

  // Creates the toolkit, its render manager (for the given view size) and its resources (core XML,
  // skins, font, language tables). False after logging when a data file is missing or broken or
  // the toolkit refuses it; nothing is left half-built.
  bool createPlatform(uint32_t uViewWidth, uint32_t uViewHeight);
  void shutdown();
  bool isCreated() const { return m_pPlatform != nullptr; }
  void setViewSize(uint32_t uWidth, uint32_t uHeight);

  // Loads "$GAME_DATA/Gui/Language/<language>/" tables into the toolkit's language manager.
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

  void render();
  // Advances the toolkit's controllers and animations.
  void frameUpdate(float fDt);

  // The toolkit's root layer for layouts; null before createPlatform.
  std::vector<MyGUI::Widget*> loadLayout(const std::string& sFileName);
  // The layout's widgets as children of a widget of the caller's.
  std::vector<MyGUI::Widget*> loadLayout(const std::string& sFileName, MyGUI::Widget* pParent);
  void destroyWidgets(std::vector<MyGUI::Widget*>& vecWidgets);

  // Focus loss: the mouse capture and the key focus go, every key from 1 to 236 is released.
  void resetInputFocus();

  // A widget is under the pointer (false before the toolkit exists).
  bool hasMouseFocus() const;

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

  bool m_bFollowWindowSize;
  Resolution m_layoutResolution;
  int32_t m_iOffsetX = 0;
  int32_t m_iOffsetY = 0;
  bool m_bFixedReferenceHeight = false;
  bool m_bRebuildPending = false;
  MyGUI::Widget* m_pPendingKeyFocus = nullptr;
  bool m_bPendingKeyFocusRelease = false;

private:
  struct Platform;
  void loadLanguageTables(const std::string& sLanguage);

  CommonGuiAdditions* m_pAdditions;
  gpu::Device* m_pDevice = nullptr;
  GuiTextureSource* m_pTextureSource = nullptr;
  std::vector<Resolution> m_vecResolutions;
  std::unique_ptr<Platform> m_pPlatform;
  std::string m_sLanguage;
  std::unordered_map<std::string, std::string> m_mapLanguage; // the current language's tables
  bool m_bCursorVisible = true;
  uint32_t m_uViewWidth = 1280;
  uint32_t m_uViewHeight = 720;
  float m_fPendingFrameTime = 0.0f;
};

extern GuiSystemManager* g_rigworkGuiSystemManager;

// Additions of the game to the toolkit (custom widget factories); handed to the GUI system.
class CommonGuiAdditions {
public:
  CommonGuiAdditions() = default;
  ~CommonGuiAdditions() = default;
};
