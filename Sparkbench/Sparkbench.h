#pragma once
// The particle editor's application object: one per process, made by the program's entry after the
// bootstrap. It owns the tool's particle system manager with the preview instance of the edited
// system, the settings, the open file's state and the preview camera; it runs the frame loop
// (pacing, ticks, window messages, shortcuts, preview update, render and present, orbit camera by
// mouse) and hears the window's events. Main thread only.
#include "Sparkbench/SparkbenchSettings.h"
#include "Sparkbench/SparkbenchUndoStack.h"
#include "bootstrap/ToolWindow.h"
#include "core/math/MathTypes.h"
#include "effect/EffectHooks.h"

#include <cxxopts.hpp>
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DebrisManager;
class ParticleSystemData;
class PhysicsBase;
struct RenderQualitySettings;
class ShapeManager;
class TransformManager;
struct GradientNode;
struct GraphNode;
class SparkbenchInterface;
class ParticleSystemManager;
class RigworkBootstrap;
class SteamWorkshopManager;
class UgcBase;

// The tick clock of the frame loop: time not yet ticked, ticks of this frame, the tick number and
// the ticks dropped.
struct SparkbenchTicks {
  static constexpr float kTick = 0.025f;
  static constexpr uint32_t kMaxTicksPerFrame = 2;
  float fAccumulator = 0.0f;
  uint32_t uFrameTicks = 0;
  uint32_t uTickNumber = 0;
  uint32_t uSkipped = 0;
  // Counts at most two ticks of the frame time and drops further whole ticks.
  void advance(float fFrameTime);
};

// The orbit camera of the preview: the 3D view circles a target, the 2D view pans over it.
struct SparkbenchOrbit {
  static constexpr float kMinDistance = 2.0f;
  static constexpr float kMaxDistance = 100.0f;
  static constexpr float kMinPitch = 0.001f;
  static constexpr float kMaxPitch = 3.1405928f;
  float fDistance = 2.0f;
  float fYaw = 0.0f;
  float fPitch = 1.5707964f; // from the +z axis
  Vec3 target{0.0f};
  // The wheel delta (previous minus current, 120 a notch) moves half a unit a notch.
  void zoom(int32_t iWheelDelta);
  // A drag by (dx, dy) pixels (previous minus current) turns yaw and pitch.
  void turn(int32_t iDx, int32_t iDy);
  // Distance 2, pitch a right angle, target the origin; the yaw stays.
  void reset();
  Vec3 eye() const;
};

class Sparkbench : public IWindowEventReceiver {
public:
  // The fastest frame rate: a pass shorter than this runs no frame.
  static constexpr double kMinFrameTime = 0.0060606;
  static constexpr float kMaxFrameTime = 0.075f;
  static constexpr const char* kDefaultWorkspace = "$GAME_DATA/Particles/";
  // The world the preview instance plays in: its debris particles fall in the tool's own physics.
  static constexpr uint16_t kPreviewWorld = 0;

  explicit Sparkbench(RigworkBootstrap& bootstrap);
  ~Sparkbench() override;
  Sparkbench(const Sparkbench&) = delete;
  Sparkbench& operator=(const Sparkbench&) = delete;

  // The set-up: the content folders and the content "--ugc" names, the particle system manager and
  // its preview, the settings, the last open file.
  bool init(const cxxopts::ParseResult& options);
  // The frame loop until the window closes or the process is asked to quit; true when it ends.
  bool run();
  // One pass of the loop: waits for the next frame's time, then runs it; false once the loop ends.
  bool runPass();
  void update(float fDt);
  void render(float fDt);

  void onActivate(bool bActive) override;
  void onSetCursor() override;
  void onResize(uint16_t uWidth, uint16_t uHeight) override;
  // Dropped files are not opened.
  void onFilesDropped(const std::vector<std::string>&, int32_t, int32_t) override {}

