#pragma once
// The run-time records of particles: one particle of a scene's pool (its first 52 bytes are the
// instance record the GPU draws), a running particle system (what the effect that owns it and the
// scene's emitters share), the manager's slot of it, an emitter instance (one technique of one
// system running in a scene) and a drawable mesh shared by the emitters that show it.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "effect/ParamValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ParticleTechnique;
struct ParticleEmitterDesc;

struct Particle {
  Vec3 position{0.0f};
  float fAngle = 0.0f;
  uint16_t uTileU = 0, uTileV = 0;
  uint16_t uTileWidth = 0, uTileHeight = 0;
  float fSizeX = 1.0f, fSizeY = 1.0f;
  uint16_t arrOrientation[4] = {0, 0, 0, 0};
  float fCutoff = 0.0f;
  uint16_t uGlow = 0;
  uint16_t uTechniqueIndex = 0;
  uint32_t uPackedColor = 0;
  // The GPU instance record ends here.
  float fAge = 0.0f;
  float fLifetime = 0.0f;
  float fSizeZ = 0.0f;
  Vec4 color{0.0f};
  Vec4 baseColor{0.0f};
  Vec3 velocity{0.0f};
  float fFriction = 0.0f;
  float fBaseAngle = 0.0f;
  float fSpinAngle = 0.0f;
  float fSpinSpeed = 0.0f;
  Quat stepRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 baseSize{0.0f};
  float fWindFactor = 0.0f;
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t uId = 0;
  uint16_t arrPoseWeights[3] = {0, 0, 0};
  uint32_t uRandomValue = 0;
  uint64_t uDebrisHandle = 0;
};
inline constexpr size_t kParticleInstanceBytes = 52;
static_assert(offsetof(Particle, uPackedColor) + 4 == kParticleInstanceBytes);

// A running particle system, one per manager index.
struct ParticleSystemInstance {
  uint16_t uWorldId = 0xFFFF;
  int32_t iState = 2;
  int32_t iLiveCount = 0;
  uint32_t uUniqueId = 0;
  uint64_t uNameHash = 0;
  Vec3 position{0.0f};
  Vec3 scale{1.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec4 tint{1.0f};
  Vec3 deltaPosition{0.0f};
  Quat deltaRotation{1.0f, 0.0f, 0.0f, 0.0f};
  ParamMap parameters;
  uint64_t uDebrisId = uint64_t(-1); // the "Renderable" parameter's debris kind
};

// What the owner of a system writes: where it should be and whether it is kept alive.
struct ParticleSystemSlot {
  uint32_t uHandle = 0x0000FFFF;
  int32_t iState = 3; // 0 stopping, 1 active, 2 killed or freed, 3 never used
  float fElapsed = 0.0f;
  float fKeepAlive = 0.0f;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t uUpdateCount = 0;
};

// A mesh the emitters of mesh techniques draw their particles as. The scene's renderable bridge
// makes and keeps what the GPU draws (pDrawable); the instances of the frame are gathered here.
struct ParticleRenderable {
  float fRadius = 0.1f;
  Uuid shapeUuid;
  Vec3 scale{1.0f};
  uint8_t uVariant = 0;
  uint8_t uKind = 4; // 4 a mesh of its own, 7 a shape
  void* pDrawable = nullptr;
  struct Instance {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  std::vector<Instance> vecInstances;
  std::vector<uint8_t> vecInstanceBytes;
};

struct ParticleEmitterInstance {
  const ParticleTechnique* pTechnique = nullptr;
  const ParticleEmitterDesc* pEmitter = nullptr;
  ParticleSystemInstance* pSystem = nullptr;
  ParticleRenderable* pRenderable = nullptr;
  uint32_t uParentGone = 0;
  Vec3 offset{0.0f};
  float fTime = 0.0f;
  float fEmissionCredit = 0.0f;
  float fProgress = 0.0f;
  uint32_t uLiveCount = 0;
  uint32_t uParentParticleId = 0;
  ParticleEmitterInstance* pParent = nullptr;
  std::vector<ParticleEmitterInstance*> vecChildren;
  uint32_t uRangeStart = 0, uRangeSize = 0, uFreeAfter = 0;
  ParticleEmitterInstance* pNext = nullptr;
  ParticleEmitterInstance* pPrevious = nullptr;
  uint8_t bInUse = 0;
  uint8_t bLiveInFirstHalf = 1;
};
