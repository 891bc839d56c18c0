#pragma once
// The two inner windows of the lift window. ExportGui is shown when the player's lift carries a
// creation: it lists the parts the creation is made of, takes a name and a description and saves
// the creation as a blueprint in the player's blueprint folder (the host writes the blueprint
// text; the window stores it unchanged) or removes the creation from the lift. ImportGui is shown
// when the lift is empty: a searchable grid of the blueprints the game knows, the selected one's
// name, description and parts, and Import, which asks the host to build it on the lift. Both show
// the creation in a preview canvas (the import window's turns by itself, the export window's the
// player turns by dragging); a save also writes the export preview as the blueprint's icon.
// Main thread only.
#include "Boltvale/partguis/BlueprintGrids.h"
#include "Boltvale/visual/CreationPreview.h"
#include "core/task/LightTaskVector.h"
#include "request/BlueprintVisuals.h"

#include <MyGUI_Types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Container;
class Lift;
class LiftGui;
class UgcBase;
namespace MyGUI {
class Button;
class EditBox;
class ItemBox;
class ScrollBar;
class TextBox;
class Widget;
} // namespace MyGUI

// The counts a blueprint text needs, item by item (blocks by their cells, parts and joints one
// each), and whether every shape it names is known; false also for a text that does not read.
bool countBlueprintItems(const std::string& sText, std::map<Uuid, int64_t>& mapCounts);
// What the import window learns of a blueprint file in the background: whether it reads as a
// blueprint (else the importer's result code and its reason), the counts of the items it needs and
// whether every shape it names is known, and its bodies for the preview.
struct BlueprintSummary {
  bool bReadable = false;
  uint8_t uResultCode = 0;
  std::string sReason;
  bool bKnown = false;
  std::map<Uuid, int64_t> mapCounts;
  bool bVisuals = false;
  BlueprintVisuals visuals;
};
// The body of a blueprint load: reads the file of the path its input names and summarises it. It
// touches only its own task (the shape database, which only changes while a game loads, is read).
void loadBlueprintTask(LightTask<std::string, BlueprintSummary>& task);
using BlueprintLoadTasks = LightTaskVector<std::string, BlueprintSummary, &loadBlueprintTask>;
// Whether a read blueprint may be imported: it reads, every part it needs is known, the own lift
// carries nothing and, with a limited inventory (the host then pays the creation from the player's
// inventory), the inventory (null: none) holds every item it needs. Why not, as the window's text
// tag, in sWhy ("" when it may).
bool mayImportBlueprint(const BlueprintSummary& summary, bool bLiftEmpty, bool bLimitedInventory,
                        const Container* pInventory, std::string& sWhy);

// The most bytes a blueprint's name keeps (UTF-8); a longer one loses characters from its end.
constexpr size_t kBlueprintNameBytes = 100;
std::string cutToNameLimit(const std::string& sUtf8);

class ExportGui {
public:
  explicit ExportGui(LiftGui& owner);
  ~ExportGui();
  ExportGui(const ExportGui&) = delete;
  ExportGui& operator=(const ExportGui&) = delete;

  void build();
  void destroy();
  // Fills the window for the lift's creation and the blueprint it is linked to (may be empty) and
  // shows it.
  bool open(const std::shared_ptr<Lift>& pLift, const std::shared_ptr<UgcBase>& pContent);
  void hide();
  bool isShown() const;
  // Completes a save once the host's text was written.
  void update(float fDt);
  // The host's blueprint text for the save (empty: the export failed and nothing is written).
  void onBlueprintReceived(const std::string& sText);
  bool isSavePending() const { return m_bSaving; }
  // The host was asked for the creation and has not answered yet.
  bool isWaitingForHost() const { return m_bSaving && m_bBlueprintPending; }

  // The Save button: asks before overwriting a blueprint of the same name (any letter case).
  void onSaveClicked();
  // Saves under the name box's text: the blueprint file, its description and icon are written (and
  // a new name's folder made) only once the host's creation has arrived; a refusal writes nothing.
  void save();
  // The Delete button: asks, then releases the lift's creation and closes the lift window.
  void onDeleteClicked();
  void deleteFromLift();

