#pragma once
// The client's build visualisation, one per client game (made and released by the client world).
// What the local player's build logic shows, set each frame before rendering: the removal box (the
// box of cells dragged over a body's blocks: drag state, body, size in cells, world transform), the
// construction's candidate (its shape, box, blocked flag, world placement and axes), the joints it
// would attach to, and the drag preview started by holding the build key; and the cells scripts
// mark for one frame (block markers, each drawn as a one-cell box ghost). The candidate of a block,
// part or kit is drawn as its ghost (ShapeVisualization), the joints it would attach to are drawn
// highlighted (JointHighlight) and the removal box as a box ghost in the ghost pool (box 0 of the
// six block boxes) by the per-frame update; the drag preview is state only so far. Every ghost and
// highlight is drawn by the one visualisation shape render system, which the hub holds; the guide
// lines the connect tool lists here are drawn by the hub's line batch.
// Main thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "renderer/LineBatch.h"
#include "visualization/BlockBoxVisualization.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/CreationVisualization.h"
#include "visualization/JointHighlight.h"
#include "visualization/LiftGraphics.h"
#include "visualization/ShapeVisualization.h"
#include "visualization/VisualizationShapeRenderSystem.h"

#include <array>
#include <memory>

#include <cstdint>
#include <vector>

namespace rend {
class ShapeGroupI;
} // namespace rend

class AnimatedMesh;
class SkinnedModel;

class Visualization {
public:
  struct RemovalBox {
    int32_t iState = 0;   // the drag state: 1 while a box is dragged, 0 for none
    int32_t iBodyId = -1; // the body dragged over, -1 for none
    Vec3i size{1, 1, 1};  // cells per axis
    Mat4 transform = Mat4::identity;
  };

  Visualization();
  ~Visualization();
  Visualization(const Visualization&) = delete;
  Visualization& operator=(const Visualization&) = delete;

  struct ShapePreview {
    bool bShown = false;   // false over a shape that forbids building
    int32_t iState = 0;    // 1 while a placement is computed, 0 for none
    Uuid shapeUuid;        // the candidate's shape (a kit's preview stands for its blueprint)
    Vec3i box{1, 1, 1};    // cells
    bool bBlocked = false; // shown, but it cannot be built
    bool bLocked = false;  // a part's placement held in place
    // A held part's arrows to the cells beside it where it could go instead (world placements).
    std::array<ShapeVisualization::Arrow, 4> arrArrows{};
    Vec3 position{0.0f}; // world
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 xAxis{1.0f, 0.0f, 0.0f}, yAxis{0.0f, 1.0f, 0.0f}, zAxis{0.0f, 0.0f, 1.0f};
    bool bBlueprint = false; // the shapes of the kit's blueprint are shown
    // The kit's blueprint JSON (its shapes in the kit's own cells).
    std::shared_ptr<const Json::Value> pBlueprint;
  };
  struct DragPreview {
    bool bShown = false;
    int32_t iRotation = 0;
    Vec3 point{0.0f}, normal{0.0f}; // where the drag started (world)
  };

  void setShapePreview(const ShapePreview& preview) { m_shapePreview = preview; }
  void hideShapePreview() { m_shapePreview.bShown = false; }
  const ShapePreview& getShapePreview() const { return m_shapePreview; }
  // On with the joints' ids; off clears them.
  void setJointHighlight(bool bOn, std::vector<uint32_t> vecJointIds);
  bool isJointHighlightOn() const { return m_bJointHighlight; }
  // Whether joint highlights show at all (handed to the render system's joint pass every update).
  void setJointHighlightsVisible(bool bVisible) { m_bJointHighlightsVisible = bVisible; }
  bool areJointHighlightsVisible() const { return m_bJointHighlightsVisible; }
  // The render system that draws every ghost and highlight of the visualisation.
  VisualizationShapeRenderSystem& getShapeRenderSystem() { return *m_pShapeSystem; }
  const std::vector<uint32_t>& getHighlightedJoints() const { return m_vecHighlightedJoints; }
  void showDragPreview(int32_t iRotation, const Vec3& point, const Vec3& normal) {
    m_dragPreview = DragPreview{true, iRotation, point, normal};
  }
  void hideDragPreview() { m_dragPreview.bShown = false; }
  const DragPreview& getDragPreview() const { return m_dragPreview; }

  void setRemovalBox(int32_t iState, int32_t iBodyId, const Vec3i& size, const Mat4& transform);
  // No box, default size, identity transform.
  void clearRemovalBox() { m_removalBox = RemovalBox(); }
  const RemovalBox& getRemovalBox() const { return m_removalBox; }
  bool hasRemovalBox() const { return m_removalBox.iState != 0; }

