#pragma once
// The local player's build logic: for the item it holds, its aim (a ray hit) and the build key
// become a candidate placement of one block or part on a body, a lift or the ground; the candidate
// is checked, and when the key is released over a valid placement one create-shape request goes on
// the request queues for the host. Nothing is built here: the host checks, spends and builds.
// A block dragged to a new size moves and retunes the "Construction - Resize" sound; the drag
// reaches 16 cells per axis, 64 for the builder character. A slant drags up to 4 x 8 x 8 cells in
// its own frame (with Shift, upward along the surface normal, shown by the "Arrow" effect). A
// resized block or slant that no longer fits its body keeps only the axes that still fit; a pipe
// part snaps its opening onto the aimed pipe's; other parts on a body take the nearest free cell.
// With the limited inventory a candidate needing more cells than the selected hotbar slot offers is
// blocked. A part with rotation variants is built as the variant its rotation names. A kit's
// blueprint is parsed as a preview, and the candidate is blocked unless every shape of it is free
// where the kit would go. Not yet: showing the preview (no visualisation exists).
//
// Threads: update, rotate and the request run in the game instance's logic task; setItem on the
// main thread; the frame cycle orders them, no locks.
#include "Boltvale/player/GridFunctions.h"
#include "core/Uuid.h"
#include "core/math/Vec3.h"
#include "network/RequestRecords.h"
#include "physics/PhysicsTypes.h"
#include "visualization/ShapeVisualization.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AudioEvent;
class Client2ServerEvents;
class Effect;
class Joint;
class RigidBody;
class Shape;
struct CreationImport;
struct PipeOpening;
namespace BuildUtil {
struct PlacementQuery;
}

class Construction {
public:
  enum State : int32_t { Idle = 0, Pressed = 1, Dragging = 2, Released = 3, BlockedUntilRelease = 4 };
  enum Validity : int32_t { None = 0, Valid = 1, Blocked = 2 };
  enum Phase : int32_t { NoInput = 0, KeyPressed = 1, KeyHeld = 2, KeyReleased = 3 };
  static constexpr uint32_t kBuildableFlags = 0x1E3E;
  static constexpr int32_t kRotationCount = 24;

  struct ItemStack {
    Uuid uuid;
    int32_t iInstanceId = -1;
    uint16_t uQuantity = 1;
  };

  Construction();
  ~Construction();
  Construction(const Construction&) = delete;
  Construction& operator=(const Construction&) = delete;

  // The held item changed: the rotation is carried over between buildable items.
  void setItem(const ItemStack& stack);
  const Uuid& getItemUuid() const { return m_itemUuid; }
  // The rotate keys: the next or previous rotation of the candidate.
  void rotate(bool bForward);
  // Once per logic update; true when a create-shape request was queued in this call.
  bool update(int32_t iPhase, const RaycastResult& hit, float fDt);
  void clearAttachJoints();
  // The incomplete joints the placed candidate would complete (body and joint targets).
  const std::vector<std::shared_ptr<Joint>>& getAttachJoints() const { return m_vecAttachJoints; }
  // Once a frame before rendering (main thread): the candidate, and the drag preview the logic
  // update asked for, into the build visualisation.
  void updateVisualization();

  static bool isBuildable(uint32_t uFlags) { return (uFlags & kBuildableFlags) != 0; }
  // How far apart two pipe openings are, each put through its shape's local transform as stored
  // (cells, not metres): the sum of the squared differences rounded half away from zero.
  static int32_t pipeOpeningDistance(const PipeOpening& target, const btTransform& targetLocal,
                                     const PipeOpening& candidate, const btTransform& candidateLocal);
  // The axes that turn the shape's opening (a shape-local unit axis) against the surface normal,
  // then iRotation quarter turns about the normal.
  static void reorientToOpening(const Vec3i& openingAxis, const Vec3i& normal, int32_t iRotation,
                                Vec3i& zAxis, Vec3i& xAxis);
  // A shape's transform in its body from its cell, axes and centre offset (metres).
  static btTransform localTransform(const Vec3i& position, const Vec3i& zAxis, const Vec3i& xAxis,
                                    const Vec3& offset);
  // The rotation after one step forward or back among n rotations (24 when n is 0).
  static int32_t stepRotation(int32_t iIndex, bool bForward, int32_t iCount);