  MyGUI::Widget* getRoot() const { return m_pRoot; }
  const PartCountGrid& getPartGrid() const { return m_partGrid; }
  const CreationPreview& getPreview() const { return m_preview; }
  // The size of the icon a save writes beside the blueprint.
  static constexpr int32_t kIconSize = 128;
  // The icon of a save under way, in the user's temporary folder until the save is kept.
  static constexpr const char* kIconDraftFile = "blueprint-icon-draft.png";

private:
  void onButton(MyGUI::Widget* pSender);
  void onNameChanged(MyGUI::EditBox* pSender);
  void showTab(bool bParts);
  // Writes the finished save: true when the blueprint was kept.
  bool keepSave();

  LiftGui& m_owner;
  MyGUI::Widget* m_pRoot = nullptr;
  MyGUI::ItemBox* m_pPartGrid = nullptr;
  MyGUI::Widget* m_pDescriptionBackground = nullptr;
  MyGUI::Widget* m_pSaveButton = nullptr;
  MyGUI::Widget* m_pDeleteButton = nullptr;
  MyGUI::EditBox* m_pNameBox = nullptr;
  MyGUI::EditBox* m_pDescriptionBox = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  MyGUI::Button* m_pPartsTab = nullptr;
  MyGUI::Button* m_pDescriptionTab = nullptr;
  PartCountGrid m_partGrid;
  CreationPreview m_preview;
  // A save is under way until the host's text came and the icon was written.
  bool m_bSaving = false;
  bool m_bIconPending = false;
  bool m_bBlueprintPending = false;
  std::string m_sSaveName;
  std::string m_sSaveDescription;
  // The host's text (empty: refused) and the icon drawn aside.
  std::string m_sReceivedText;
  std::string m_sIconDraft;
  // The blueprint of that name when the save began; null for a new one.
  std::shared_ptr<UgcBase> m_pBlueprintToSave;
};

class ImportGui {
public:
  explicit ImportGui(LiftGui& owner);
  ~ImportGui();
  ImportGui(const ImportGui&) = delete;
  ImportGui& operator=(const ImportGui&) = delete;

  void build();
  void destroy();
  void show();
  void hide();
  bool isShown() const;
  // Shows the window with a blueprint selected (the grid's selection when empty).
  bool openWith(const std::shared_ptr<UgcBase>& pContent);
  // Fills the right-hand panel for a blueprint (clears it for none). Its file is read in the
  // background: its parts, its preview and whether it may be imported follow once the read is
  // done (update hands it over), the loads asked for earlier being cancelled. Until then the Import
  // button keeps its state, but a click imports nothing.
  void showBlueprint(const std::shared_ptr<UgcBase>& pContent);
  // Whether a blueprint load is under way or waits for its hand-over.
  bool isLoading() const { return m_loads.size() > 0; }
  // Rebuilds the grid: every blueprint, the most recently registered first, those whose name holds
  // the search text (any letter case); challenge blueprints only in the challenge builder.
  void refreshList(const std::string& sSearch);
  void update(float fDt);
  // Keeps the grid with the content manager's blueprints.
  void onContentChanged();

  // The Import button: the lift window imports the selection (LiftGui::importBlueprint).
  void onImportClicked();
  // The Delete button: asks, then removes the selected blueprint from the game's list.
  void onDeleteClicked();
  void deleteBlueprint();
  // Upload: publishes the selected blueprint (the player's own only) to the workshop folder, or
  // updates the item it was published as; an item that another blueprint was published as is
  // refused with a message. The workshop image (the preview as turned now, over the workshop
  // background) is drawn first; the publication then copies the blueprint's folder with it, and
  // a progress pop-up follows it.
  void onUploadClicked();
  // The selection's workshop page, and the workshop's list of blueprints (the workshop folder's
  // browse pop-up).
  void onSteamPageClicked();
  void onSteamClicked();
  // New icon: the preview as the player has turned it is drawn at the grid's icon size to
  // "icon_" + the local id + ".png" in the temporary folder (the player's own blueprints only);
  // once drawn it becomes the blueprint's icon.png and its grid cell shows it.
  void onCameraIconClicked();
  static std::string iconPicturePath(const UgcBase& content);
  MyGUI::Widget* getCameraIconButton() const { return m_pCameraIconButton; }
  size_t getPendingIconCount() const { return m_mapIconRequests.size(); }
  // The workshop image of a blueprint: "preview_" + its local id + ".png" in the temporary folder.
  static std::string workshopImagePath(const UgcBase& content);
  static constexpr int32_t kWorkshopImageWidth = 1920;
  static constexpr int32_t kWorkshopImageHeight = 1080;
  MyGUI::Button* getUploadButton() const { return m_pUploadButton; }
  // The publication under way (0 for none) and whether its image is still being drawn.
  uint64_t getUploadHandle() const { return m_uUploadHandle; }
  bool isUploadImagePending() const { return m_pUploadContent != nullptr; }

