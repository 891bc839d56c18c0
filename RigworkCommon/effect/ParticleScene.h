#pragma once
// Every particle of one render scene (the world's, index 0, and the 2D GUI's): fixed pools of
// 65535 particles and 4096 emitter instances, the technique records the GPU draws billboards with,
// the per-frame simulation (emission, ageing, movement, affectors, collisions, sub-emitters,
// compaction) and the draw lists it sorts the visible particles into. Main thread; its one job (the
// sort of the blended billboards, far to near) runs on a worker and is waited for before the lists
// are read or cleared again.
#include "effect/ParticleDefinition.h"
#include "effect/ParticleTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct EffectHooks;
class ParticleDrawDevice;
class ParticleMeshSink;
class ParticleRandom;
namespace concurrency {
class TaskCollection;
}
struct ParticleSystemDefinition;

// The 32-byte record of a billboard technique in the technique buffer.
struct ParticleTechniqueData {
  uint32_t uFlags = 0;
  float fDepth = 0.0f;
  float fCutoffLength = 0.0f;
  float fCutoffFade = 0.0f;
  float fSoftParticleBias = 0.0f;
  float fNormalRange = 1.0f;
  float fGlowStrength = 0.0f;
  uint32_t uZero = 0;
};
static_assert(sizeof(ParticleTechniqueData) == 32);

// Shader flags of techniques (the variants the billboard draws pick).
namespace ParticleShaderFlag {
enum : uint32_t {
  AlphaBlend = 0x1,
  BlendAdd = 0x2,
  OtherBlend = 0x4,
  Shadows = 0x8,
  Normal = 0x10,
  Cutoff = 0x20,
  World = 0x40,
  AxialSelf = 0x80,
  Sprite = 0x100,
};
}

class ParticleScene {
public:
  static constexpr uint32_t kParticleCapacity = 65535;
  static constexpr uint32_t kEmitterCapacity = 4096;
  static constexpr uint32_t kTechniqueCapacity = 2048;
  static constexpr uint32_t kDrawListCapacity = 65535;

  struct SortedEntry {
    float fKey = 0.0f;
    uint32_t uIndex = 0;
  };

  ParticleScene(uint8_t uSceneIndex, ParticleRandom& random);
  virtual ~ParticleScene();
  ParticleScene(const ParticleScene&) = delete;
  ParticleScene& operator=(const ParticleScene&) = delete;

  // The definitions loaded into the scene (owned) and their keys; the technique list of them.
  std::vector<std::unique_ptr<ParticleSystemDefinition>> m_vecDefinitions;
  std::unordered_map<uint64_t, ParticleSystemDefinition*> m_mapDefinitions;
  std::vector<ParticleTechnique*> m_vecTechniques;

  // Set by the owner before each update.
  Vec3 m_cameraPosition{0.0f};
  Vec3 m_cameraDirection{0.0f, 0.0f, 1.0f};
  float m_fFarDistance = 0.0f;
  uint32_t m_uQuality = 2;

  ParticleEmitterInstance* addEmitter(ParticleSystemInstance& system, const ParticleTechnique& technique);
  void update(float fDt, const Vec3& wind);
  // The technique records of every registered billboard technique, shared between equal ones; the
  // drawables of mesh techniques and the debris kinds of debris techniques (the world scene's).
  void buildTechniques();
  // Waits for the frame's sort.
  void waitForSort();
  // Releases every emitter instance (its buffer range back to the chain, its links cut, the
  // allocation cursor at the chain's head when it pointed at one) and empties the draw lists. Defined
  // by the particle editor's build.
  void clear();

  uint8_t getSceneIndex() const { return m_uSceneIndex; }
  uint32_t getLiveEmitters() const { return m_uLiveEmitters; }
  uint32_t getLiveParticleCount() const;
  const Particle* getParticles() const { return m_vecParticles.data(); }
  // The live particles of an emitter instance (in the half of its block the update compacts in place).
  const Particle* liveParticles(const ParticleEmitterInstance& instance) const;
  const ParticleEmitterInstance* getEmitters() const { return m_vecEmitters.data(); }
  // Draw lists of the last update (wait for the sort before reading the sorted one).
  const std::vector<uint16_t>& getOpaqueList() const { return m_vecOpaque; }
  const std::vector<SortedEntry>& getSortedList() const { return m_vecSorted; }
  const std::vector<uint16_t>& getSubtractList() const { return m_vecSubtract; }
  const std::vector<uint16_t>& getMultiplyList() const { return m_vecMultiply; }
  uint32_t getSortedFlags() const { return m_uSortedFlags; }
  const std::array<ParticleTechniqueData, kTechniqueCapacity>& getTechniqueData() const {
    return m_arrTechniqueData;
  }
  uint16_t getTechniqueCount() const { return m_uTechniqueCount; }
  const std::vector<ParticleRenderable*>& getActiveRenderables() const { return m_vecActiveRenderables; }
  // Every drawable mesh the scene made (files and meshes, then shapes).
  size_t getRenderableCount() const { return m_mapRenderables.size() + m_mapShapeRenderables.size(); }
  // Copies the 52-byte records of the visible billboards in draw order (opaque, sorted far to near,
  // subtract, multiply) into pOut, which holds room for all of them; their count.
  uint32_t writeInstances(uint8_t* pOut) const;
  uint32_t getVisibleBillboardCount() const;

