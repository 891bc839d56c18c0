#pragma once
// The ragdoll of a seated character on a client: sphere bodies joined by cone-twist joints, read
// from the seat's ragdoll file (cached by path for the run), living in the dynamics world of the
// character's world while it sits. Before each physics step the bodies the seat names are pinned
// to the seat (its bones' places, a "steers" bone turned with the wheel), taking the seat body's
// velocity; the others swing on their joints under gravity, the "Head" held up, and on a client
// that is not the host they jump with the seat body when the host's state corrects it; each frame
// the bodies, carried on to the moment the seat body is drawn at, are written back into the
// skeleton's first pose override as the bones they drive.
//
// Threads: the client frame of its owner (the main thread) while no physics task runs, but for
// updatePins, which runs in the physics task of the seat's world before each step and writes only
// the pin side (and the bodies, which that task steps).
#include "character/CharacterSeatHooks.h"
#include "core/math/MathTypes.h"

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;
class BodyPhysicsProxy;
class ControllerBase;
class btConeTwistConstraint;
class btDynamicsWorld;
class btRigidBody;
class btSphereShape;

class RagDoll3 {
public:
  // Definition values (offsets and radii) are in model units, a quarter metre each.
  static constexpr float kScale = 0.25f;

  RagDoll3();
  virtual ~RagDoll3();
  RagDoll3(const RagDoll3&) = delete;
  RagDoll3& operator=(const RagDoll3&) = delete;

  struct PlacedBone {
    Vec3 position{0.0f}; // metres in the seat part's frame
    bool bKeepRotation = false;
  };
  struct Body {
    int32_t iParent = -1;
    std::unique_ptr<btSphereShape> pShape;
    std::unique_ptr<btRigidBody> pBody;
    std::unique_ptr<btConeTwistConstraint> pJoint; // to the parent; none for the root
    std::string sName;
    uint32_t uBoneHash = 0;
    btTransform boneOffset = btTransform::getIdentity(); // the bone's frame in the body's
    btVector3 offset{0, 0, 0};                           // start place in ragdoll space, metres
  };

  // Each bone named in the seat's pose goes to its offset; a "steers" bone turns with the wheel
  // about its axis through its pivot. A "steers" bone of a part that does not steer stays at its
  // offset, logged once per ragdoll. Bones the pose does not name are not placed.
  void placeBones(const std::vector<std::string>& vecBoneNames, const SeatPose& pose);
  std::map<std::string, PlacedBone> m_mapPlacedBones;
  std::string m_sRagdollFile;

  // The bodies and joints of the definition's variant ("male" or "female") for the mesh's
  // skeleton, not yet in a world; the mesh's animations stop and its first pose override is made
  // afresh. A definition that cannot be read (logged) leaves the ragdoll without bodies; a body
  // without a sphere gets one of the default radius. False without bodies.
  bool readDefinition(AnimatedMesh* pMesh, const std::string& sPath, bool bMale, int32_t iCharacterId);
  // The owner's mark that the definition was read once (a failed read is not tried again).
  bool m_bDefinitionRead = false;
  // Adds the bodies (colliding with nothing: they sit inside the seat) and the joints (their two
  // bodies ignoring each other) to the world and places them at the seat's frame (model space
  // turned into it), their render transforms taken from there. The world must outlive the bodies'
  // stay: removeFromWorld before it goes.
  void addToWorld(btDynamicsWorld* pWorld, const btTransform& seat);
  void removeFromWorld();
  btDynamicsWorld* getWorld() const { return m_pWorld; }
  void placeBodies(const btTransform& base);
  const std::vector<Body>& getBodies() const { return m_vecBodies; }

