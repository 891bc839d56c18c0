#pragma once
// Two modal windows of the tile editor's menus: the new-tile window with its five sizes, and the
// share window, which lists the user's own tile contents and publishes the chosen one to the
// workshop folder the game reads (after checking that the contents it depends on are published and
// that its name can be a file name, with a fresh picture and an up-to-date description). Each
// window's parent is the backdrop shown with it; closing hides both. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EditorButton;
class EditorWindow;
class UgcBase;
namespace MyGUI {
class ImageBox;
class ScrollView;
class TextBox;
class Widget;
} // namespace MyGUI

namespace plotsmith {

class Plotsmith;

class TileCreateWindow {
public:
  struct Size {
    const char* szCaption;
    int32_t iCells;
  };
  static constexpr Size kSizes[5] = {{"Small", 1}, {"Medium", 2}, {"Large", 4}, {"XL", 8}, {"XXL", 16}};

  TileCreateWindow(EditorWindow* pWindow, Plotsmith& core);
  TileCreateWindow(const TileCreateWindow&) = delete;
  TileCreateWindow& operator=(const TileCreateWindow&) = delete;

  void open();
  // A size's button: a new tile of that many cells a side (after the question when the open
  // document has unsaved changes); the window goes.
  void choose(int32_t iCells);
  EditorWindow* getWindow() const { return m_pWindow; }
  const std::vector<EditorButton*>& getButtons() const { return m_buttons; }

private:
  void hide(EditorWindow* pWindow);
  EditorWindow* m_pWindow;
  Plotsmith* m_pCore;
  std::vector<EditorButton*> m_buttons;
};

class TileShareWindow {
public:
  static constexpr const char* kMissingDependency = "This tile uses assets from ";
  static constexpr const char* kOutdated = "Your tile is out of date. Would you like to "
                                           "upgrade?\nSubscribers of this mod is required to have the same "
                                           "version.";
  // What the progress pop-up says of each stage of the upload, in their order (status 1 to 5).
  static constexpr const char* kUploadStates[5] = {"Preparing config", "Preparing content",
                                                   "Uploading content", "Uploading preview image",
                                                   "Committing changes"};

  TileShareWindow(EditorWindow* pWindow, Plotsmith& core);
  TileShareWindow(const TileShareWindow&) = delete;
  TileShareWindow& operator=(const TileShareWindow&) = delete;

  // Shows the window over the user's tiles of this moment.
  void open();
  // The rows follow the tile paths and the chosen content.
  void update();
  void selectContent(const std::shared_ptr<UgcBase>& pContent);
  void onUpload();
  void startUpload(const std::shared_ptr<UgcBase>& pContent);
  void submit(const std::shared_ptr<UgcBase>& pContent);
  // The progress pop-up's query: false once the publication is over.
  bool progress(uint64_t& uTotal, uint64_t& uProcessed, std::string& sStatus);
  // Whether a tile name can be a file name on every system the game runs on.
  static bool isFileName(const std::string& sName);

  EditorWindow* getWindow() const { return m_pWindow; }
  EditorButton* getUploadButton() const { return m_pUploadButton; }
  const std::vector<EditorButton*>& getRows() const { return m_vecRows; }
  const std::shared_ptr<UgcBase>& getSelected() const { return m_selected; }
  uint64_t getUpdateHandle() const { return m_updateHandle; }
  std::vector<std::string> m_tilePaths;

private:
  void hideBackdrop(EditorWindow* pWindow);
  EditorWindow* m_pWindow;
  Plotsmith* m_pCore;
  EditorButton* m_pUploadButton = nullptr;
  EditorButton* m_pCustomGameButton = nullptr;
  MyGUI::ScrollView* m_pListView = nullptr;
  MyGUI::ImageBox* m_pImage = nullptr;
  MyGUI::TextBox* m_pUserField = nullptr;
  uint64_t m_updateHandle = 0;
  std::shared_ptr<UgcBase> m_selected;
  std::vector<EditorButton*> m_vecRows;
  std::vector<std::shared_ptr<UgcBase>> m_vecRowContents;
  std::string m_sUploadName;
};

} // namespace plotsmith
