#pragma once
// Plain records shared by the physics world and its callers: logic-to-physics requests, the
// identity of a proxy's game object, and the results of ray casts and sweeps.
#include "body/PhysicsProxy.h"

#include <LinearMath/btTransform.h>

#include <array>
#include <cstdint>
#include <deque>

// Which of a world's three Bullet worlds a query reads.
enum class EPhysicsCastWorld : int32_t {
  DynamicsWorld = 0,
  TickRaycastWorld = 1,
  InterpolatedRaycastWorld = 2,
};

// One impulse or torque impulse for a body, applied inside the next physics tick.
struct PhysicsRequest {
  int32_t iTargetBodyId = -1;
  btVector3 vector{0, 0, 0};
  btVector3 offset{0, 0, 0};
  btTransform localFrame = btTransform::getIdentity();
  uint8_t worldSpace = 1; // 1: vector and offset in world space (offset from the centre of mass)
};

struct RequestQueue {
  std::deque<PhysicsRequest> impulse;
  std::deque<PhysicsRequest> torque;
  std::deque<float> gravityChange; // new gravity magnitude, applied as (0, 0, -g)
};

// Names the game object behind a proxy without holding a pointer to it.
struct PhysicsObjectKey {
  uint32_t objectId = 0;
  uint32_t childIndex = 0;
  uint16_t worldId = 0;
  std::array<uint8_t, 16> assetId{};
  const PhysicsProxy* pProxy = nullptr; // limiter and voxel terrain keys name the proxy itself

  static void fromProxy(PhysicsObjectKey& key, const PhysicsProxy* pProxy);
  // The proxy a key of that type names now, null when it is gone (keys of limiters and voxel terrain
  // are not looked up).
  static PhysicsProxy* findProxy(const PhysicsObjectKey& key, PhysicsProxyType type);
};

// Where the character a camera sweep follows sits, which the sweep passes through. The caller
// takes it from the character when it sweeps (interactable/CameraSeat.h).
struct CameraSeat {
  bool bSeated = false;
  int32_t iSeatBodyId = -1;     // the body of the seat's shape; -1 without a seat or once that body is gone
  int32_t iSeatChildIndex = -1; // the seat's child shape in that body
  int32_t iHarvestableId = -1;  // the harvestable it is locked to; -1 for none
};

struct PhysicsHit {
  float fraction = 1.0f;
  btVector3 pointWorld{0, 0, 0};
  btVector3 normalWorld{0, 0, 0};
  PhysicsProxyType type = PhysicsProxyType::None;
  PhysicsProxy* pProxy = nullptr;
};

struct RaycastResult {
  uint8_t valid = 0;
  btVector3 originWorld{0, 0, 0};
  btVector3 directionWorld{0, 0, 0};
  btTransform hitObjectFrame = btTransform::getIdentity();
  btTransform hitObjectRenderFrame = btTransform::getIdentity();
  btVector3 normalWorld{0, 0, 0};
  btVector3 normalLocal{0, 0, 0};
  btVector3 pointWorld{0, 0, 0};
  btVector3 pointLocal{0, 0, 0};
  PhysicsProxyType type = PhysicsProxyType::None;
  uint32_t objectId = 0;   // body, joint, lift, character, harvestable or trigger id
  uint32_t childIndex = 0; // child shape of a body, part of a lift
  std::array<uint8_t, 16> assetId{};
  const PhysicsProxy* pProxy = nullptr; // limiter and voxel terrain hits
  float fraction = 1.0f;
};
