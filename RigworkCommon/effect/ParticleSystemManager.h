#pragma once
// The particle systems of a game (or of the menu's scene, or of the editor): the definitions read
// from the particle list files of the data folders and content, the two particle scenes (the
// world's and the 2D GUI's), and the running systems with their handles (16-bit index and 16-bit
// allocation count; 0x0000FFFF is none; 4096 at once), made at once or from a queue, advanced,
// kept alive by their owners through the placement hook and freed when their emitters are gone.
//
// Threads: queueParticleSystem and takeQueue from any thread (the queue mutex); everything else on
// the thread that runs the frame.
#include "core/math/MathTypes.h"
#include "effect/ParamValue.h"
#include "effect/ParticleDefinition.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleTypes.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The runtime's rand: integers 0 to 32767 from a seeded linear congruential generator, so that a
// seed replays a simulation.
class ParticleRandom {
public:
  explicit ParticleRandom(uint32_t uSeed = 1) : m_uState(uSeed) {}
  void seed(uint32_t uSeed) { m_uState = uSeed; }
  int32_t next() {
    m_uState = m_uState * 214013u + 2531011u;
    return int32_t((m_uState >> 16) & 0x7FFFu);
  }

private:
  uint32_t m_uState;
};

struct QueuedParticleSystem {
  std::string sName;
  uint16_t uWorldId = 0xFFFF;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  ParamMap parameters;
  uint8_t uScene = 0;
};

class ParticleSystemManager {
public:
  static constexpr uint32_t kMaxSystems = 4096;
  static constexpr uint32_t kNoHandle = 0x0000FFFF;

  // The cameras the owner gives the scenes: the world view's and the screen's.
  struct Camera {
    Vec3 position{0.0f};
    Vec3 forward{0.0f, 1.0f, 0.0f};
    float fViewDistance = 0.0f;
  };

  ParticleSystemManager();
  ~ParticleSystemManager();
  ParticleSystemManager(const ParticleSystemManager&) = delete;
  ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

  void init();
  void loadParticles(bool bIncludeGameData, bool bIncludeContent);
  void loadParticleSystemList(uint8_t uScene, const std::string& sFolder, const std::string& sListPath);
  // True in each call of the loading's end, false once it is done: the first puts the techniques'
  // textures in the atlas, builds the atlas, builds and uploads the technique data and starts the
  // pipelines; the next ones (a load frame each) complete the pipelines' compiles until none is left.
  // With bWaitForPipelines the call waits for the compiles and completes them all (a load that may
  // hold its frame for them).
  bool finishLoading(bool bWaitForPipelines = false);
  // The GPU side both scenes draw through (init takes the effect hooks' one); null draws nothing.
  void setDrawDevice(ParticleDrawDevice* pDevice);
  ParticleDrawDevice* getDrawDevice() const { return m_pDevice; }
  void* getAtlas() const { return m_pAtlas; }
  void shutdown();

  ParticleScene* getParticleScene(uint8_t uScene);
  bool hasParticleSystem(const std::string& sName) const;
  // The names of the systems loaded into the world scene, each once, in ascending byte order.
  std::vector<std::string> getParticleSystemNames() const;
  void addName(uint64_t uHash, const std::string& sName) { m_mapNames[uHash] = sName; }
  const std::string& getName(uint64_t uHash) const;
  uint32_t createParticleSystem(uint64_t uNameHash, uint16_t uWorldId, float fKeepAlive, const Vec3& position,
                                const Quat& rotation, const ParamMap& parameters, uint8_t uScene);
  // At most kMaxQueuedPerFrame systems wait for a frame (no more could run at once): one past them
  // is dropped, false, and the frame's drops are logged once when the queue is taken.
  static constexpr uint32_t kMaxQueuedPerFrame = kMaxSystems;
  bool queueParticleSystem(const std::string& sName, uint16_t uWorldId, const Vec3& position,
                           const Quat& rotation, const ParamMap& parameters);
  void takeQueue();
  // What waits for the next update (tests).
  std::vector<QueuedParticleSystem> getQueuedSystems();
  void update(float fDt, const Vec3& wind);

  // The owner's keep-alive and kill (from the placement hook).
  void keepAlive(uint32_t uHandle, const Vec3& position, const Quat& rotation, bool bRefresh);
  void kill(uint32_t uHandle);
  ParticleSystemSlot& getSlot(uint32_t uIndex) { return m_arrSlots[uIndex]; }
  const ParticleSystemInstance& getInstance(uint32_t uIndex) const { return m_arrInstances[uIndex]; }
  const std::vector<uint32_t>& getActiveHandles() const { return m_vecActive; }