  // ---- the GPU side (ParticleDrawing.cpp) ----
  // The device the scene draws through (the manager's); it makes the technique buffer. Null: the
  // scene simulates and draws nothing.
  void setDrawDevice(ParticleDrawDevice* pDevice);
  ParticleDrawDevice* getDrawDevice() const { return m_pDevice; }
  // The manager's atlas on that device (null: none).
  void setAtlas(void* pAtlas) { m_pAtlas = pAtlas; }
  // Adds the diffuse texture of every billboard technique to the atlas (a missing file: the missing
  // texture's key).
  void loadTechniqueTextures();
  // Builds every technique (after the atlas was built) and writes all 2048 records to the GPU.
  void uploadBuffers();
  // Per frame, after the update: fills a borrowed instance buffer with the visible billboards.
  void prepareInstances();
  // The world scene's billboards in the forward pass (render state 32; shadows at the highest
  // particle quality; the fog texture or null).
  void draw(uint32_t uRenderState, bool bShadows, void* pFogTexture);
  // The GUI scene's billboards with the preview pipeline (render state 19 or 32).
  void drawPreview(uint32_t uRenderState);
  // Once per frame after the last draw: gives the instance buffer back.
  void releaseInstances();
  void* getBorrowedInstanceBuffer() const { return m_pGPUBorrowedInstanceBuffer; }
  void* getTechniqueBuffer() const { return m_pGPUTechniqueBuffer; }
  // The defines of the two billboard pipelines, in the order they are looked up.
  std::vector<std::string> commonPipelineDefines(bool bFog) const;
  std::vector<std::string> sortedPipelineDefines(bool bFog, bool bShadows) const;
  static std::vector<std::string> commonDefinesFor(bool bAmbient, bool bFog);
  static std::vector<std::string> sortedDefinesFor(uint32_t uSortedFlags, bool bAmbient, bool bFog,
                                                   bool bShadows);
  // Every define list a draw of this scene's billboard techniques can look up: the common
  // pipeline's, and the sorted one's for each union of the sorted techniques' flags a frame can
  // gather, with and without an ambient light, fog and shadows. Sorted lists, no two equal.
  std::vector<std::vector<std::string>> reachablePipelineDefines() const;
  // Has the device make those pipelines now (while the game loads), so that the first frame with
  // particles only looks them up.
  void preparePipelines();
  // Instances a buffer for n billboards holds: a power of two above n, at least 512.
  static uint32_t instanceCapacityFor(uint32_t n);

private:
  friend class ParticleSceneTest;
  // What one emitter instance's step needs of its technique, its system and the frame.
  struct EmitterStep;
  // What the emission state machine decided for one step.
  struct EmissionState {
    bool bEmit = false;
    bool bFinished = false;
  };
  void releaseEmitter(ParticleEmitterInstance& instance);
  // ---- the frame ----
  // Waits for the last sort, empties the draw lists and the drawables' instances, takes the shown world.
  void beginFrame();
  // One emitter instance's step: its emission, its particles, its births; it may end the instance.
  void updateEmitter(ParticleEmitterInstance& instance, float fDt, const EffectHooks& hooks);
  // Advances the emitter's clock, credit and progress by one step.
  EmissionState advanceEmission(ParticleEmitterInstance& instance, float fStep, bool bActive);
  // Ages, moves and lists the live particles, compacting the survivors in place; their count.
  uint32_t stepParticles(ParticleEmitterInstance& instance, const EmitterStep& step, Particle* pParticles);
  // A debris particle and its body; false when the body is gone and the particle with it.
  bool followDebris(ParticleEmitterInstance& instance, const EmitterStep& step, Particle& p);
  // A billboard or mesh particle moves and turns; false when it struck the world and died.
  bool moveParticle(ParticleEmitterInstance& instance, const EmitterStep& step, Particle& p,
                    const Vec3& previous);
  bool collideParticle(ParticleEmitterInstance& instance, const EmitterStep& step, Particle& p,
                       const Vec3& previous);
  // A visible billboard into the draw list of its blend; a visible mesh particle into its drawable.
  void listBillboard(const ParticleTechnique& technique, const Particle& p);
  void listMeshInstance(const EmitterStep& step, const Particle& p);
  void emitParticles(ParticleEmitterInstance& instance, Particle* pDestination, float fStep);
  void killParticle(ParticleEmitterInstance& instance, const Particle& particle);
  // ---- births ----
  void birth(ParticleEmitterInstance& instance, Particle& p, uint32_t uBirth, float fRemainder);
  // Places the particle on the emitter's shape; the direction it leaves in.
  Vec3 birthPlace(const ParticleEmitterInstance& instance, Particle& p);
  // A point of the emitter's shape: an offset o and direction d in the emitter's frame, or a point of
  // its emission mesh (bMeshPoint) already turned with the system.
  void sampleShape(const ParticleEmitterDesc& e, const ParticleSystemInstance& system, Vec3& o, Vec3& d,
                   bool& bMeshPoint, Vec3& meshPosition);
  // The birth rotation, the orientation and velocity it gives, friction and wind; the rotation.
  Quat birthMotion(const ParticleEmitterInstance& instance, Particle& p, const Vec3& d);
  void birthSize(const ParticleEmitterInstance& instance, Particle& p, const Quat& R);
  void birthLifetime(const ParticleEmitterInstance& instance, Particle& p);
  void birthColour(const ParticleEmitterInstance& instance, Particle& p);
  void startBirthSubEmitters(ParticleEmitterInstance& instance, const Particle& p);
  float u();
  // A value uniform in the range; an angle uniform in a full turn (radians).
  float uniform(const ParticleRange& range);
  float fullTurn();
  // ---- mesh and debris techniques (ParticleMeshes.cpp) ----
  ParticleMeshSink* meshSink();
  void buildMeshTechnique(ParticleTechnique& technique);
  void buildDebrisTechnique(ParticleTechnique& technique);
  // The shape's drawable at a scale (blocks) under its key, made on first use; null when none.
  ParticleRenderable* shapeRenderable(uint64_t uKey, const Uuid& shapeUuid, const Vec3& scale);
  void readUvFrames(const ParticleRenderable& renderable, ParticleTechnique& technique);
  // The renderable an emitter of a mesh technique whose "Renderable" parameter names a shape shows.
  ParticleRenderable* parameterRenderable(const ParticleSystemInstance& system);
  // The debris kind a debris emitter's "Renderable" parameter names (-1 none).
  int64_t parameterDebrisKind(const ParticleSystemInstance& system);
  void spawnDebris(const ParticleEmitterInstance& instance, Particle& p);
  // "Collision - Impact" where a mesh particle showing a shape struck the world (above 2 m/s).
  void playImpactEffect(const ParticleRenderable& renderable, const ParticleSystemInstance& system,
                        const Particle& p, const Vec3& direction, const Vec3& normal, float fSpeed);
  // Hands the frame's instances to the drawables shown this frame or the last.
  void showRenderables();
  void releaseRenderables();

