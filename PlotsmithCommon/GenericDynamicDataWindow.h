#pragma once
// The editor window that edits one data file: a shared DynamicDataResource shown as an editable
// tree in a dynamic data view, with a menu bar for new files from the templates, open, save, save
// as, close, restore and refresh from disk. Edits mark the resource (the frame loop's pump records
// the undo entry and tells the listeners); Control+Z and Control+Shift+Z step its history. A file
// that does not read whole (not JSON, a value of the wrong type, a number outside its range) opens
// read-only with a status line naming the file and the member, and is never written back with the
// template's defaults; a save that fails says so in the status line and leaves the file as it was.
// The window also shows what the edited data describes: a renderable in the scene, the camera
// tracks of an effect as lines (the camera view following the effect's camera while it plays) and,
// inside the tile editor, a selector entity standing for the preview and one for every member
// whose template meta has a "displayTransform", kept in step with the data both ways. F5 reads
// the file's template again. Made by open (or by layouts under the type name
// "GenericDynamicDataWindow"); closeAll closes every one. Main thread only.
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/math/Transform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DynamicDataResource;
class DynamicDataView;
class Effect;
class LineBatch;
class TextureResource;
struct FrameSettings;
namespace DynamicData {
class Document;
class Object;
class Value;
} // namespace DynamicData
namespace MyGUI {
class TextBox;
}
namespace rend {
class Renderable;
}
namespace plotsmith {
class Entities;
}

class FileDialog;

class GenericDynamicDataWindow : public EditorWindow {
  MYGUI_RTTI_DERIVED(GenericDynamicDataWindow)

public:
  // One line of a camera track, as the line batch takes it: start, end, colour 0xRRGGBBAA.
  struct TrackLine {
    float arrStart[3];
    float arrEnd[3];
    uint32_t uColour;
  };
  static constexpr uint32_t kCurveColour = 0x0080FFFF;
  static constexpr uint32_t kStraightColour = 0x00CC00FF;
  static constexpr uint32_t kJumpCutColour = 0x7F7F7FFF;
  static constexpr int kMaxCurveLines = 128;
  // A member shown as an entity: its entity, the transform read from the data (local) and where
  // that puts it (world, the display transform composed with it), and the path keys of the members
  // holding position, scale and rotation (kNoMember when absent).
  static constexpr uint64_t kNoMember = ~uint64_t(0);
  struct DisplayEntry {
    plotsmith::Entity entity;
    Transform local;
    Transform world;
    uint64_t uPositionKey = kNoMember;
    uint64_t uScaleKey = kNoMember;
    uint64_t uRotationKey = kNoMember;
    bool bInUse = false;
  };

  using EntityAlive = std::function<bool(const plotsmith::Entity&)>;
  // Where display entities stand, for this window and for an entity parameter's display alike:
  // the editor's entities, the data with its template and the view that names its members (null:
  // unnamed), the transform the members' own are relative to, the group the entities are listed
  // in, the entries, how the owner tells its entities still alive, and what it adds to a new
  // entity's selector (its callbacks, anything of its own) once the shared fields are set.
  struct DisplaySite {
    plotsmith::Entities& entities;
    const DynamicData::Document& document;
    const DynamicDataView* pView;
    const Transform& displayTransform;
    const std::string& sGroup;
    std::map<uint64_t, DisplayEntry>& mapEntries;
    EntityAlive isAlive;
    std::function<void(uint64_t uMemberKey, const DynamicData::Object& transformMeta,
                       plotsmith::EntityCreateArgs::Selector& payload)>
        completePayload;
  };
  // The entity of a member whose meta has a "displayTransform": its entry read afresh from the
  // data, its living entity moved there (through its kind and icon only, so that the tile stays
  // unmodified) or a selector made for it; the null entity for any other member.
  static plotsmith::Entity syncDisplayEntity(const DisplaySite& site, uint64_t uMemberKey);
  // Every object with fixed keys in the value's subtree gets its entity.
  static void syncDisplayEntities(const DisplaySite& site, const DynamicData::Value& value);
  // An entity moved in the scene to a local transform: written into the entry's members that exist
  // and hold 3-vectors; whether any was written.
  static bool writeDisplayTransform(DynamicData::Document& document, const DisplayEntry& entry,
                                    const Transform& local);
  // The scene's selection of the entries' living entities copied into the view's.
  static void copySceneSelection(const plotsmith::Entities& entities,
                                 const std::map<uint64_t, DisplayEntry>& mapEntries,
                                 const EntityAlive& isAlive, DynamicDataView& view);
  // Entries that the last rebuild did not show go, with their entities.
  static void dropUnusedEntries(plotsmith::Entities& entities, std::map<uint64_t, DisplayEntry>& mapEntries,
                                const EntityAlive& isAlive);

  GenericDynamicDataWindow();
  ~GenericDynamicDataWindow() override;

