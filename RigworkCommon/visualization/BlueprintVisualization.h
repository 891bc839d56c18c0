#pragma once
// A ghost of a creation drawn in a world without existing in it: the preview of a blueprint a
// script loads, of one block or part, or the ghost a builder guide lays over a creation being
// built. Its blueprint is turned into ghost bodies (block grids) and ghost parts in up to three
// sets, each drawn in its own render queues and visualisation style: the pending set (a plain
// ghost, or the later stages of a guide), the current set (the guide's stage being built) and the
// obstruction set (blocks in the way). A ghost is placed by a transform of its own (position,
// rotation, scale) or, for a guide, on the real bodies of the creation.
//
// The visualisations live in the slots of the BlueprintVisualizationManager pool, which builds,
// registers and destroys them once per frame. Main thread only.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "renderer/CreationRendering.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class ChildShape;
class RigidBody;
class ShapeGridData;
class LineBatch;
class GuiInterface;
struct BlueprintMatchResult;

// The drawn form of a registered ghost set (its shape group and render system).
struct GhostCollection;

struct GhostBodyEntry {
  uint32_t uRenderId = ~0u;
  std::shared_ptr<ShapeGridData> pGrid;
  uint32_t uTransformIndex = 0;

  // The body's block grid, made empty on first use (null after a failed allocation).
  const std::shared_ptr<ShapeGridData>& getOrCreateGrid(int iLine);
};

struct GhostPartEntry {
  enum Kind : uint32_t { Part = 0, Joint = 1, Slant = 2 };
  uint64_t uBodyIndex = 0; // into the set's bodies
  uint64_t uRenderId = ~0ull;
  Uuid uuid;
  Vec3 position{0.0f}; // metres in the body frame: the centre for parts and slants
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3i bounds{1, 1, 1};
  uint32_t uColor = 0;
  uint32_t uKind = Part;
};

struct GhostShapeSet {
  static constexpr uint64_t kDefaultQueueMask = 0x30000000ull; // queues 28 and 29
  static constexpr uint8_t kDefaultStyle = 10;

  std::vector<GhostBodyEntry> vecBodies;
  std::vector<GhostPartEntry> vecParts;
  std::unique_ptr<GhostCollection> pCollection; // null until registered
  uint64_t uQueueMask = kDefaultQueueMask;
  uint8_t uRebuild = 0; // 1: every block face meshed into the visualisation array
  uint8_t bUseBodyMap = 1;
  uint8_t uStyle = kDefaultStyle;

  GhostShapeSet();
  ~GhostShapeSet();
  GhostShapeSet(GhostShapeSet&&) noexcept;
  GhostShapeSet& operator=(GhostShapeSet&&) noexcept;

  // Bodies and parts emptied, the render settings back to the defaults.
  void clear();
  // At least n bodies.
  void growBodies(size_t uCount);
};

struct ConnectionLine {
  uint32_t uFromTransform = 0, uToTransform = 0;
  uint32_t uColor = 0;
  Vec3 fromPoint{0.0f}, toPoint{0.0f}; // body frames of the two ends
};

struct PinEntry {
  std::shared_ptr<GuiInterface> pInterface;
  int32_t iTransformIndex = -1;
  bool bOpen = false; // as last asked of the interface
};

class BlueprintVisualization {
public:
  // Ids from one program-wide counter, taken by every build; used in log texts.
  static int32_t nextId();
  // The ids of the own transforms lie apart from the other users' custom transforms.
  static constexpr uint32_t kOwnTransformIdBase = 0x42560000u;
  static constexpr int16_t kNoWorld = -2;
  // Builder guides refuse creations of more shapes than this.
  static constexpr uint32_t kMaxGuideShapes = 10000;

  BlueprintVisualization();
  ~BlueprintVisualization();
  BlueprintVisualization(BlueprintVisualization&&) noexcept;
  BlueprintVisualization& operator=(BlueprintVisualization&&) noexcept;

  // A ghost of one shape at the visualisation's origin (a block of the given size, a part, a
  // slant); any other shape leaves one empty body.
  void setShape(const Uuid& uuid, const Vec3i& size);
  // A ghost of a box of cells of a block, every face drawn, in the placement look of setShape; the
  // cells are drawn whether or not the shape database knows the block (the ghost's style colours
  // them, not the block's own look).
  void setBlockBox(const Uuid& block, const Vec3i& size);
  // The pending set emptied and given the placement look of setShape, with one empty body.
  void beginPlacementShapes();
  // A ghost of a whole blueprint ("bodies" with their "childs", "joints" drawn at their first
  // reference), appended to the pending set; returns the number of blocks it read.
  uint32_t loadFromJson(const Json::Value& blueprint);
  // A kit about to be built: the pending set emptied, given the placement look of setShape, and
  // the kit's blueprint loaded into it; returns the number of its blocks.
  uint32_t loadPlacementFromJson(const Json::Value& blueprint);
  bool readChild(const Json::Value& child, GhostShapeSet& set, uint64_t uBodyIndex);
  // The ghost entry of a joint; a nil uuid when it yields nothing.
  GhostPartEntry readJoint(const Json::Value& joint) const;