  uint8_t m_uSceneIndex = 0;
  ParticleRandom& m_random;
  ParticleEmitterInstance m_sentinel;
  ParticleEmitterInstance* m_pCursor = &m_sentinel;
  std::vector<Particle> m_vecParticles;
  std::vector<ParticleEmitterInstance> m_vecEmitters;
  uint32_t m_uEmitterHint = 0;
  uint32_t m_uLiveEmitters = 0;
  uint32_t m_uParticleCounter = 0;
  Vec3 m_wind{0.0f};
  uint16_t m_uCurrentWorld = 0xFFFE;
  std::vector<uint16_t> m_vecOpaque, m_vecSubtract, m_vecMultiply;
  std::vector<SortedEntry> m_vecSorted;
  uint32_t m_uSortedFlags = 0;
  std::unique_ptr<concurrency::TaskCollection> m_pTaskGroup;
  std::unordered_map<uint64_t, uint16_t> m_mapTechniques;
  std::array<ParticleTechniqueData, kTechniqueCapacity> m_arrTechniqueData{};
  uint16_t m_uTechniqueCount = 0;
  std::unordered_map<uint64_t, std::unique_ptr<ParticleRenderable>> m_mapRenderables;
  std::unordered_map<uint64_t, std::unique_ptr<ParticleRenderable>> m_mapShapeRenderables;
  std::vector<ParticleRenderable*> m_vecActiveRenderables;
  std::vector<ParticleRenderable*> m_vecShownRenderables; // those that had instances last frame
  std::shared_ptr<ParticleMeshSink> m_pMeshSink;
  ParticleDrawDevice* m_pDevice = nullptr;
  void* m_pAtlas = nullptr;
  void* m_pGPUTechniqueBuffer = nullptr;
  void* m_pGPUBorrowedInstanceBuffer = nullptr;
};