  // The paint tool's boxes over a body's cells: the hovered cell, the dragged paint box, the erase
  // box, the paint box the player has no paint for, and one the tool only hides. Drawn as the ghost
  // boxes 1 to 5 below.
  enum ToolBoxSlot : uint32_t { HoverBox, PaintBox, EraseBox, DeniedPaintBox, SpareBox, kToolBoxCount };
  struct ToolBoxState {
    bool bShown = false;
    Vec3i size{0, 0, 0}; // cells per axis
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 position{0.0f}; // the box's centre, world
  };
  // A slot out of range is ignored.
  void setToolBox(uint32_t uSlot, const ToolBoxState& box) {
    if (uSlot < kToolBoxCount) m_arrToolBoxes[uSlot] = box;
  }
  const ToolBoxState& getToolBox(uint32_t uSlot) const { return m_arrToolBoxes[uSlot % kToolBoxCount]; }
  // The six boxes of cells drawn as ghosts, each in its style: 0 the removal box (style 6, red),
  // fed from the removal box by every update; 1 to 5 the paint tool's slots in their order (styles
  // 4, 5, 5, 6, 6).
  static constexpr size_t kBoxCount = 6;
  static_assert(kBoxCount == 1 + kToolBoxCount);
  static constexpr size_t kRemovalBox = 0;
  BlockBoxVisualization& getBox(size_t uIndex) { return m_arrBoxes[uIndex]; }
  const BlockBoxVisualization& getBox(size_t uIndex) const { return m_arrBoxes[uIndex]; }
  // Whether the boxes show at all (a frame without them gives their ghosts back to the pool).
  void setOverlaysVisible(bool bVisible) { m_bOverlaysVisible = bVisible; }
  bool areOverlaysVisible() const { return m_bOverlaysVisible; }

  // The lift tool's ghost of the lift: where it would stand (whole cells), its level, whether it
  // may go there, and whether it shows. Kept until changed.
  struct LiftGhost {
    Vec3i cell;
    int32_t iLevel = 0;
    bool bValid = false;
    bool bVisible = false;
    uint32_t uChanges = 0; // counts the position changes
  };
  void setLiftPosition(const Vec3i& cell) {
    m_liftGhost.cell = cell;
    ++m_liftGhost.uChanges;
  }
  void setLiftLevel(int32_t iLevel) { m_liftGhost.iLevel = iLevel; }
  void setLiftValid(bool bValid) { m_liftGhost.bValid = bValid; }
  void setLiftVisible(bool bVisible) { m_liftGhost.bVisible = bVisible; }
  const LiftGhost& getLiftGhost() const { return m_liftGhost; }
  // The drawn ghost (made by the first update that shows it).
  const LiftGraphics* getLiftGhostGraphics() const { return m_pLiftGhost.get(); }

  // Hands the construction's candidate to the placement ghost, and the lift ghost its place.
  void update(double dDt);
  // The ghost of the block being placed (drawn in the main scene).
  ShapeVisualization& getShapeVisualization() { return *m_pShapeVisualization; }
  // The joints the candidate would attach to, drawn highlighted in the main scene.
  JointHighlight& getJointHighlight() { return *m_pJointHighlight; }

  // The creation ghost (highlighted bodies, or a creation being moved): its bodies, placement and
  // validity are kept until changed; it shows only in frames in which setCreationVisible(true) was
  // called before the update.
  CreationVisualization& getCreationVisualization() { return *m_pCreationVisualization; }
  void setCreationVisible(bool bVisible) { m_bCreationVisible = bVisible; }
  bool isCreationVisible() const { return m_bCreationVisible; }
  // The face marker, shown for this frame only: cell 0 of the transform's frame is the marked
  // cell, its -Z face the marked face.
  static constexpr const char* kMarkerPath = "$GAME_DATA/Objects/Mesh/Visualization/face_marker.rend";
  static inline const Vec4 kMarkerColour{0.45f, 0.75f, 1.0f, 1.0f};
  void setMarkerTransform(const Mat4& transform);
  // Whether the last update showed the marker, and where.
  bool isMarkerShown() const { return m_bMarkerShown; }
  const Vec3& getMarkerPosition() const { return m_markerPosition; }
  const Quat& getMarkerRotation() const { return m_markerRotation; }