  // The queues requests go to; g_rigworkClient2ServerEvents when unset.
  void setRequestQueues(Client2ServerEvents* pQueues) { m_pQueues = pQueues; }

  int32_t getState() const { return m_iState; }
  int32_t getValidity() const { return m_iValidity; }
  // A part's placement held in place: the build input held a moment over its target (a block's
  // hold drags its size instead). It ends when the input is released or the placement resets.
  bool isPlacementLocked() const;
  // The four cell steps the lock's arrows point along, in the target's cells: (-A, +B, +A, -B)
  // with B and A the face's own X and Y axes (Z the face normal, right-handed).
  static std::array<Vec3i, 4> lockArrowOffsets(const Vec3i& normal);
  // Whether the held part could be built one cell along each arrow (all false unless locked over
  // a placement that can be built), as the last logic update tested.
  const std::array<bool, 4>& getLockArrowsValid() const { return m_arrLockArrowsValid; }
  int32_t getRotation() const { return m_iRotation; }
  const Vec3i& getPosition() const { return m_position; }
  const Vec3i& getAttach() const { return m_attach; }
  const btTransform& getCandidateTransform() const { return m_candidateTransform; }
  // Where the candidate stands in its world: its place in the target as last tested.
  Vec3 getCandidateWorldPosition() const;
  // The Shift drag's marker in the local character's world; empty before the first update.
  const std::shared_ptr<Effect>& getArrowEffect() const { return m_pArrow; }
  const Vec3i& getSize() const { return m_size; }
  int32_t getQuantity() const { return m_iQuantity; }
  const Vec3i& getZAxis() const { return m_zAxis; }
  const Vec3i& getXAxis() const { return m_xAxis; }
  // "Construction - Resize": follows a block dragged to a new size.
  const std::shared_ptr<AudioEvent>& getResizeSound() const { return m_pResizeSound; }
  // The parsed blueprint of the kit held (null for other items or a kit without one).
  const CreationImport* getPreview() const {
    return m_previewUuid == m_shapeUuid ? m_pPreview.get() : nullptr;
  }
  // The request the candidate makes now (what a release over a valid placement sends).
  CreateShapeRecord makeRequest() const;

