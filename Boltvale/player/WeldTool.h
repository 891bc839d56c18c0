#pragma once
// The weld tool: joins creations in two ways. Pressed on a body standing on a lift and let go over
// a second lift body that touches it, it asks the host to attach the two (message 47). Clicked on
// a face of a creation that may be picked up, the creation follows the crosshair face to face
// against whatever face the player aims at, turned in quarter turns about that face by the rotate
// keys; a second click on a free place asks the host to weld it there (message 48, or 49 when it
// was picked by a joint's free end). Every decision of where a weld may go is taken here, on the
// client; the host checks and welds. The secondary button cancels.
//
// Each player's equipped weld tool exists on every machine (its third-person animations show to
// everybody); only the local player's reads input, plays first-person animations and asks the
// host. Main thread (the local player's frame).
#include "Boltvale/player/ClientTool.h"
#include "core/math/GridTransform.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "physics/PhysicsTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioEvent;
class ChildShape;
class Joint;
class RigidBody;
class ToolManagerBase;

class WeldTool : public ClientTool {
public:
  static constexpr int32_t kIdle = 0, kAttaching = 1, kMoving = 2;
  // A body the tool shows: highlighted (0), highlighted as not fitting (1), drawn moved to the
  // placement (2).
  struct BodyEntry {
    uint32_t uId = 0;
    int32_t iRevision = 0;
    uint8_t uKind = 0;
    friend bool operator==(const BodyEntry& a, const BodyEntry& b) {
      return a.uId == b.uId && a.iRevision == b.iRevision && a.uKind == b.uKind;
    }
  };
  // The picked face and creation. Only ids are kept: bodies, shapes and joints are looked up again
  // every frame.
  struct Pick {
    int32_t iShapeId = 0; // 0: nothing pickable under the crosshair
    int32_t iJointId = 0; // the joint the creation was picked by (0: by a shape's face)
    Vec3i normal{0, 0, 0};
    Vec3i cell{0, 0, 0};
    std::vector<BodyEntry> vecBodies;
  };
  // What one frame showed: the bodies, the joints, whether a placement was valid, the marker.
  struct Shown {
    std::vector<BodyEntry> vecBodies;
    std::vector<uint32_t> vecJoints;
    bool bPlacementValid = false;
    bool bMarker = false;
    uint32_t uListHash = 0;
    // Where the marker stands (cell 0 of its frame on the picked cell, its -Z face on the picked
    // face) and, while a creation is moved, the world transform its ghost is drawn at.
    Mat4 marker = Mat4(1.0f);
    Mat4 ghost = Mat4(1.0f);
  };
  // The transform slot of the transform manager the moved creation's ghost is drawn by.
  static constexpr int32_t kGhostTransformSlot = 3;

  WeldTool() = default;
  ~WeldTool() override;