  // The seat the ragdoll is pinned to and the bones it pins (every bone the seat names when the
  // list is empty), handed over on the main thread while no physics task runs: the seat's pose
  // (all but the wheel angle), the physics proxy of its body and where the seat's frame sits on
  // that body are taken then. The ragdoll keeps the seat until it is handed another, or none, so
  // that it is let go there too.
  void setPinSeat(std::shared_ptr<ControllerBase> pSeat, std::vector<std::string> vecBoneNames);
  // Before each physics step of the seat's world, in that world's physics task: the pinned bones
  // are placed by the handed-over pose and the wheel angle as that step finds it (the wheel a
  // "steers" bone turns with moves there), as placeBones places them; the step index is kept. The
  // bodies named as pinned bones go there in the seat's frame as the seat body stands before that
  // step, upright in it unless the bone keeps its rotation, moving as that point of the seat body
  // moves; the "Head" is held up by 100 N. On a client that is not the host, when the step's
  // bodies took the host's state of uStateTick (the tick the creation manager applies before the
  // step) and that state moved the seat body, the other bodies are moved as it moved the seat
  // body. Nothing without a seat or when the seat had no pose; without a proxy the pins stay at the
  // seat's handed-over frame.
  void updatePins(int32_t iStepIndex, uint32_t uStateTick = 0);
  // The last pinning's bones and its step (-1 before the first); read on the main thread while no
  // physics task runs.
  const std::map<std::string, PlacedBone>& getPinnedBones() const { return m_mapPinnedBones; }
  int32_t getPinnedStep() const { return m_iPinnedStep; }

  // The seat the character is drawn in (main thread while no physics task runs, once a frame
  // before updateRenderTransforms, after placeBones): the physics proxy of its body and where the
  // seat sits on that body; none lets go of it.
  void setDrawnSeat(ControllerBase* pSeat);
  // Once a frame, before the skeleton pass: each body's frame as the last step left it, carried on
  // by its velocities to the moment the last interpolation pass drew the moving bodies at
  // (g_fInterpolatedTickRemainder less a tick), then moved as the drawn seat body's correction
  // blend moves it (BodyPhysicsProxy::m_visualOffset), so that the bodies stay where the seat is
  // drawn. The bones placeBones placed are drawn on their places in the seat as it is drawn
  // (upright in it unless they keep their rotation): each step puts their bodies back there, and
  // their own step, slowed by the joints and damping, would leave them behind a moving seat.
  void updateRenderTransforms();
  const std::vector<btTransform>& getRenderTransforms() const { return m_vecRenderTransforms; }
  // The drawn model's place (its position and turn; our character meshes are in metres).
  void setModelPlacement(const Vec3& position, const Quat& rotation);
  // The bodies' bones into the skeleton's first pose override, each relative to its parent bone
  // (a bone pulled further than 1.5 times its bind length from its parent is held at that length).
  void applyToSkeleton();

private:
  static void placeInto(std::map<std::string, PlacedBone>& mapOut,
                        const std::vector<std::string>& vecBoneNames, const SeatPose& pose,
                        bool& bSteeringWarned);
  void releaseBodies();

  bool m_bSteeringWarned = false;
  AnimatedMesh* m_pMesh = nullptr;
  std::vector<Body> m_vecBodies;
  std::vector<btTransform> m_vecRenderTransforms;
  btDynamicsWorld* m_pWorld = nullptr;
  Vec3 m_modelPosition{0.0f};
  Quat m_modelRotation{1.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_iCharacterId = -1;
  // The physics task's side: written only there once handed over.
  std::shared_ptr<ControllerBase> m_pPinSeat;
  std::vector<std::string> m_vecPinBones;
  SeatPose m_pinPose;
  bool m_bPinPosed = false;
  bool m_bPinFramed = false;
  btTransform m_pinSeat = btTransform::getIdentity(); // the seat's frame at the hand-over
  // The seat body's proxy and the seat's frame in its dynamics body's frame.
  std::shared_ptr<BodyPhysicsProxy> m_pPinProxy;
  btTransform m_pinLocal = btTransform::getIdentity();
  // The drawn seat's body proxy and the seat's frame in its rigid body's frame.
  std::weak_ptr<BodyPhysicsProxy> m_pDrawnSeat;
  btTransform m_drawnSeatLocal = btTransform::getIdentity();
  std::map<std::string, PlacedBone> m_mapPinnedBones;
  int32_t m_iPinnedStep = -1;
  bool m_bPinSteeringWarned = false;
};