  // The hooks the effect manager's owner installs.
  std::function<void(uint32_t uHandle)> m_fnPlacementHook;
  std::function<void(uint32_t uHandle)> m_fnReleaseHook;

  // The seeded generator every scene draws from.
  ParticleRandom& getRandom() { return m_random; }

  // The readers of particle files; a value of the wrong type is logged naming sPath and its key.
  void readSystem(ParticleScene& scene, ParticleSystemDesc& desc, const std::string& sFolder,
                  const Json::Value& document, bool& bChanged, const std::string& sPath = {});
  void readTechnique(ParticleScene& scene, bool& bChanged, float fScale, float fScaleVelocity,
                     float fScaleTime, const Json::Value& object, ParticleSystemDesc& system,
                     ParticleTechnique& technique);
  void readAffector(const Json::Value& object, ParticleTechnique& technique);
  std::string resolvePath(const std::string& sFolder, const std::string& sText) const;

  // ---- the particle editor's preview (defined by the editor's own build, which alone calls them) ----
  // The name of the edited system in both scenes.
  static constexpr const char* kPreviewName = "debug";
  // An empty definition of the preview name in the world and the 2D scene.
  void registerPreviewSystem();
  // Reads the edited document (a particle system file's JSON) into both preview definitions, its
  // relative paths taken from sFolder. When its techniques changed (or with bForce) the atlas and
  // the technique records are rebuilt and every running system of the world scene stops; otherwise
  // the running systems go on with what was read.
  void loadPreviewSystem(const Json::Value& document, const std::string& sFolder, bool bForce);
  // Stops every running system and empties the world scene (the 2D scene keeps its particles).
  void resetWorldScene();
  // Stops every running system, empties the texture atlas and both scenes.
  void clearAll();
  // True once the handle's system is gone (its slot freed or reused); false for a live one and for
  // an index beyond the slots (reported).
  bool isFinished(uint32_t uHandle) const;

  // The cameras of the two scenes (the owner sets them before update).
  Camera m_camera3d;
  Camera m_camera2d;
  uint32_t m_uUpdates = 0;
  // The world view's camera from the view matrix: the eye, looking along the view's forward, as far
  // as the draw distance.
  static Camera viewCamera(const Mat4& view, float fDrawDistance);
  // The screen's camera for a back buffer of w x h pixels: (w h / 259200, -500, h h / 259200)
  // looking along +y, 1000 far.
  static Camera screenCamera(uint32_t uWidth, uint32_t uHeight);

private:
  // The parts of a technique: its material (m: its "material" object, or the technique's own), its
  // emitter (the emission rate) and the emitter's shape.
  void readMaterial(const Json::Value& m, const Json::Value& object, int32_t iType,
                    const ParticleSystemDesc& system, ParticleTechnique& technique, bool& bChanged);
  float readEmitter(const Json::Value& object, int32_t iType, float fScale, float fScaleVelocity,
                    ParticleSystemDesc& system, ParticleEmitterDesc& emitter);
  void readEmitterShape(const Json::Value& emitter, const ParticleSystemDesc& system,
                        ParticleEmitterDesc& desc);

  void loadParticleSystemFile(ParticleSystemDefinition& definition, ParticleScene& scene);
  void advance(float fDt);

  std::mutex m_queueMutex; // guards m_vecQueue and m_uDroppedQueued
  std::vector<QueuedParticleSystem> m_vecQueue;
  uint32_t m_uDroppedQueued = 0;
  std::vector<QueuedParticleSystem> m_vecProcessing;
  uint16_t m_uCursor = 0;
  std::deque<uint16_t> m_dequeRecycled;
  uint16_t m_uAllocation = 0;
  std::vector<uint32_t> m_vecActive;
  std::array<ParticleSystemInstance, kMaxSystems> m_arrInstances;
  std::array<ParticleSystemSlot, kMaxSystems> m_arrSlots;
  std::unordered_map<uint64_t, std::shared_ptr<std::vector<ParticleEmissionPoint>>> m_mapEmissionMeshes;
  ParticleDrawDevice* m_pDevice = nullptr;
  void* m_pAtlas = nullptr; // the particle texture atlas on the device
  std::unique_ptr<ParticleScene> m_pWorldScene;
  std::unique_ptr<ParticleScene> m_p2dScene;
  std::map<uint64_t, std::string> m_mapNames;
  bool m_bFinishedLoading = false;
  bool m_bPipelinesStarted = false;
  ParticleRandom m_random;
};

extern ParticleSystemManager* g_rigworkParticleSystemManager;

// The process-wide developer mode: particle system files are parsed again every time a definition
// is loaded instead of being taken from the parsed-file cache.
void setParticleDeveloperMode(bool bOn);