  void initialize(const std::shared_ptr<Tool>& pTool) override;
  void onDestroy(bool bUnloadOnly) override;
  void update(float fDt) override;
  bool onAction(const std::string& sName, bool bFromServer) override;
  // Quarter turns about the aimed face while a creation is being moved; taken in every state.
  bool onToggle(bool bBackwards) override;
  EquippedUpdate onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, bool bForceBuild,
                                  float fDt) override;
  // The frame's weld logic with the look target given (onEquippedUpdate passes the local
  // player's).
  EquippedUpdate step(int32_t iSecondaryState, int32_t iPrimaryState, const RaycastResult& look, float fDt);
  // Back to idle; with bPlayIdle the idle animation plays and the case sounds stop.
  void reset(bool bPlayIdle);

  // The rules, each on the current world (the creation manager's).
  // The creation a face pick grabs, filled into the pick (cleared by the caller).
  bool evaluatePick(const ChildShape& target, const Joint* pTargetJoint, const Vec3i& aimedCell,
                    const Vec3i& normal);
  // Where the picked creation lands against the aimed face: the grid transform from the picked
  // body's grid into the target body's, and whether the creation fits there; the joints it would
  // attach to are listed and the spark points refilled.
  bool computePlacement(const ChildShape& target, const Joint* pTargetJoint, const Vec3i& aimedCell,
                        const Vec3i& normal, std::vector<uint32_t>& vecJoints, GridTransform& out);
  // Two lift bodies touch face to face (without sharing a joint or overlapping anywhere); the spark
  // points become the borders of their contact faces.
  bool canAttachBodies(const RigidBody& first, const RigidBody& second);
  // The spark points of a placed creation: the borders of every face its shapes share with the
  // target body's.
  void collectPlacedContactPoints(const RigidBody& target, const RigidBody& picked,
                                  const GridTransform& grid);
  // Spends the spark points: a spark at each and the sparks' sound at their middle.
  void playWeldSparks();
  // The grid transform that takes the picked face onto the aimed one (the pick's cell to the
  // aimed cell, turned by the rotation steps about the aimed normal).
  static GridTransform placementTransform(const Vec3i& pickNormal, const Vec3i& pickCell, const Vec3i& normal,
                                          const Vec3i& aimedCell, int32_t iRotationSteps);
  // Two pipe parts welded face to face meet opening to opening: the shift across the aimed face (in
  // the target body's cells, nothing along the normal) that takes the picked shape's opening, once
  // placed by T(aimedCell) M0, onto the target shape's opening on that face. Nothing unless both are
  // pipes and each has an opening that way.
  static Vec3i pipeAlignment(const ChildShape& target, const ChildShape& picked, const GridTransform& m0,
                             const Vec3i& aimedCell, const Vec3i& normal);
  // The turn about the middle of cell 0 that takes its -Z face onto the face of the outward grid
  // axis (none for no axis).
  static Mat4 cellRotationFromAxis(const Vec3i& axis);
  // The face bit of an outward grid axis (-X 1, -Y 2, -Z 4, +X 8, +Y 16, +Z 32; 0 for no axis).
  static uint8_t faceBit(const Vec3i& axis);
  // The hash of a shown body list (as the visualisation stores one).
  static uint32_t listHash(const std::vector<BodyEntry>& vecBodies);

  int32_t getState() const { return m_iState; }
  int32_t getRotationSteps() const { return m_iRotationSteps; }
  const Pick& getPick() const { return m_pick; }
  int32_t getFirstBodyId() const { return m_iFirstBodyId; }
  const std::vector<Vec3>& getWeldPoints() const { return m_vecWeldPoints; }
  const Shown& getShown() const { return m_shown; }
  bool areAnimationsReady() const { return m_bAnimationsReady; }

private:
  // What the crosshair found this frame: the target shape and body, perhaps a joint's free end, and
  // what the state made of them.
  struct Aim {
    std::shared_ptr<RigidBody> pBody;
    std::shared_ptr<ChildShape> pShape;
    std::shared_ptr<Joint> pJoint;
    bool bAttachPossible = false;
    bool bPlacementValid = false;
    GridTransform placement;
  };
  // The primary button over the frame's aim: starts a move or an attach, or ends one.
  void pressPrimary(int32_t iPrimaryState, const Aim& aim, EquippedUpdate& result);
  void signalError();
  void placeSounds();
  void startCaseSound(const std::shared_ptr<AudioEvent>& pSound);
  void endCaseSound(const std::shared_ptr<AudioEvent>& pSound);
  void restart(const std::shared_ptr<AudioEvent>& pSound);
  void registerStates(ToolAnimationMachine& machine, bool bFirstPerson);
  void publish();

  int32_t m_iRotationSteps = 0;
  std::vector<Vec3> m_vecWeldPoints;
  float m_fErrorCooldown = 0.0f;
  std::shared_ptr<AudioEvent> m_pCaseOneSound;
  std::shared_ptr<AudioEvent> m_pCaseTwoSound;
  std::shared_ptr<AudioEvent> m_pWeldSound;
  std::shared_ptr<AudioEvent> m_pRotateSound;
  int32_t m_iState = kIdle;
  Pick m_pick;
  int32_t m_iFirstBodyId = 0;
  bool m_bAnimationsReady = false;
  Shown m_shown;
};

// Makes every tool definition of the kind "weld" (ToolManagerBase::kindOf) a weld tool on this
// machine.
// Gives how many it registered.
size_t registerWeldTools(ToolManagerBase& tools);
