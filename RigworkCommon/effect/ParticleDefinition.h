/*
 * Holds the plain data a particle system is made of, from a named definition through its desc down
 * to a tree of techniques. A technique owns its affectors through unique_ptr and its
 * sub-techniques by value, so destroying the outer vector frees the whole tree. Beside the values
 * that describe the effect, a technique carries slots that the particle scene fills in later, such
 * as the texture key and the atlas rectangle.
 */
#pragma once
// What a particle system file says: the system's techniques (billboards, meshes or debris pieces),
// each with its material, its emitter (where, how often and with which start values particles are
// born), its affectors and its sub-techniques emitted at a particle's birth or death.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ParticleEngineEffect;
struct ParticleRenderable;

// fMin may exceed fMax: ParticleFile::rangeForm passes a file's [3, 1, 0] on as fMin 3 and fMax 1,
// so code drawing from a range must not assume order.
struct ParticleRange {
  float fMin = 0.0f;
  float fMax = 0.0f;
};

struct ParticleGraphPoint {
  float fTime = 0.0f;
  float fValue = 0.0f;
};
using ParticleGraph = std::vector<ParticleGraphPoint>;

struct ParticleGradientPoint {
  float fTime = 0.0f;
  Vec4 rgba{0.0f};
};
using ParticleGradient = std::vector<ParticleGradientPoint>;

struct ParticleEmissionPoint {
  Vec3 position{0.0f};
  Vec3 normal{0.0f};
};

struct ParticleMaterialDesc {
  ParticleRenderable* pTechniqueRenderable = nullptr; // the scene's
  uint64_t uDebrisId = uint64_t(-1);
  int32_t iUvFrameRows = 1, iUvFrameColumns = 1;
  uint8_t bHasUvFrames = 0;
  // Hashed from here to the end to share technique data between identical materials.
  int32_t iBlendMode = 0;
  float fSoftParticleBias = 0.0f;
  float fNormalRange = 1.0f;
  float fMass = 1.0f;
  Uuid shapeUuid;
  int32_t arrShapeSize[3] = {1, 1, 1};
  std::string sRenderable, sCollisionMesh, sMaterialName, sMesh, sDiffuse, sNormalMap, sAsgMap, sAoMap;
  uint8_t bAlpha = 0, bShadows = 0, bNormal = 0;
};
// The hash of a material from its blend mode on.
uint64_t hashMaterial(const ParticleMaterialDesc& material);

struct ParticleEmitterDesc {
  uint32_t uParameterMask = 0;
  float fEmissionInterval = 1.0f;
  Vec3 position{0.0f};
  int32_t iDirectionType = 2;
  Vec3 direction{0.0f, 0.0f, 1.0f};
  Vec4 color{1.0f};
  int32_t iEmissionMode = 0;
  float fDelay = 0.0f, fDuration = 0.0f, fRepeatDelay = 0.0f, fSpawnChance = 1.0f;
  ParticleRange timeToLive{1.0f, 1.0f};
  ParticleGraph lifetimeGraph;
  ParticleRange lifetimeMin{1.0f, 1.0f}, lifetimeMax{1.0f, 1.0f};
  uint8_t bHasLifetimeGraph = 0;
  ParticleRange velocity{1.0f, 1.0f};
  ParticleRange friction, rotation, rotationSpeed;
  // By default the two basis vectors are unit length and perpendicular to this axis and to each
  // other; a change to one of the three has to keep that in mind.
  Vec3 rotationAxis{0.0f, 0.0f, 1.0f};
  Vec3 rotationBasisX{1.0f, 0.0f, 0.0f};
  Vec3 rotationBasisZ{0.0f, 1.0f, 0.0f};
  ParticleRange angle;
  Vec3 sizeMin{1.0f}, sizeMax{1.0f};
  Vec3 forceVector{0.0f};
  ParticleRange wind;
  int32_t iSubEmit = 0;
  int32_t iStartColorMode = 0;
  int32_t iCollisionMode = 0;
  ParticleRange bounce{0.5f, 0.5f};
  float fLifetimeKeep = 1.0f;
  float fColorFraction = 0.0f;
  ParticleGradient startGradient;
  float fRandomSpawnRadius = 0.0f;
  int32_t iShape = 0;
  float fShapeA = 0.0f, fShapeB = 0.0f, fShapeC = 0.0f;
  // Null unless set. Copies of the emitter share one point list, so a change made through one copy
  // shows in the others.
  std::shared_ptr<std::vector<ParticleEmissionPoint>> pEmissionMesh;
  Quat shapeRotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint8_t uFlags = 0; // 1 shape rotation, 2 inherit velocity, 4 keep local, 8 surface, 16 spawn radius
};

struct ParticleTechnique {
  // The destructor and moves are defined out of line because ParticleEngineEffect is only forward
  // declared here, and destroying a unique_ptr needs the complete type.
  ParticleTechnique();
  ~ParticleTechnique();
  // A growing vector of techniques moves its elements, so a ParticleTechnique pointer into such a
  // vector goes stale when the vector reallocates.
  ParticleTechnique(ParticleTechnique&&) noexcept;
  ParticleTechnique& operator=(ParticleTechnique&&) noexcept;
  // Not copyable, as an affector has exactly one owner.
  ParticleTechnique(const ParticleTechnique&) = delete;
  ParticleTechnique& operator=(const ParticleTechnique&) = delete;

  int32_t iParticleType = 0; // 0 billboard, 1 mesh, 2 debris
  int32_t iMinQuality = 0;
  int32_t iMaxParticles = 1;
  ParticleMaterialDesc material;
  float fWidth = 1.0f, fHeight = 1.0f, fDepth = 0.0f;
  float fSortOffset = 0.0f;
  int32_t iBillboardType = 0;
  int32_t iMeshType = 0;
  int32_t iBillboardOrigin = 0;
  int32_t iTileRows = 1, iTileColumns = 1;
  uint16_t uGpuTechniqueIndex = 0;
  uint32_t uShaderFlags = 0;
  // Set by ParticleScene::loadTechniqueTextures; 0 means that the atlas holds no image for this
  // technique.
  uint64_t uTextureKey = 0;
  float arrAtlasRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t iAtlasPage = 0;
  ParticleEmitterDesc emitter;
  std::vector<std::unique_ptr<ParticleEngineEffect>> vecAffectors;
  // The element type is still incomplete at this point, which std::vector permits since C++17.
  std::vector<ParticleTechnique> vecSubTechniques;
  float fTimeScale = 1.0f;
  float fGlowStrength = 0.0f;
  ParticleRange glowExposure;
  float fCutoffLength = 10.0f;
  float fCutoffFade = 0.01f;
  float fTileWidth = 0.0f, fTileHeight = 0.0f;
  uint8_t bHasCutoff = 0;
  uint8_t bHasBirthSubEmitters = 0;
  uint8_t bHasDeathSubEmitters = 0;
  uint8_t bHidden = 0;
};

struct ParticleSystemDesc {
  std::string sFolder;
  uint32_t uParameterMask = 0;
  std::vector<ParticleTechnique> vecTechniques;
  int32_t iMinQuality = 1;
};

struct ParticleSystemDefinition {
  std::string sName;
  std::string sPath;
  std::string sFolder;
  uint64_t uRevision = 0;
  ParticleSystemDesc desc;
};