  // ---- file commands (SparkbenchFiles.cpp) ----
  // Opens a particle system file given as a data path in a particle workspace ("$*/Particles/")
  // into the document, which the preview plays; refused with a warning box otherwise (the open
  // document stays).
  void openFile(std::string sPath);
  // The open dialog; the chosen file is opened once it proved readable.
  void openDialog();
  // A new document of one default emitter, not yet saved anywhere (after asking, when the open
  // one holds unsaved edits).
  void newDocument();
  // Whether the document's text differs from its file's (a new document: from what New made).
  bool hasUnsavedEdits() const;
  // Runs fnDrop at once when nothing unsaved would be lost, else once the user agreed to lose it
  // ("You have unsaved changes, ..." on a yes/no pop-up; No keeps the document).
  void askBeforeDroppingEdits(std::function<void()> fnDrop);
  // Drops the document, its selection and undo history, and clears the preview.
  void closeDocument();
  // Writes the document to its file when its text differs from what was last written there (a new
  // document asks for a path first); the old file is replaced whole or not at all.
  void save();
  // Asks for a path in a particle workspace and saves there.
  void saveAs();
  // The path to save to chosen (a file path or a data path): ".json" appended when missing, refused
  // with a warning unless it lies in a particle workspace.
  void saveToChosenPath(const std::string& sChosen);

  // ---- undo history (SparkbenchHistory.cpp) ----
  // Takes a snapshot of the document when its text changed; with bReset the history restarts.
  // True when the text was a new step (the preview was then loaded from it).
  bool saveState(bool bReset);
  void undo();
  void redo();
  // The current snapshot read again, the preview rebuilt and restarted.
  void reload();
  // Reads a snapshot's text into the document and the preview; a text the reader refuses is
  // reported and leaves the document as it was.
  void restoreSnapshot(const std::string& sText, bool bForce);
  // Hides the shared right-click menu: its entries name records of the document being replaced.
  static void closeDocumentMenus();
  // Once a frame after the present: while an edit goes on the preview follows at most every 17 ms;
  // once it settled (button up, 150 ms) one snapshot is taken.
  void updateEditHistory();
  const SparkbenchUndoStack& getUndoStack() const { return m_undo; }
  bool isEdited() const { return m_bEditedFlag; }
  // Milliseconds of a monotonic clock.
  static int64_t clockMs();

  // ---- the interface's actions (SparkbenchActions.cpp)
  // The interface is rebuilt at the start of the next frame's render.
  void requestRebuild() { m_bRebuildRequested = true; }
  bool isRebuildRequested() const { return m_bRebuildRequested; }
  int32_t getSelectedEmitter() const { return m_iSelectedEmitter; }
  void setSelectedEmitter(int32_t iGuid) { m_iSelectedEmitter = iGuid; }
  int32_t getPreviewQuality() const { return m_iPreviewQuality; }
  // The preview's particle quality (1 low, 2 medium, 3 high), handed on with the renderer's
  // quality settings.
  void setPreviewQuality(int32_t iQuality);
  // The camera reset to its start in that view (0 the 3D view, 1 the 2D one).
  void resetCamera(int32_t iViewMode);
  // The window's quit: the loop ends after this frame.
  void requestExit();
  // Drops the current path from the opened files and opens the one before it.
  void openPreviousFile();
  // Each selects what it made and notes the edit.
  void addRootEmitter();
  void addSubEmitter(int32_t iParentGuid);
  void duplicateEmitter(int32_t iGuid);
  void copyEmitter(int32_t iGuid);
  void pasteEmitter();
  void moveEmitter(int32_t iGuid, bool bUp);
  void deleteEmitter(int32_t iGuid);
  SparkbenchInterface* getInterface() const { return m_pInterface.get(); }
  // Which colour the colour picker edits: 0 none, 1 the selected emitter's label colour, 2 its base
  // colour, 4 the preview's background.
  int32_t getColorTarget() const { return m_iColorTarget; }
  void setColorTarget(int32_t iTarget) { m_iColorTarget = iTarget; }
  // The four floats of that colour, or null when there is none to edit (3: node
  // getGradientNodeIndex of the edited gradient).
  float* getEditedColor();
  // What the gradient editor edits: 0 nothing, 1 the selected emitter's start colours, 2 the
  // gradient of the selected emitter's effect whose guid is getSelectedEffect.
  int32_t getGradientTarget() const { return m_iGradientTarget; }
  void setGradientTarget(int32_t iTarget) { m_iGradientTarget = iTarget; }
  int32_t getGradientNodeIndex() const { return m_iGradientNodeIndex; }
  void setGradientNodeIndex(int32_t iIndex) { m_iGradientNodeIndex = iIndex; }
  // What the graph editor edits: 1 the graph of the selected emitter's effect whose guid is
  // getSelectedEffect, any other value nothing.
  int32_t getGraphTarget() const { return m_iGraphTarget; }
  void setGraphTarget(int32_t iTarget) { m_iGraphTarget = iTarget; }
  int32_t getGraphNodeIndex() const { return m_iGraphNodeIndex; }
  void setGraphNodeIndex(int32_t iIndex) { m_iGraphNodeIndex = iIndex; }
  int32_t getSelectedEffect() const { return m_iSelectedEffect; }
  void setSelectedEffect(int32_t iGuid) { m_iSelectedEffect = iGuid; }
  // The edited gradient and graph in the document, or null (also for an empty effect list).
  std::vector<GradientNode>* getEditedGradient();
  std::vector<GraphNode>* getEditedGraph();

