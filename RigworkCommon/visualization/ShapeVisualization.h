#pragma once
// The ghost of the block, part or kit the local player is about to build, drawn in the main
// scene's placement queues (34 and 35) by the visualisation shape render system (one blueprint
// ghost in a slot of the hub's ghost pool, built as one shape or as a kit's shapes and registered
// by the pool with the shown world's ghost group), over everything else in the frame's
// visualisation overlay, in the visualisation colour of its style: 4 for a placement that can be built, 5 for
// a part held in place (locked), 6 for a blocked one, which wins over locked. The construction's candidate
// (Visualization::ShapePreview) is handed in every frame: a block shows its box of cells, a part
// (or slant) its own mesh turned the way it will be built, a kit every shape of its blueprint at
// the cells it will take. The ghost is made again (its old slot given back to the pool) only when
// the item, its size, the kit's shapes or the shown world change, and moved otherwise. Main thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <array>
#include <memory>

#include <cstdint>
#include <vector>

namespace Json {
class Value;
}

class AnimatedMesh;
class BlueprintVisualization;
class BlueprintVisualizationManager;
class SkinnedModel;
struct GhostCollection;

class ShapeVisualization {
public:
  // The placement queues 34 and 35.
  static constexpr uint64_t kQueueMask = 0xC00000000ull;
  static constexpr uint8_t kStyleNormal = 4, kStyleLocked = 5, kStyleIllegal = 6;

  // One of a held part's four arrows: shown where the part could be built one cell along it,
  // placed on the face it is held on (the mesh points along its own -Y).
  struct Arrow {
    bool bShown = false;
    Vec3 position{0.0f}; // world: the centre of the held part's cell
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  static constexpr const char* kArrowPath = "$GAME_DATA/Mesh/arrow.rend";
  // A block's sizing handles at the middle of its ghost: the axes its drag grows it along.
  static constexpr const char* kSizingPath = "$GAME_DATA/Mesh/sizing.rend";
  static inline const Vec4 kArrowColour{1.0f, 0.78f, 0.2f, 1.0f};

  struct Candidate {
    bool bActive = false; // something to place
    Uuid shapeUuid;
    Vec3i box{1, 1, 1}; // cells, in the shape's own axes
    bool bIllegal = false;
    bool bLocked = false; // a part's placement held in place
    std::array<Arrow, 4> arrArrows{};
    Vec3 position{0.0f}; // world; the centre of the item's box
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // A kit's blueprint JSON: the ghost is the whole blueprint in its own cells, in place of the
    // item's one shape (null or a null value for none).
    std::shared_ptr<const Json::Value> pBlueprint;
  };

  // The ghost lives in the pool's slots (the hub's, which the hub updates after this); without one
  // it keeps a pool of its own and updates it at the end of each of its own updates.
  explicit ShapeVisualization(BlueprintVisualizationManager* pPool = nullptr);
  ~ShapeVisualization();
  ShapeVisualization(const ShapeVisualization&) = delete;
  ShapeVisualization& operator=(const ShapeVisualization&) = delete;

  // The world on screen (-1 for none): the ghost's slot is allocated for it.
  void setWorld(int16_t iWorldId) { m_iWorldId = iWorldId; }
  // The frame's candidate; returns whether the placement is illegal.
  bool update(const Candidate& candidate);

  bool isShown() const;
  uint8_t getStyle() const { return m_uStyle; }
  // The number of times the ghost's body was built (moving it builds nothing).
  uint32_t getRebuildCount() const { return m_uRebuilds; }
  // The shown ghost's body placement: the item's lowest corner, turned as it will be built; its
  // box spans getShownBox() cells from there.
  const Mat4& getWorldMatrix() const { return m_world; }
  const Vec3i& getShownBox() const { return m_shownBox; }
  // What the shown ghost is built of: blocks, parts and slants.
  uint32_t getShownBlocks() const { return m_uBlocks; }
  uint32_t getShownParts() const { return m_uParts; }
  bool isFromBlueprint() const { return m_bFromBlueprint; }
  // The pool handle of the ghost (kNoHandle when none) and its slot (null when none).
  uint32_t getGhostHandle() const { return m_uHandle; }
  BlueprintVisualization* getGhost() const;
  // The body collection the ghost is drawn from (null until the pool registered it).
  GhostCollection* getCollection() const;
  // A frame drawn without the ghost keeps it out of the frame here (it stays built and placed).
  void setGhostDrawn(bool bDrawn);
  // The arrows shown, and where (a frame drawn without them turns them off here).
  bool isArrowShown(size_t i) const { return m_arrArrows[i].pModel != nullptr; }
  uint32_t getShownArrowCount() const;
  const Arrow& getArrow(size_t i) const { return m_arrArrows[i].shown; }
  void setArrowsDrawn(bool bDrawn) { m_bArrowsDrawn = bDrawn; }
  bool isSizingShown() const { return m_sizing.pModel != nullptr; }
  void setSizingDrawn(bool bDrawn) { m_bSizingDrawn = bDrawn; }

private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // A model of its own load of its mesh (each arrow, the sizing handles), made when first shown.
  struct ArrowModel {
    std::shared_ptr<AnimatedMesh> pMesh;
    std::unique_ptr<SkinnedModel> pModel;
    Arrow shown;
  };
  void hide();
  void hideModels();
  void updateArrows(const Candidate& candidate);
  // Shows one of the models at a placement (loaded on first use), or hides it.
  static void showModel(ArrowModel& model, bool bShown, const char* szPath, bool& bLoadFailed,
                        const Vec3& position, const Quat& rotation);
  void build(const Candidate& candidate);

  std::unique_ptr<BlueprintVisualizationManager> m_pOwnPool;
  BlueprintVisualizationManager* m_pPool = nullptr;
  int16_t m_iWorldId = -1;
  uint32_t m_uHandle = kNone;
  uint8_t m_uStyle = kStyleNormal;
  bool m_bGhostDrawn = true;
  Uuid m_shownUuid;
  Vec3i m_shownBox{0, 0, 0};
  std::shared_ptr<const Json::Value> m_pShownBlueprint;
  bool m_bFromBlueprint = false;
  uint32_t m_uBlocks = 0, m_uParts = 0;
  Mat4 m_world{1.0f};
  uint32_t m_uRebuilds = 0;
  std::array<ArrowModel, 4> m_arrArrows;
  bool m_bArrowLoadFailed = false;
  bool m_bArrowsDrawn = true;
  ArrowModel m_sizing;
  bool m_bSizingLoadFailed = false;
  bool m_bSizingDrawn = true;
};