  // A window at the rectangle with the key focus; with a path (a data path, "$GAME_DATA/..."),
  // that file in it.
  static GenericDynamicDataWindow* open(const MyGUI::IntCoord& coord, const std::string& sPath);
  // A window at the usual place with the file of a full path (as a file dialog gives it); null,
  // logged, for a path outside the data folders.
  static GenericDynamicDataWindow* openFile(const std::string& sFullPath);
  // A window at the rectangle on a data file with its top-level member of that name selected (an
  // effect of an effect set file, say); null, logged, when the path lies outside the data folders,
  // the file does not read as a data file or it holds no such member.
  static GenericDynamicDataWindow* openMember(const MyGUI::IntCoord& coord, const std::string& sPath,
                                              const std::string& sMember);
  // Every data window of the GUI closed (their resources released first).
  static void closeAll();
  static void registerFactory();
  // The key of a document's root row.
  static uint64_t rootKey();

  void setResource(std::shared_ptr<DynamicDataResource> pResource, uint64_t uRootKey);
  void closeResource();
  // Loads a data path into the window, checking what it reads (the read-only rules above).
  void openPath(const std::string& sDataPath);
  // The open dialog ("json (.json, .rend)"); the chosen file replaces the window's.
  void openWithDialog();
  void openChosenFile(const std::string& sFullPath);
  // Writes the file (asking for a path first for a new one); refused while read-only.
  void save();
  void saveAs();
  void saveAsPath(const std::string& sFullPath);
  // After a save: the effect library reads the file again when it is one of its effect sets.
  static void rereadEffectSet(const std::string& sPath);
  // Closes at once, whatever the file holds (a close the user asked for goes through update, which
  // asks first over unsaved edits).
  void close();
  // Whether the window holds edits that closing it or replacing its file would drop: its document
  // differs from the file as last read or saved (a new file: it was edited), it is not read-only,
  // and no other data window holds the same file.
  bool hasUnsavedEdits() const;
  // fnDrop at once when nothing unsaved would go, else once the user answered Yes to "Unsaved
  // changes" naming the file (the edits are then dropped: the document goes back to the file, as
  // the next reading of the file shows it); No keeps everything as it is. One question at a time.
  void askBeforeDropping(std::function<void()> fnDrop);
  bool isAskingBeforeDropping() const { return m_bAsking; }
  // The files of every data window that holds unsaved edits (the editor asks over them before it
  // is left).
  static std::vector<std::string> filesWithUnsavedEdits();
  // Every data window's file back to what was last read or saved (the user chose to drop them).
  static void dropAllUnsavedEdits();
  // Edit > Restore From Disk: the file read again becomes the saved state and the document; the
  // edits before it stay in the history.
  void restoreFromDisk();
  // Edit > Refresh Disk Data: only the saved state is read again.
  void refreshDiskData();
  void updateMenu();
  void updateCaption();

  void update() override;
  void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key) override;
  void onDockKey(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character) override;

  // Rebuilds the previews of the data (below); called when the display is dirty.
  void refreshDisplay();
  // Moves every preview.
  void setDisplayTransform(const Transform& transform);

  // The view reported an edit: the resource is marked changed.
  void onValueChanged();
  // F5: the template of the file read again, and every loaded file of it read again under it.
  void reloadTemplate();

  // Inside the tile editor: the entity of a member whose meta has a "displayTransform" (made or
  // moved to the data's values), the null entity for any other member.
  plotsmith::Entity syncDisplayEntity(uint64_t uMemberKey);
  const std::map<uint64_t, DisplayEntry>& getDisplayEntries() const { return m_mapDisplayEntries; }
  plotsmith::Entity getPreviewEntity() const { return m_previewEntity; }
  // The entity whose data the preview stands for (the node an effect was opened from): with the
  // preview selected the properties window shows that entity's rows, and closing the window hands
  // the selection back to it. The null entity: the preview is its own.
  void setPreviewOwner(const plotsmith::Entity& owner);
  plotsmith::Entity getPreviewOwner() const { return m_previewOwner; }
  // True when a selected row of the view is the node or a direct member of it.
  bool isSelectedWithin(uint64_t uKey) const;

  const std::shared_ptr<DynamicDataResource>& getResource() const { return m_spResource; }
  DynamicDataView* getView() const { return m_pView; }
  bool isReadOnly() const { return m_bReadOnly; }
  // The status line's text (empty while all is well) and whether it reports a fault.
  const std::string& getStatus() const { return m_sStatus; }
  MyGUI::TextBox* getStatusBox() const { return m_pStatus; }
  const std::string& getCaptionText() const { return m_sCaption; }
  const std::shared_ptr<rend::Renderable>& getPreviewRenderable() const { return m_spPreviewRenderable; }
  const std::shared_ptr<Effect>& getPreviewEffect() const { return m_spPreviewEffect; }
  bool isAutoPlay() const { return m_bAutoPlay; }
  LineBatch* getLineBatch() const { return m_pLineBatch; }
  const Transform& getDisplayTransform() const { return m_displayTransform; }

  // The lines of an effect definition's camera tracks ("effectList" parts of type "cameraTrack"),
  // every point moved by the matrix.
  static std::vector<TrackLine> collectCameraTrackLines(const DynamicData::Value& effect, const Mat4& matrix);

  // The frame settings a "frame_render_settings" file is previewed in (the editor's own, set by
  // its core); null: such files preview nothing.
  static FrameSettings* s_pPreviewFrameSettings;

  // Problems of a document that make it read-only: values outside the "min" and "max" of their
  // template place, as "'<member path>' is <value>, outside <min> to <max>".
  static std::vector<std::string> findRangeProblems(const DynamicDataResource& resource);