  // Registration with the drawing of the visualisation's world.
  void addToRenderGroup();
  void removeFromRenderGroup();
  bool isRegistered() const { return m_bRegistered != 0; }
  // Shown or hidden with the world on screen (a registered ghost of another world is not drawn).
  void setDrawn(bool bDrawn);
  // Kept out of the frame by its owner although its world is shown (until reset).
  void setHidden(bool bHidden);
  // The drawn form of the pending set (null while unregistered).
  GhostCollection* getPendingCollection() const { return m_pending.pCollection.get(); }

  // Back to the state of a free slot.
  void reset();
  // Per frame: the own transform, then a builder guide's pins and lines.
  void frameUpdate(LineBatch* pArrowLines, LineBatch* pErrorLines);

  // Builder guides.
  void createBuilderGuide(const std::shared_ptr<ChildShape>& pHost, const std::string& sBlueprintPath,
                          bool bLenient, const std::string& sEffectName);
  void updateBuilderGuide();
  // A guide's pins over the missing parts, the connection ends and the wrong bearings, and the
  // pin that asks for the guide tool.
  const std::vector<PinEntry>& getPins() const { return m_vecPins; }
  const PinEntry& getToolPin() const { return m_toolPin; }
  // Real shapes that do not belong to a guide's blueprint are drawn again in red in the
  // obstruction queues.
  static constexpr uint64_t kHighlightQueueMask = 0x300000000ull;
  static constexpr uint8_t kObstructionStyle = 12;
  // Pin layouts and sizes (units of a 720-pixel-high screen).
  static constexpr const char* kPartPinLayout = "$GAME_DATA/Gui/Layouts/Quest/Quest_Partpin.layout";
  static constexpr const char* kOrderPinLayout =
      "$GAME_DATA/Gui/Layouts/Quest/Quest_Connectionorderpin.layout";
  static constexpr const char* kBearingPinLayout = "$GAME_DATA/Gui/Layouts/Quest/Quest_Rotbearingpin.layout";
  static constexpr const char* kToolPinLayout = "$GAME_DATA/Gui/Layouts/Quest/Quest_Toolpin.layout";

  // The visualisation style its pending set is drawn in (taken by the next frame update).
  void setStyle(uint8_t uStyle) { m_pending.uStyle = uStyle; }
  // Script placement; marks the own transform changed.
  void setPosition(const Vec3& position);
  void setRotation(const Quat& rotation);
  void setScale(const Vec3& scale);