  // An edit happened: the preview follows, and the edit becomes an undo step once it settled.
  void notifyEdited();
  // Whether a data path lies in a particle workspace, and its workspace folder (up to and
  // including the first "/Particles/").
  static bool isParticleWorkspacePath(const std::string& sPath);
  static std::string workspaceOf(const std::string& sPath);
  // The form a file row's path is kept in: the current content's placeholders ("$CONTENT_DATA",
  // "$MOD_DATA") made its own key, a data path upgraded, a relative path taken from the workspace
  // folder and keyed; empty when it names no file under a data folder.
  std::string toStoredPath(const std::string& sPath) const;
  // A path (data path or file path, a backslash read as "/") made absolute and keyed by the data folder
  // that holds it; empty (logged) when none does.
  static std::string toDataPath(const std::string& sPath);
  // The content "--ugc" named, which the tool works on (its files keyed "$CONTENT_DATA" and played
  // as the game plays them); null when none.
  const std::shared_ptr<UgcBase>& getContent() const { return m_pContent; }
  // The document's JSON as the preview plays it: the current content's placeholders resolved.
  Json::Value previewJson() const;
  // The preview projection (reversed depth: 1 at the near plane, 0 at the far one).
  static Mat4 reversedPerspective(float fFovDegrees, float fWidth, float fHeight, float fNear, float fFar);

  // The selectable material names of mesh emitters: the part materials of the full-transform
  // category that are listed (flag bit 0) and not skinned, skeletal or anisotropic, in the
  // category's order. An index outside the list gives the empty name.
  const std::vector<std::string>& getMaterialNames() const { return m_vecMaterialNames; }
  std::string getMaterialName(int32_t iIndex) const;