  // The guide lines: the connect tool's links and selection, filled and cleared by the tool each
  // frame (start, end, colour with red in the top byte). The update draws what the list holds as
  // one batch in render queue 4, and nothing while it is empty. Lines past the batch's bound are
  // dropped.
  void addLine(const LineBatch::Line& line) {
    if (m_vecLines.size() < LineBatch::s_uMaxLines) m_vecLines.push_back(line);
  }
  void clearLines() { m_vecLines.resize(0); }
  const std::vector<LineBatch::Line>& getLines() const { return m_vecLines; }
  // The batch that draws them (null until an update with the renderer's resources made it).
  const LineBatch* getLineBatch() const { return m_pLineBatch.get(); }
  static constexpr uint64_t kLineQueues = 16;
  static constexpr float kLineWidth = 0.02f;

  // The block markers scripts ask for, for the next update only: each a one-cell box ghost
  // centred at the position and turned by the rotation, in style 6 when invalid, else 4. The update
  // draws the markers of its frame and empties the list, so a script keeps a marker by asking
  // every frame. Markers past kMaxBlockRequests in one frame are dropped (the first drop of a
  // frame is logged).
  struct BlockRequest {
    Vec3 position{0.0f}; // world, the cell's centre
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool bInvalid = false;
  };
  static constexpr size_t kMaxBlockRequests = 4096;
  static constexpr uint8_t kBlockStyleValid = 4, kBlockStyleInvalid = 6;
  // False when the frame's list is full.
  bool addBlockRequest(const BlockRequest& request);
  const std::vector<BlockRequest>& getBlockRequests() const { return m_vecBlockRequests; }
  // The boxes drawing the last update's markers, one per marker, in the order asked.
  const std::vector<BlockBoxVisualization>& getBlockBoxes() const { return m_vecBlockBoxes; }

  // The blueprint ghosts and builder guides of scripts (updated with the rest, after it).
  BlueprintVisualizationManager& getBlueprints() { return *m_pBlueprints; }

  // The shown world (-1 for none).
  void setWorld(int16_t iWorldId) { m_iWorldId = iWorldId; }
  int16_t getWorldId() const { return m_iWorldId; }
  // The shown world's two creation groups the visualisation draws from: the group of its moving
  // and plain bodies and the group of its ghosts. Looked up in the creation rendering when used,
  // so that a world removed while shown, or made again under the same id, leaves no stale group;
  // null while the shown world has no instance.
  const rend::ShapeGroupI* getFirstGroup() const;
  const rend::ShapeGroupI* getSecondGroup() const;

private:
  void updateMarker();
  void updateBoxes();
  void updateLines();
  void updateBlockMarkers();
  // First, so that the ghosts below join it and leave it before it goes.
  std::shared_ptr<VisualizationShapeRenderSystem> m_pShapeSystem;
  bool m_bJointHighlightsVisible = true;
  int16_t m_iWorldId = -1;
  RemovalBox m_removalBox;
  std::array<ToolBoxState, kToolBoxCount> m_arrToolBoxes{};
  std::array<BlockBoxVisualization, kBoxCount> m_arrBoxes;
  bool m_bOverlaysVisible = true;
  ShapePreview m_shapePreview;
  bool m_bJointHighlight = false;
  std::vector<uint32_t> m_vecHighlightedJoints;
  DragPreview m_dragPreview;
  // Before the placement ghost, which keeps its ghost in it.
  std::unique_ptr<BlueprintVisualizationManager> m_pBlueprints;
  std::unique_ptr<ShapeVisualization> m_pShapeVisualization;
  std::unique_ptr<JointHighlight> m_pJointHighlight;
  LiftGhost m_liftGhost;
  std::unique_ptr<LiftGraphics> m_pLiftGhost;
  std::unique_ptr<CreationVisualization> m_pCreationVisualization;
  bool m_bCreationVisible = false;
  bool m_bMarkerRequested = false;
  bool m_bMarkerShown = false;
  Vec3 m_markerPosition{0.0f};
  Quat m_markerRotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::shared_ptr<AnimatedMesh> m_pMarkerMesh;
  std::unique_ptr<SkinnedModel> m_pMarker;
  bool m_bMarkerLoadFailed = false;
  std::vector<LineBatch::Line> m_vecLines;
  std::unique_ptr<LineBatch> m_pLineBatch;
  std::vector<BlockRequest> m_vecBlockRequests;
  bool m_bBlockRequestsDropped = false;
  std::vector<BlockBoxVisualization> m_vecBlockBoxes;
};

extern Visualization* g_rigworkVisualization;
