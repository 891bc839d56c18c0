#pragma once
// The services the gameplay layer needs from the layers above it, filled at start-up by the layer
// that provides them (setGameplayHooks); every hook may be empty. Set and read on the logic task.

#include "core/math/MathTypes.h"

#include <cstdint>

class IBuilderGuideCreations;
struct DestructionSettings;
struct LuaMeleeArgs;
struct LuaProjectileHitArgs;

struct GameplayHooks {
  // The creations a builder guide compares and transforms (BuilderGuide.h). Without it, a guide
  // counts no built stage.
  IBuilderGuideCreations* pBuilderGuideCreations = nullptr;
  // The host breaks a child shape (by id) that a melee attack struck, by the attack's destruction
  // table, at the hit point along the swing; true when destruction was queued. Without it, melee
  // hits break nothing.
  bool (*fnDestroyShapeByHit)(uint32_t uShapeId, const Vec3& hitPoint, const Vec3& swingDirection,
                              const DestructionSettings& destruction) = nullptr;
  // The part (controller id) on a child shape that a melee attack struck takes the hit record. Without
  // it, parts do not hear of melee hits.
  void (*fnMeleeHitPart)(uint32_t uControllerId, const LuaMeleeArgs& hit) = nullptr;
  // Host: the part (controller id) on a child shape that a projectile struck takes the hit record.
  // Without it, parts do not hear of shots.
  void (*fnProjectileHitPart)(uint32_t uControllerId, const LuaProjectileHitArgs& hit) = nullptr;
  // The host queues a lift (by id) for removal. Without it, a lift beaten down stays.
  void (*fnRemoveLift)(int32_t iLiftId) = nullptr;
};

void setGameplayHooks(const GameplayHooks& hooks);
const GameplayHooks& getGameplayHooks();
