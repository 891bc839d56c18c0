#pragma once
// What a character needs of the parts it sits in: where the part is, and how it lets go of its
// user. The consumer owns the interface; the interactable library fills it at start-up
// (registerPartControllers). An empty member means the service is not there: a character is then
// locked to a part without being moved, and a downed character keeps its seat.
//
// Threads: set while no tick runs; read on the main thread. The physics step of the seat's world
// reads only the wheel angle it steps (SeatPose::pSteppedWheelAngle), through a pose taken on the
// main thread, and the dynamics body of the seat's body proxy, handed over on the main thread.
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "character/KinematicSeatComponent.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class BodyPhysicsProxy;
class ControllerBase;

// What a seated character's ragdoll reads of its part: the pose of its bones (offsets in metres in
// the part's frame) and the ragdoll file, and the steering wheel the "steers" bones turn with (its
// pivot and unit axis in the part's frame and its angle in radians) when the part steers.
struct SeatPose {
  Uuid shapeUuid;
  std::map<std::string, SeatBonePose> mapBones;
  std::string sRagdollFile;
  bool bSteering = false;
  Vec3 wheelPivot{0.0f};
  Vec3 wheelAxis{0.0f};
  float fWheelAngle = 0.0f;
  // The angle as the part's physics step steps it, for that step alone to read; null when the
  // part does not steer. It lives as long as the part.
  const float* pSteppedWheelAngle = nullptr;
};

// Who a seat's pose is for. The wheel angle is stepped by the physics task of the seat's world:
// the pose for that step is taken on the main thread while no task runs, with the angle as stepped
// so far, and the step reads the angle on through pSteppedWheelAngle; the frame, drawn at the same
// time as the step runs, gets the angle the part published when the frame's tasks last finished.
enum class SeatPoseReader : uint8_t { Frame, PhysicsStep };

struct CharacterSeatHooks {
  // The world frame a seated character takes in that part (the gyro joint's frame for a part
  // with a gyro); false when the part has no place in a world.
  std::function<bool(ControllerBase&, btTransform&)> fnSeatTransform;
  // The same frame as this frame draws the part (its body between ticks, or blended while a
  // client's copy is corrected), where the seated character is drawn; false as fnSeatTransform.
  std::function<bool(ControllerBase&, btTransform&)> fnDrawnSeatTransform;
  // The part lets go of whoever it holds (its releaseInteraction).
  std::function<void(ControllerBase&)> fnReleaseInteraction;
  // The pose of the part's seat as that reader may see it; false for a part without one.
  std::function<bool(ControllerBase&, SeatPoseReader, SeatPose&)> fnSeatPose;
  // The linear and angular velocity of the body that carries the part; false for a part whose
  // body is in no world.
  std::function<bool(ControllerBase&, btVector3& linear, btVector3& angular)> fnSeatBodyVelocity;
  // The id of the body that carries the part; -1 for a part on no body.
  std::function<int32_t(ControllerBase&)> fnSeatBodyId;
  // The physics proxy of the body that carries the part; null for a part whose body has none.
  std::function<std::shared_ptr<BodyPhysicsProxy>(ControllerBase&)> fnSeatBodyProxy;
};

const CharacterSeatHooks& getCharacterSeatHooks();
void setCharacterSeatHooks(const CharacterSeatHooks& hooks);