  SparkbenchSettings& getSettings() { return m_settings; }
  // The screen's window places and section states into the settings' layout (before the last write).
  void storeLayout();
  // Editor > Reset Layout: the screen as its layout file built it.
  void resetLayout();
  ParticleSystemManager* getParticleSystemManager() const { return m_pParticles.get(); }
  // The shape database, debris manager and physics the tool made for its preview (null when the
  // process had them already).
  ShapeManager* getShapeManager() const { return m_pShapes.get(); }
  DebrisManager* getDebrisManager() const { return m_pDebris.get(); }
  ParticleSystemData* getDocument() const { return m_pDocument.get(); }
  uint32_t getPreviewHandle() const { return m_uPreviewHandle; }
  const std::string& getCurrentFile() const { return m_sCurrentFile; }
  const std::string& getLastSavedText() const { return m_sLastSavedText; }
  const std::string& getWorkspace() const { return m_sWorkspace; }
  const std::vector<std::string>& getFileHistory() const { return m_vecFileHistory; }
  const SparkbenchOrbit& getOrbit() const { return m_orbit; }
  // The preview's view and projection as the frame draws them, the eye they look from and the
  // view's size in pixels.
  void getPreviewView(Mat4& view, Mat4& projection) const;
  Vec3 getCameraPosition() const;
  float getViewWidth() const { return m_fWindowWidth; }
  float getViewHeight() const { return m_fWindowHeight; }
  const SparkbenchTicks& getTicks() const { return m_ticks; }
  bool isActive() const { return m_bActive; }
  int32_t getViewMode() const { return m_iViewMode; }
  void setViewMode(int32_t iMode) { m_iViewMode = iMode; }

private:
  // The parts of New and Open that replace the document, once no edit is lost unasked.
  void makeNewDocument();
  void takeOpenedDocument(const std::string& sPath, std::unique_ptr<ParticleSystemData> pRead);
  void setUpContent(const cxxopts::ParseResult& options);
  // (SparkbenchServices.cpp) The renderer's options and lighting, the shape database, debris,
  // physics and transform store, and the effect hooks that draw particles through them.
  void startPreviewServices();
  void updatePreviewServices(float fDt);
  void stopPreviewServices();
  // Before a save to another workspace folder: every relative file path that would name another
  // file from there is made keyed, so that it still names the same one; a file that is in neither
  // place is warned about.
  void keepFilePathsFor(const std::string& sNewWorkspace);
  void loadPreview(bool bForce);
  void buildMaterialList();
  void handleShortcuts();
  void moveCamera();
  void updatePreviewInstance();
  void computeView(Mat4& view, Mat4& projection, float& fNear, float& fFar) const;

  RigworkBootstrap& m_bootstrap;
  std::shared_ptr<SteamWorkshopManager> m_pWorkshop;
  std::shared_ptr<UgcBase> m_pContent;
  SparkbenchSettings m_settings;
  std::unique_ptr<ShapeManager> m_pShapes;
  std::unique_ptr<DebrisManager> m_pDebris;
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::unique_ptr<TransformManager> m_pTransforms;
  EffectHooks m_previousEffectHooks;
  bool m_bEffectHooksSet = false;
  std::unique_ptr<RenderQualitySettings> m_pPreviousRenderOptions; // set while the tool's are in force
  int32_t m_iPreviousSceneMode = 0;
  std::unique_ptr<ParticleSystemManager> m_pParticles;
  std::vector<std::string> m_vecFileHistory;
  Vec3 m_previewRotation{0.0f}; // degrees
  std::string m_sCurrentFile;
  std::string m_sWorkspace;
  std::unique_ptr<ParticleSystemData> m_pDocument;
  std::unique_ptr<SparkbenchInterface> m_pInterface;
  int32_t m_iPreviewQuality = 3;
  int32_t m_iColorTarget = 0;
  std::vector<std::string> m_vecMaterialNames;
  std::string m_sLastSavedText;
  SparkbenchUndoStack m_undo;
  bool m_bSnapshotCheckPending = false;
  int64_t m_iLastEditClock = 0;
  int64_t m_iLastCheckClock = 0;
  int64_t m_iLastLiveRefresh = 0;
  uint64_t m_uLastVerifiedHash = 0;
  int32_t m_iSelectedEmitter = 0;
  int32_t m_iSelectedEffect = 0;
  int32_t m_iGradientTarget = 0;
  int32_t m_iGradientNodeIndex = 0;
  int32_t m_iGraphTarget = 0;
  int32_t m_iGraphNodeIndex = 0;
  bool m_bEditedFlag = false;
  bool m_bRebuildRequested = false;
  // What New made, to tell an untouched new document from an edited one.
  std::string m_sNewDocumentText;
  // A question about unsaved edits waits for its answer.
  bool m_bDropAsked = false;
  // The window's close was agreed to: the loop ends.
  bool m_bLeaving = false;
  SparkbenchOrbit m_orbit;
  int32_t m_iViewMode = 0; // 0 the 3D view, 1 the 2D view
  float m_fFov = 45.0f;
  float m_fWindowWidth = 1280.0f;
  float m_fWindowHeight = 720.0f;
  uint32_t m_uPreviewHandle = 0x0000FFFF;
  bool m_bActive = true;
  bool m_bRunning = false;
  std::chrono::steady_clock::time_point m_lastFrame;
  SparkbenchTicks m_ticks;
};

extern Sparkbench* g_sparkbench;