  MyGUI::Widget* getRoot() const { return m_pRoot; }
  BlueprintGridGui& getGrid() { return m_grid; }
  const PartCountGrid& getPartGrid() const { return m_partGrid; }
  bool isImportEnabled() const;
  // The line the window shows over the part grid about the selected blueprint (a file that cannot
  // be read, a part that is not installed), as drawn; empty when there is none.
  std::string getMessage() const;
  MyGUI::EditBox* getSearchBox() const { return m_pSearchBox; }
  const CreationPreview& getPreview() const { return m_preview; }

private:
  void onButton(MyGUI::Widget* pSender);
  void onNameChanged(MyGUI::EditBox* pSender);
  void onDescriptionChanged(MyGUI::EditBox* pSender);
  void onSearchChanged(MyGUI::EditBox* pSender);
  void showTab(bool bParts);
  // A finished load of the selected blueprint: the part counts, the preview, the Import button
  // (every part known, the own lift empty and, with a limited inventory, every part in the player's
  // inventory) and the message when it cannot be imported as it stands.
  void onBlueprintLoaded(const std::shared_ptr<UgcBase>& pContent, BlueprintSummary& summary);
  void showMessage(const std::string& sText);
  void startUpload(const std::shared_ptr<UgcBase>& pContent, uint64_t uUpdateFileId);
  void submitUpload();
  void applyIcon(const std::shared_ptr<UgcBase>& pContent, const std::string& sPicture);
  bool getUploadProgress(uint64_t& uTotal, uint64_t& uDone, std::string& sText);

  LiftGui& m_owner;
  MyGUI::Widget* m_pRoot = nullptr;
  MyGUI::Widget* m_pDescriptionBackground = nullptr;
  MyGUI::Button* m_pUploadButton = nullptr;
  MyGUI::Widget* m_pSteamPageButton = nullptr;
  MyGUI::Widget* m_pSteamButton = nullptr;
  // The blueprint whose workshop image is being drawn, the item it updates (0: a new one) and the
  // image's file; then the publication's handle and the blueprint's name for its pop-up.
  std::shared_ptr<UgcBase> m_pUploadContent;
  uint64_t m_uUploadUpdateId = 0;
  std::string m_sUploadImage;
  uint64_t m_uUploadHandle = 0;
  std::string m_sUploadName;
  std::shared_ptr<UgcBase> m_pUploaded;
  int32_t m_iUploadRequest = 0; // the picture request of the workshop image
  MyGUI::Widget* m_pCameraIconButton = nullptr;
  // Icons asked for, by picture request: the blueprint each is for and the file it is drawn to.
  std::map<int32_t, std::shared_ptr<UgcBase>> m_mapIconRequests;
  std::map<int32_t, std::string> m_mapRequestPaths;
  MyGUI::EditBox* m_pNameBox = nullptr;
  MyGUI::TextBox* m_pAuthorText = nullptr;
  MyGUI::EditBox* m_pDescriptionBox = nullptr;
  MyGUI::EditBox* m_pSearchBox = nullptr;
  MyGUI::ItemBox* m_pPartGrid = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  MyGUI::Widget* m_pImportButton = nullptr;
  MyGUI::Widget* m_pDeleteButton = nullptr;
  MyGUI::TextBox* m_pMessageText = nullptr;
  // Where the layout puts the message (over the part grid).
  MyGUI::IntCoord m_messageCoord;
  // The blueprint whose load was handed over last, and whether its file read as a blueprint:
  // Import refuses a selection not read yet and one that does not read.
  std::shared_ptr<UgcBase> m_pLoaded;
  bool m_bReadable = false;
  MyGUI::Button* m_pPartsTab = nullptr;
  MyGUI::Button* m_pDescriptionTab = nullptr;
  BlueprintGridGui m_grid;
  PartCountGrid m_partGrid;
  CreationPreview m_preview;
  std::string m_sSearch;
  // A name or description set by the window itself is not stored back.
  bool m_bFilling = false;
  class Listener;
  std::unique_ptr<Listener> m_pListener;
  // Last: destroyed first, it waits for the loads still running.
  BlueprintLoadTasks m_loads;
};