  int32_t getId() const { return m_iId; }
  int16_t getWorldId() const { return m_iWorldId; }
  void setWorldId(int16_t iWorldId) { m_iWorldId = iWorldId; }
  const Vec3& getPosition() const { return m_position; }
  const Quat& getRotation() const { return m_rotation; }
  const Vec3& getScale() const { return m_scale; }
  uint32_t getOwnTransformIndex() const { return m_uOwnTransformIndex; }
  const GhostShapeSet& getPendingSet() const { return m_pending; }
  const GhostShapeSet& getCurrentSet() const { return m_current; }
  const GhostShapeSet& getObstructionSet() const { return m_obstruction; }
  const std::map<uint32_t, std::unordered_set<uint64_t>>& getShapeHighlights() const {
    return m_mapHighlights;
  }
  // The wrong shapes drawn again in the obstruction style at their bodies' transforms; null while
  // unregistered or when nothing is wrong.
  GhostCollection* getHighlightCollection() const { return m_pHighlights.get(); }
  const std::vector<ConnectionLine>& getConnectionOrderLines() const { return m_vecOrderLines; }
  const std::vector<ConnectionLine>& getWrongConnectionLines() const { return m_vecWrongLines; }
  const std::vector<Vec3>& getEffectPositions() const { return m_vecEffectPositions; }
  bool needsTool() const { return m_bNeedsTool != 0; }
  uint32_t getLastStage() const { return m_uLastStage; }
  bool wasLastComplete() const { return m_bLastComplete != 0; }
  uint32_t getMissingOfStage() const { return m_uGuideMissing; }
  const std::vector<std::shared_ptr<RigidBody>>& getCreationBodies() const { return m_vecCreationBodies; }
  // The visualisation's world matrix (translation x rotation x scale).
  Mat4 getOwnMatrix() const;

private:
  // The creation rendering of the ghost's world; null where none draws it.
  CreationRendering::WorldInstance* findWorldRendering() const;
  void addGhostSet(GhostShapeSet& set);
  // The highlights as filtered entries of the world's own bodies; false when a body is not there.
  bool addWorldHighlights(CreationRendering::WorldInstance& world);
  // The highlighted shapes of the creation's bodies (their parts, by render id) into a collection
  // of their own, each body at its render transform.
  void addHighlights();
  void updateOwnTransform();
  static void clearSet(GhostShapeSet& set);
  // Builder-guide steps (BuilderGuideVisualization.cpp).
  void clearGuide();
  void buildGuideGhosts(const BlueprintMatchResult& result, const BlueprintMatchResult& previous);
  // Its steps: the blocks in the way and the wrong connections; the parts, blocks (whole or by
  // their missing cells) and joints still to place, each pinned on the stage shown; the effects of
  // what was placed since the last update; the connection hints once the stage is placed.
  struct GuidePass;
  // The creation body a ghost body maps to; null when it maps to none.
  RigidBody* guideBody(int64_t iGhostBody) const;
  // The ghosts of the stage shown, or those of the stages after it.
  GhostShapeSet& stageSet(uint32_t uStage, int32_t iStage);
  void addEffectAt(RigidBody* pBody, const Vec3& local);
  void drawObstructions(GuidePass& pass);
  void drawWrongConnections(const BlueprintMatchResult& result);
  void drawMissingParts(GuidePass& pass);
  void drawMissingBlocks(GuidePass& pass);
  void drawMissingJoints(GuidePass& pass);
  void showConnectionHints(GuidePass& pass);
  void playPlacementEffects() const;
  void releasePins();
  static void releasePin(PinEntry& pin);
  static void setPinOpen(PinEntry& pin, bool bOpen);
  // A pin over a point of a ghost body's creation body, raised by a height; nothing when the ghost
  // body maps to no creation body.
  void addPin(const std::string& sText, const Uuid& icon, int64_t iGhostBody, const Vec3& point,
              float fHeight, const char* szLayout, int32_t iWidth, int32_t iHeight);
  void addPartPin(const Uuid& uuid, int64_t iGhostBody, const Vec3& point, bool bScaled);
  void addToolPin();
  // Per frame: the pins show while the guide needs no tool or the player holds it; the tool pin
  // the other way round.
  // The pins' visibility, then (while the guide tool is held) this frame's lines into the batches.
  void updatePins(LineBatch* pArrowLines, LineBatch* pErrorLines);
  // The render transform of creation body n (a body without one gets one the guide keeps).
  uint32_t creationTransformIndex(size_t uBody);
  void destroyStaticTransforms();
  static uint32_t nextStaticTransformId();

  int32_t m_iId = 0;
  Vec3 m_position{0.0f};
  Vec3 m_scale{1.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  int16_t m_iWorldId = kNoWorld;
  GhostShapeSet m_pending;
  GhostShapeSet m_current;
  GhostShapeSet m_obstruction;
  std::map<uint32_t, std::unordered_set<uint64_t>> m_mapHighlights;
  std::unique_ptr<GhostCollection> m_pHighlights;
  uint8_t m_bRegistered = 0;
  bool m_bDrawn = true; // the world on screen is the ghost's
  bool m_bHidden = false;
  std::vector<ConnectionLine> m_vecOrderLines;
  std::vector<ConnectionLine> m_vecWrongLines;
  std::vector<PinEntry> m_vecPins;
  uint32_t m_uOwnTransformIndex = 0;
  uint8_t m_bTransformDirty = 0;
  bool m_bOwnTransform = false; // the custom transform exists
  Json::Value m_blueprint;
  std::shared_ptr<ChildShape> m_pHost;
  std::vector<std::shared_ptr<RigidBody>> m_vecCreationBodies;
  std::vector<uint32_t> m_vecBodyIndexMap;
  uint8_t m_bLenient = 0;
  uint8_t m_bNeedsTool = 0;
  PinEntry m_toolPin;
  std::shared_ptr<BlueprintMatchResult> m_pPrevious;
  std::vector<Vec3> m_vecEffectPositions;
  uint8_t m_bLastComplete = 0;
  uint32_t m_uLastStage = 0;
  std::string m_sEffectName;
  struct StaticTransform {
    uint32_t uId = 0, uIndex = 0;
    bool bMade = false;
  };
  std::vector<StaticTransform> m_vecStaticTransforms;
  uint32_t m_uGuideMissing = 0; // shapes, cells and joints of the current stage still missing
};