  // Called with 2 after building on a bearing's end, else 1 (the character's build event).
  std::function<void(int)> m_buildListener;

private:
  // The aim in the target's frame.
  struct LocalHit {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f};
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    bool bValid = false;
  };

  static bool hasRotationVariants(const Uuid& uuid);
  // The rotation of a new part (no block, no variants) whose axes come nearest to those of the last
  // rotated shape at the part rotation: z first, then x, then the lowest index.
  int32_t nearestRotation(const Uuid& uuid) const;
  // The rotation the axes are read at: 0 for a part with variants (the variant is the turn).
  int32_t axesRotation() const;
  bool setTarget(const RaycastResult& hit);
  // A kit's blueprint, parsed once per kit for the candidate's test; false when it cannot be read
  // as a creation (the target then fails).
  bool loadPreview();
  // Every shape of the kit's preview free where the candidate puts it.
  bool previewFits(const std::shared_ptr<RigidBody>& pBody, uint16_t uWorldId, const Vec3i& position) const;
  bool computePlacement(const LocalHit& hit);
  bool placeBlock(const LocalHit& hit, Vec3i& position, Vec3i& attach);
  bool placeSlant(const LocalHit& hit, Vec3i& position, Vec3i& attach);
  bool placePart(const LocalHit& hit, Vec3i& position, Vec3i& attach);
  bool placeFreePart(const LocalHit& hit, Vec3i& position, Vec3i& attach);
  bool alignPipeOpenings(const Vec3& surfacePoint, Vec3i& position);
  bool fitToBody(const std::shared_ptr<RigidBody>& pBody, Vec3i& position, const Vec3i& xAxis,
                 const Vec3i& zAxis, const Vec3i& attach, const Vec3i& oldSize, const Vec3i& newSize);
  // The grid rules' question for the candidate at a position.
  bool canPlaceAt(const std::shared_ptr<RigidBody>& pBody, const Vec3i& position, const Vec3i& xAxis,
                  const Vec3i& zAxis, const Vec3i& attach) const;
  bool findPlacementNear(const std::shared_ptr<RigidBody>& pBody, Vec3i& position, const Vec3i& attach) const;
  // The grid rules' query for the held shape at a position, attached where the aim is.
  BuildUtil::PlacementQuery placementQuery(const std::shared_ptr<RigidBody>& pBody, const Vec3i& position,
                                           const Vec3i& xAxis, const Vec3i& zAxis, const Vec3i& attach) const;
  // The resize sound for a new volume: "size" the volume times fScale, at the box centre.
  void retuneResizeSound(const Vec3i& position, const Vec3i& size, float fScale);
  void updateArrow(bool bShow);
  std::shared_ptr<RigidBody> targetBody() const;
  int32_t testCollision() const;
  int32_t testCollisionAt(const Vec3i& position) const;
  void requestCreateShape();
  // The joint the aimed shape hosts at the attach cell (body targets); bReport reports a cell
  // holding more than one.
  std::shared_ptr<Joint> jointAtAttach(bool bReport) const;
  // The quantity the request offers and the slot it names: what the hands carry (slot 0), else 1
  // from the selected hotbar slot, or with the limited inventory what that slot holds (for blocks
  // and slants, every stack of the item on the hotbar).
  void updateQuantity();
  bool hasBody() const;

  Client2ServerEvents* m_pQueues = nullptr;
  Uuid m_itemUuid;
  int32_t m_iItemInstanceId = -1;
  uint16_t m_uItemQuantity = 1;
  int32_t m_iTargetId = 0;
  int32_t m_iTargetShapeId = -1;
  int32_t m_iJointId = 0;
  uint8_t m_uHitKind = 0;
  uint32_t m_uItemFlags = 0;
  Vec3 m_hitPoint{0.0f};
  Vec3i m_normal{0, 0, 1};
  Uuid m_shapeUuid;
  std::shared_ptr<Shape> m_pShape; // the candidate's collision shape; m_size is its box
  Vec3i m_size{1, 1, 1};
  Vec3i m_attach{0, 0, 0};
  Vec3i m_position{0, 0, 0};
  Vec3i m_zAxis{0, 0, 1};
  Vec3i m_xAxis{1, 0, 0};
  int32_t m_iRotation = 0;
  int32_t m_iBlockRotation = 0;
  int32_t m_iPartRotation = 0;
  int32_t m_iVariantRotation = 0;
  Uuid m_lastRotatedShape;
  int32_t m_iState = Idle;
  int32_t m_iQuantity = 1;
  int32_t m_iRequestSlot = 0;
  int32_t m_iValidity = None;
  int32_t m_iComputed = 0;
  float m_fHoldTime = 0.0f;
  RaycastResult m_dragStart;
  btTransform m_targetTransform = btTransform::getIdentity();
  btTransform m_candidateTransform = btTransform::getIdentity();
  Vec3i m_slantAnchor{0, 0, 0};
  bool m_bSlantAnchorSet = false;
  std::shared_ptr<Effect> m_pArrow;
  std::vector<std::shared_ptr<Joint>> m_vecAttachJoints;
  std::unique_ptr<CreationImport> m_pPreview;
  // The kit's blueprint as the placement ghost draws it.
  std::shared_ptr<const Json::Value> m_pPreviewBlueprint;
  // Set by the logic update, handed to the visualisation by the frame's updateVisualization: the
  // visualisation is main-thread only.
  bool m_bDragPreview = false;
  std::array<bool, 4> m_arrLockArrowsValid{};
  Uuid m_previewUuid; // the kit the preview was parsed for
  std::shared_ptr<AudioEvent> m_pResizeSound;
};