protected:
  void initialiseOverride() override;
  void shutdownOverride() override;

private:
  // The view: made in initialiseOverride, placed below the menu bar, shown the resource's document.
  void createView();
  void placeView(const MyGUI::IntCoord& coord);
  void showDocument(uint64_t uRootKey);
  void forwardKeyToView(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  // The view's first source of choices: the material names of the file's category for a place
  // whose meta says "optionsCategory": "material".
  std::vector<std::string> optionsFor(uint64_t uKey) const;
  void onViewKeyReleased(DynamicDataView* pSender, MyGUI::KeyCode key);
  void onViewKeyPressed(DynamicDataView* pSender, MyGUI::KeyCode key, MyGUI::Char character);
  void onViewDataChanged(DynamicDataView* pSender);
  void onViewSelectionChanged(DynamicDataView* pSender);

  void onResourceChanged(const std::shared_ptr<DynamicDataResource>& pResource);
  void onSelectionChanged();
  // The key focus moved: the previews that follow the focused window are looked at again.
  void onFocusChanged(EditorWindow* pWindow);
  void setStatus(const std::string& sText, bool bFault);
  // Restore or refresh found the file unreadable: the status says why (where the parser stopped).
  void reportUnreadable();
  void layoutChildren();
  bool previewRenderable(const DynamicData::Value& value);
  void loadRenderablePreview(uint64_t uHash, const std::string& sJson, uint8_t uCategory);
  void removeRenderablePreview();
  bool previewEffect(const DynamicData::Value& value);
  void removeEffectPreview();
  void toggleEffect();
  void previewFrameRenderSettings(const DynamicData::Value& root);
  bool drawCameraTracks(const DynamicData::Value& effect);
  void destroyLineBatch();
  // The editor's entity manager while it is the one the window's entities live in.
  plotsmith::Entities* entities();
  bool entityAlive(const plotsmith::Entity& entity);
  // This window's site of its display entities (the editor's entities and a document needed).
  DisplaySite displaySite(plotsmith::Entities& entities, const DynamicData::Document& document);
  void refreshPreviewEntity(bool bPreviewShown, const Aabb& bounds);
  void syncEntitySelection(bool bViewSelectionChanged, bool bEntitySelectionChanged);
  void onDisplayEntityMoved(uint64_t uKey, const Transform& transform);
  void onDisplayEntityDestroyed(uint64_t uKey, bool bByUser);
  bool onDisplayEntityDuplicate(uint64_t uKey, plotsmith::Entity& result);
  void destroyAllEntities();
  void handSelectionToOwner();
  void followEffectCamera();
  uint64_t firstSelectedKey() const;

  DynamicDataView* m_pView = nullptr;
  std::shared_ptr<DynamicDataResource> m_spResource;
  std::shared_ptr<rend::Renderable> m_spPreviewRenderable;
  uint64_t m_uRenderableHash = 0;
  std::shared_ptr<Effect> m_spPreviewEffect;
  uint64_t m_uEffectHash = 0;
  Transform m_displayTransform;
  bool m_bDisplayDirty = false;
  bool m_bSelectionChanged = false;
  bool m_bAutoPlay = false;
  bool m_bRestartPending = false;
  int32_t m_iRestartTime = 0;
  std::string m_strDisplayName = "Display";
  plotsmith::Entity m_previewEntity;
  plotsmith::Entity m_previewOwner;
  std::map<uint64_t, DisplayEntry> m_mapDisplayEntries;
  // The entity manager the entities above were made in: a later one does not hold them.
  plotsmith::Entities* m_pEntityOwner = nullptr;
  bool m_bEntitySelectionChanged = false;
  LineBatch* m_pLineBatch = nullptr;
  TextureResource* m_pTrackTexture = nullptr;

  MyGUI::TextBox* m_pStatus = nullptr;
  std::string m_sStatus;
  bool m_bStatusFault = false;
  // The client width the status was last broken into lines for.
  int m_iStatusWidth = 0;
  bool m_bReadOnly = false;
  std::string m_sCaption;
  // The file dialog this window opened and still waits on (its callback holds the window): it is
  // cancelled when the window goes, however it goes.
  FileDialog* m_pOwnDialog = nullptr;
  // The question over unsaved edits is showing; a second request waits for its answer.
  bool m_bAsking = false;
  // Remembers the dialog just opened (when it opened) as the window's own.
  void ownDialog(bool bShown);
  void cancelOwnDialog();
  // After every read of the file (open, restore, refresh): read-only while the file read has
  // members that do not fit the template or its ranges, writable once it reads whole.
  void applyReadRule(const char* szHow);
};
