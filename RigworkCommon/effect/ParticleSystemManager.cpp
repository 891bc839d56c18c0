/*
 * Loads particle definitions from JSON lists into a world scene and a 2D scene, readies their GPU
 * side and runs the effect systems under handles. Each system has a slot, which holds what its
 * owner asks for, and an instance at the same index, which the emitters are built on; advance
 * carries the slot over to the instance once per update. init makes the scenes, so it comes before
 * loadParticles, which comes before finishLoading. Queued requests pass from m_vecQueue, under a
 * mutex, through takeQueue into m_vecProcessing, and update turns them into systems.
 */
#include "effect/ParticleSystemManager.h"

#include "effect/ParticleDrawDevice.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "effect/EffectHooks.h"
#include "effect/ParticleAffectors.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>

ParticleSystemManager* g_rigworkParticleSystemManager = nullptr;

ParticleTechnique::ParticleTechnique() = default;
ParticleTechnique::~ParticleTechnique() = default;
ParticleTechnique::ParticleTechnique(ParticleTechnique&&) noexcept = default;
ParticleTechnique& ParticleTechnique::operator=(ParticleTechnique&&) noexcept = default;

namespace {

// Shared by all managers of the process, so a manager made later does not hand out the ids of an
// earlier one again.
std::atomic<uint32_t> g_uNextUniqueId{0};

// Parsed particle files by path, for the life of the process: a definition whose revision matches
// reads the cached document again.
struct CachedFile {
  // Compared with the definition's own revision; a difference makes the file be parsed again.
  uint64_t uRevision = 0;
  std::shared_ptr<Json::Value> pDocument;
};
// Guards g_mapFileCache and is held through a parse too, so two loads of one path cannot both
// parse it at the same time.
std::mutex g_cacheMutex;
std::unordered_map<std::string, CachedFile> g_mapFileCache;
// While set, a definition file is parsed at each load even when its cached revision matches.
bool g_bDeveloperMode = false;

// Walks the whole document and rewrites strings in place: with content id X, "$CONTENT_DATA/a.png"
// becomes "$CONTENT_X/a.png". Object keys are left alone, and a nil id leaves the document as it
// was.
void resolveContentPaths(Json::Value& value, const Uuid& contentUuid) {
  if (contentUuid.isNil()) return;
  if (value.isString()) {
    const std::string s = value.asString();
    // rfind from position 0 matches only at the start of the string, so a key further inside a
    // path is not replaced.
    for (const char* szKey : {"$CONTENT_DATA", "$MOD_DATA"})
      if (s.rfind(szKey, 0) == 0) {
        value = "$CONTENT_" + contentUuid.toString() + s.substr(std::char_traits<char>::length(szKey));
        return;
      }
  } else if (value.isArray() || value.isObject()) {
    for (Json::Value& child : value)
      resolveContentPaths(child, contentUuid);
  }
}

// Dividing by the squared length makes this a true inverse for quaternions that are not of unit
// length as well: one of length 2 gives one of length 0.5. q must not be zero.
Quat inverse(const Quat& q) { return glm::conjugate(q) / glm::dot(q, q); }

} // namespace

void setParticleDeveloperMode(bool bOn) { g_bDeveloperMode = bOn; }

ParticleSystemManager::ParticleSystemManager() {
  if (g_rigworkParticleSystemManager != nullptr) RW_ASSERT_TEXT("g_rigworkParticleSystemManager == nullptr");
  for (ParticleSystemInstance& instance : m_arrInstances)
    instance.uUniqueId = g_uNextUniqueId.fetch_add(1);
  g_rigworkParticleSystemManager = this;
}

ParticleSystemManager::~ParticleSystemManager() {
  shutdown();
  if (g_rigworkParticleSystemManager == this) g_rigworkParticleSystemManager = nullptr;
}

namespace {

ParticleDrawDevice* hookedDrawDevice() {
  const EffectHooks& hooks = getEffectHooks();
  return hooks.particleDevice ? hooks.particleDevice() : nullptr;
}

} // namespace

// The old scenes go before the atlas they point to is released. Handing out the device is left to
// setDrawDevice, once both new scenes exist.
void ParticleSystemManager::init() {
  m_pWorldScene.reset();
  m_p2dScene.reset();
  if (m_pDevice && m_pAtlas) m_pDevice->releaseAtlas(m_pAtlas);
  m_pAtlas = nullptr;
  // Cleared so that setDrawDevice below sees a change even when the hook returns the same device;
  // otherwise it would return early and the new scenes would have neither device nor atlas.
  m_pDevice = nullptr;
  m_pWorldScene = std::make_unique<ParticleScene>(0, m_random);
  m_p2dScene = std::make_unique<ParticleScene>(3, m_random);
  // update does not touch this camera, so it is set here once. From y = -500 looking along +y with
  // a far distance of 1000, it covers depths from y = -500 to y = 500.
  m_p2dScene->m_cameraPosition = Vec3(0.0f, -500.0f, 0.0f);
  m_p2dScene->m_cameraDirection = Vec3(0.0f, 1.0f, 0.0f);
  m_p2dScene->m_fFarDistance = 1000.0f;
  setDrawDevice(hookedDrawDevice());
  m_uAllocation = 0;
  m_fnPlacementHook = nullptr;
  m_fnReleaseHook = nullptr;
  m_bFinishedLoading = false;
  m_bPipelinesStarted = false;
}

// The scenes let go of the old device first, then the atlas is released through the device that
// created it, and only then does m_pDevice change. With a null device the scenes get a null atlas
// too.
void ParticleSystemManager::setDrawDevice(ParticleDrawDevice* pDevice) {
  if (pDevice == m_pDevice) return;
  for (ParticleScene* pScene : {m_pWorldScene.get(), m_p2dScene.get()})
    if (pScene) pScene->setDrawDevice(nullptr);
  if (m_pDevice && m_pAtlas) m_pDevice->releaseAtlas(m_pAtlas);
  m_pAtlas = nullptr;
  m_pDevice = pDevice;
  if (m_pDevice) m_pAtlas = m_pDevice->createAtlas();
  for (ParticleScene* pScene : {m_pWorldScene.get(), m_p2dScene.get()})
    if (pScene) {
      pScene->setDrawDevice(pDevice);
      pScene->setAtlas(m_pAtlas);
    }
}

// Index 0 is the world scene; 1 to 3 share the 2D scene. The result is null before init and after
// shutdown, so callers have to test it.
ParticleScene* ParticleSystemManager::getParticleScene(uint8_t uScene) {
  if (uScene >= 4) RW_ASSERT_TEXT("eScene < rend::Scene_COUNT");
  if (uScene == 0) return m_pWorldScene.get();
  if (uScene <= 4) return m_p2dScene.get();
  return nullptr;
}

// An unknown hash gives a reference to a shared empty string. Other references point into
// m_mapNames, which shutdown clears, so they must not be kept past it.
const std::string& ParticleSystemManager::getName(uint64_t uHash) const {
  static const std::string s_empty;
  auto it = m_mapNames.find(uHash);
  return it == m_mapNames.end() ? s_empty : it->second;
}

// Looks in the world scene only. Systems of a content package are keyed by its id followed by the
// name, or by their path, so the bare name does not find them.
bool ParticleSystemManager::hasParticleSystem(const std::string& sName) const {
  if (!m_pWorldScene) return false;
  return m_pWorldScene->m_mapDefinitions.count(nameHash(sName)) != 0;
}

// Names are file stems, so equal stems from different folders appear once. The sort has to come
// first, because std::unique removes only neighbouring duplicates.
std::vector<std::string> ParticleSystemManager::getParticleSystemNames() const {
  std::vector<std::string> vecNames;
  if (!m_pWorldScene) return vecNames;
  for (const auto& pDefinition : m_pWorldScene->m_vecDefinitions)
    if (pDefinition) vecNames.push_back(pDefinition->sName);
  std::sort(vecNames.begin(), vecNames.end());
  vecNames.erase(std::unique(vecNames.begin(), vecNames.end()), vecNames.end());
  return vecNames;
}

// ---- loading ----

void ParticleSystemManager::loadParticles(bool bIncludeGameData, bool bIncludeContent) {
  // The order of the folders counts: where two definitions have the same key, the one loaded later
  // is the one a lookup finds.
  std::vector<std::string> vecFolders;
  if (bIncludeGameData)
    vecFolders = {"$GAME_DATA/Particles/", "$CHALLENGE_DATA/Particles/", "$SURVIVAL_DATA/Particles/"};
  if (bIncludeContent && getEffectHooks().effectContent) {
    const EffectContentSources content = getEffectHooks().effectContent();
    // With active content only its own folder is read, and only for a custom game; without it, the
    // folders of all installed content are read.
    if (content.bActive) {
      if (content.bCustomGame && !content.active.sParticleFolder.empty())
        vecFolders.push_back(content.active.sParticleFolder);
    } else {
      for (const EffectContent& installed : content.vecInstalled)
        if (!installed.sParticleFolder.empty()) vecFolders.push_back(installed.sParticleFolder);
    }
  }
  if (!m_pWorldScene) return;
  m_pWorldScene->m_vecTechniques.clear();
  for (const std::string& sFolder : vecFolders)
    loadParticleSystemList(0, sFolder, sFolder + "particles.json");
  m_p2dScene->m_vecTechniques.clear();
  for (const std::string& sFolder : vecFolders)
    loadParticleSystemList(3, sFolder, sFolder + "particles_2d.json");
}

// Makes one definition per entry and registers it under its name and its path. With folder "F/"
// and entry "fire/spark.json", the name is "spark" and the path "F/fire/spark.json". A missing
// list is no error, and a bad entry is logged and skipped without stopping the rest.
void ParticleSystemManager::loadParticleSystemList(uint8_t uScene, const std::string& sFolder,
                                                   const std::string& sListPath) {
  ParticleScene* pScene = getParticleScene(uScene);
  if (!pScene) return;
  // A data root the program has not registered (a tool without the challenge data) has no lists.
  if (!sListPath.empty() && sListPath[0] == '$' && !DirectoryManager::isMacroPath(sListPath)) return;
  // The overload with an error code does not throw on a file system error; such a list counts as
  // absent.
  std::error_code error;
  if (!std::filesystem::exists(DirectoryManager::resolvePath(sListPath), error)) return;
  Json::Value list;
  if (!loadJsonFile(sListPath, list)) return;
  const Uuid contentUuid = DirectoryManager::getContentUuidFromPath(sListPath);
  resolveContentPaths(list, contentUuid);
  // A root that is not an object, or a missing key, gives a null value of size 0, so the loop
  // below does not run.
  const Json::Value& entries = list.isObject() ? list["particleSystemList"] : Json::Value::nullSingleton();
  if (!entries.isNull() && !entries.isArray()) {
    RW_LOG_ERROR("Particle list '", sListPath, "': key 'particleSystemList' must be an array");
    return;
  }
  for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
    if (!entries[i].isString()) {
      RW_LOG_ERROR("Particle list '", sListPath, "': key 'particleSystemList[", i, "]' must be a path");
      continue;
    }
    const std::string sEntry = entries[i].asString();
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    pDefinition->sName = getFileStem(sEntry);
    pDefinition->sFolder = sFolder;
    pDefinition->sPath = sFolder + sEntry;
    loadParticleSystemFile(*pDefinition, *pScene);
    // Taken before the move. The scene's vector owns the definition through a pointer, so the
    // address in the maps stays valid when the vector grows.
    ParticleSystemDefinition* p = pDefinition.get();
    pScene->m_vecDefinitions.push_back(std::move(pDefinition));
    // The id in front keeps apart two content packages that each have a "spark".
    const std::string sKeyName = (contentUuid.isNil() ? std::string() : contentUuid.toString()) + p->sName;
    pScene->m_mapDefinitions[nameHash(sKeyName)] = p;
    m_mapNames[nameHash(sKeyName)] = p->sName;
    pScene->m_mapDefinitions[nameHash(p->sPath)] = p;
    m_mapNames[nameHash(p->sPath)] = p->sPath;
  }
}

// The document is shared, so the copy of the pointer taken under the lock keeps it alive after the
// lock is gone, even if another load replaces the cache entry. With no document the definition
// keeps its default description.
void ParticleSystemManager::loadParticleSystemFile(ParticleSystemDefinition& definition,
                                                   ParticleScene& scene) {
  std::shared_ptr<Json::Value> pDocument;
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_mapFileCache.find(definition.sPath);
    if (it == g_mapFileCache.end() || it->second.uRevision != definition.uRevision || g_bDeveloperMode) {
      auto pParsed = std::make_shared<Json::Value>();
      // A failed parse leaves the cache as it is, so an earlier document of the same path is still
      // used.
      if (loadJsonFile(definition.sPath, *pParsed)) {
        resolveContentPaths(*pParsed, DirectoryManager::getContentUuidFromPath(definition.sPath));
        g_mapFileCache[definition.sPath] = {definition.uRevision, pParsed};
      }
    }
    auto itCached = g_mapFileCache.find(definition.sPath);
    if (itCached != g_mapFileCache.end()) pDocument = itCached->second.pDocument;
  }
  if (!pDocument) return;
  if (!pDocument->isObject()) {
    RW_LOG_ERROR("Particle system '", definition.sPath, "': key '(root)' must be an object");
    return;
  }
  bool bChanged = false;
  readSystem(scene, definition.desc, definition.sFolder, *pDocument, bChanged, definition.sPath);
}

// Meant to be called again until it returns false. The first call does the one-time GPU work,
// later ones only check on the pipelines. The call that completes the load still returns true: if
// the pipelines are ready at the third call, the fourth is the first to return false.
bool ParticleSystemManager::finishLoading(bool bWaitForPipelines) {
  if (m_bFinishedLoading) return false;
  if (!m_bPipelinesStarted) {
    // The hook may have had no device yet when init ran, so it is asked again before the textures
    // are loaded.
    if (!m_pDevice) setDrawDevice(hookedDrawDevice());
    for (ParticleScene* pScene : {m_pWorldScene.get(), m_p2dScene.get()})
      if (pScene) pScene->loadTechniqueTextures();
    // The order is fixed: textures are added, the atlas is built from them, and only then are the
    // technique records written, since uploadBuffers needs the built atlas.
    if (m_pDevice && m_pAtlas && !m_pDevice->buildAtlas(m_pAtlas))
      RW_LOG_ERROR("The particle texture atlas could not be built");
    for (ParticleScene* pScene : {m_pWorldScene.get(), m_p2dScene.get()})
      if (pScene) pScene->uploadBuffers();
    // The GUI scene draws with the one preview pipeline made at start-up.
    if (m_pWorldScene) m_pWorldScene->preparePipelines();
    m_bPipelinesStarted = true;
  }
  // The compiles take minutes on a software rasteriser: a joining client's connection would time
  // out behind a load that waited for them in one frame.
  if (bWaitForPipelines && m_pDevice) m_pDevice->waitForPreparedPipelines();
  // False from completePreparedPipelines counts as nothing left to do. Without a device there is
  // nothing to wait for, and loading ends with the first call.
  m_bFinishedLoading = m_pDevice == nullptr || !m_pDevice->completePreparedPipelines();
  return true;
}

// The scenes are destroyed while the device and the atlas still exist. The destructor calls this
// again after an explicit shutdown and then finds nothing left to release.
void ParticleSystemManager::shutdown() {
  m_mapNames.clear();
  m_mapEmissionMeshes.clear();
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_vecQueue.clear();
  }
  m_vecProcessing.clear();
  m_vecActive.clear();
  m_pWorldScene.reset();
  m_p2dScene.reset();
  if (m_pDevice && m_pAtlas) m_pDevice->releaseAtlas(m_pAtlas);
  m_pAtlas = nullptr;
  m_pDevice = nullptr;
  if (g_rigworkParticleSystemManager == this) g_rigworkParticleSystemManager = nullptr;
}

// ---- systems ----

uint32_t ParticleSystemManager::createParticleSystem(uint64_t uNameHash, uint16_t uWorldId, float fKeepAlive,
                                                     const Vec3& position, const Quat& rotation,
                                                     const ParamMap& parameters, uint8_t uScene) {
  // Freed indices are used first, oldest first, and the cursor opens a new one only when none is
  // waiting. -1 means that all are taken.
  int32_t iIndex = -1;
  if (!m_dequeRecycled.empty()) {
    iIndex = m_dequeRecycled.front();
    m_dequeRecycled.pop_front();
  } else if (m_uCursor < kMaxSystems) {
    iIndex = m_uCursor++;
  }
  const uint16_t uAllocation = m_uAllocation++;
  if (iIndex < 0) {
    RW_LOG_ERROR("Failed to create particle system. Reason: Out of handles : '", getName(uNameHash), "'");
    return kNoHandle;
  }
  // Allocation 3 at index 5 gives 0x00030005. The upper half changes when the index is used again,
  // which is how keepAlive and kill tell an old handle from the new one. The allocation number has
  // 16 bits and wraps from 65535 to 0.
  const uint32_t uHandle = uint32_t(uAllocation) << 16 | uint32_t(iIndex);
  ParticleSystemSlot& slot = m_arrSlots[size_t(iIndex)];
  slot.uHandle = uHandle;
  // 1 is running, 0 is past its keep-alive time and 2 is killed or ended. A refresh in keepAlive
  // takes 0 back to 1.
  slot.iState = 1;
  slot.fElapsed = 0.0f;
  slot.fKeepAlive = fKeepAlive;
  slot.position = position;
  slot.rotation = rotation;
  // Zero tells advance that there is no earlier placement to measure a movement from.
  slot.uUpdateCount = 0;
  ParticleScene* pScene = uScene <= 4 ? getParticleScene(uScene) : nullptr;
  // A refused system is not in m_vecActive, where update would find and recycle it, so its index
  // has to go back here.
  auto refuse = [&] {
    slot.iState = 2;
    m_dequeRecycled.push_back(uint16_t(iIndex));
    return kNoHandle;
  };
  if (!pScene) {
    RW_LOG_ERROR("Failed to create particle system. Reason: Particle system not found.");
    return refuse();
  }
  auto it = pScene->m_mapDefinitions.find(uNameHash);
  if (it == pScene->m_mapDefinitions.end()) {
    RW_LOG_ERROR("Failed to create particle system: '", getName(uNameHash), "'");
    RW_LOG_ERROR("Failed to create particle system. Reason: Particle system not found.");
    return refuse();
  }
  const ParticleSystemDefinition& definition = *it->second;
  ParticleSystemInstance& instance = m_arrInstances[size_t(iIndex)];
  instance.uWorldId = uWorldId;
  instance.iState = 1;
  instance.iLiveCount = 0;
  instance.uNameHash = uNameHash;
  instance.position = position;
  instance.rotation = rotation;
  instance.deltaPosition = Vec3(0.0f);
  instance.deltaRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
  instance.tint = Vec4(1.0f);
  instance.scale = Vec3(1.0f);
  instance.parameters = parameters;
  // The mask says which parameters the definition uses. Without bit 2 a given "Color" is ignored,
  // without bit 4 a given "Scale", and the value stays 1.
  if (definition.desc.uParameterMask & 2)
    instance.tint = GetRgbaParameter(parameters, nameHash("Color"), Vec4(1.0f), uNameHash);
  if (definition.desc.uParameterMask & 4)
    instance.scale = GetVec3Parameter(parameters, nameHash("Scale"), Vec3(1.0f), uNameHash);
  // Both the system's minimum and each technique's must be met: at quality 1, a technique with
  // minimum 2 gets no emitter. A system left without emitters still returns a handle, and the next
  // update frees it because its live count is 0.
  if (definition.desc.iMinQuality <= int32_t(pScene->m_uQuality))
    for (const ParticleTechnique& technique : definition.desc.vecTechniques)
      if (technique.iMinQuality <= int32_t(pScene->m_uQuality)) pScene->addEmitter(instance, technique);
  m_vecActive.push_back(uHandle);
  return uHandle;
}

// Only stores the request under the lock; the name is looked up in update, so true does not mean
// that the system exists. A full queue refuses the request and counts it for the warning in
// takeQueue.
bool ParticleSystemManager::queueParticleSystem(const std::string& sName, uint16_t uWorldId,
                                                const Vec3& position, const Quat& rotation,
                                                const ParamMap& parameters) {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_vecQueue.size() >= kMaxQueuedPerFrame) {
    ++m_uDroppedQueued;
    return false;
  }
  m_vecQueue.push_back(QueuedParticleSystem{sName, uWorldId, position, rotation, parameters, 0});
  return true;
}

std::vector<QueuedParticleSystem> ParticleSystemManager::getQueuedSystems() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return m_vecQueue;
}

// Appends to m_vecProcessing, so requests taken by two calls before one update are both kept.
// update reads that list without the lock, so the two must not run at the same time.
void ParticleSystemManager::takeQueue() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  if (m_uDroppedQueued > 0) {
    RW_LOG_WARNING(m_uDroppedQueued, " particle systems past the frame's ", kMaxQueuedPerFrame,
                   " queued were dropped");
    m_uDroppedQueued = 0;
  }
  for (QueuedParticleSystem& entry : m_vecQueue)
    m_vecProcessing.push_back(std::move(entry));
  m_vecQueue.clear();
}

// Without bRefresh only the placement changes and the keep-alive time runs on. The new placement
// reaches the instance at the next advance.
void ParticleSystemManager::keepAlive(uint32_t uHandle, const Vec3& position, const Quat& rotation,
                                      bool bRefresh) {
  const uint32_t uIndex = uHandle & 0xFFFF;
  if (uIndex >= kMaxSystems) return;
  ParticleSystemSlot& slot = m_arrSlots[uIndex];
  if (slot.uHandle >> 16 != uHandle >> 16) {
    RW_ASSERT_TEXT("activeEffect.handle.allocation == handle.allocation");
    return;
  }
  slot.position = position;
  slot.rotation = rotation;
  if (bRefresh) {
    slot.iState = 1;
    slot.fElapsed = 0.0f;
  }
}

// Marks the slot only. The instance learns of it in the next advance, and the index stays taken
// until its live count has dropped to 0.
void ParticleSystemManager::kill(uint32_t uHandle) {
  const uint32_t uIndex = uHandle & 0xFFFF;
  if (uIndex >= kMaxSystems) return;
  ParticleSystemSlot& slot = m_arrSlots[uIndex];
  if (slot.uHandle >> 16 != uHandle >> 16) {
    RW_ASSERT_TEXT("activeEffect.handle.allocation == handle.allocation");
    return;
  }
  slot.iState = 2;
}

// Finished systems are released first, so that queued ones can take their indices. Creation comes
// before advance, which gives new systems their first step in this update, and the scenes run
// last, on the placements just set.
void ParticleSystemManager::update(float fDt, const Vec3& wind) {
  ++m_uUpdates;
  for (size_t i = 0; i < m_vecActive.size();) {
    const uint32_t uHandle = m_vecActive[i];
    const uint32_t uIndex = uHandle & 0xFFFF;
    if (m_arrInstances[uIndex].iLiveCount > 0) {
      ++i;
      continue;
    }
    // Called before the index is recycled, while the handle still belongs to this system.
    if (m_fnReleaseHook) m_fnReleaseHook(uHandle);
    m_arrSlots[uIndex].iState = 2;
    m_arrInstances[uIndex].iState = 2;
    m_dequeRecycled.push_back(uint16_t(uIndex));
    // i stays where it is, because the next handle has moved into this place.
    m_vecActive.erase(m_vecActive.begin() + long(i));
  }
  for (const QueuedParticleSystem& entry : m_vecProcessing) {
    const uint64_t uHash = nameHash(entry.sName);
    // Recorded before the creation so that an error there can print the name even when no
    // definition has it.
    m_mapNames[uHash] = entry.sName;
    // The elapsed time cannot exceed the largest float, so a queued system does not run out; it
    // ends when its live count reaches 0.
    createParticleSystem(uHash, entry.uWorldId, std::numeric_limits<float>::max(), entry.position,
                         entry.rotation, entry.parameters, entry.uScene);
  }
  m_vecProcessing.clear();
  advance(fDt);
  if (m_pWorldScene) {
    m_pWorldScene->m_cameraPosition = m_camera3d.position;
    m_pWorldScene->m_cameraDirection = m_camera3d.forward;
    m_pWorldScene->m_fFarDistance = m_camera3d.fViewDistance;
    m_pWorldScene->update(fDt, wind);
  }
  if (m_p2dScene) m_p2dScene->update(fDt, Vec3(0.0f));
}

void ParticleSystemManager::advance(float fDt) {
  // The hook called below must not create systems: that adds to m_vecActive and can invalidate
  // this loop.
  for (uint32_t uHandle : m_vecActive) {
    const uint32_t uIndex = uHandle & 0xFFFF;
    ParticleSystemSlot& slot = m_arrSlots[uIndex];
    ParticleSystemInstance& instance = m_arrInstances[uIndex];
    if (slot.iState == 0 || slot.iState == 1) {
      // Runs before the time check, so a refresh made by the hook still counts in this step.
      if (m_fnPlacementHook) m_fnPlacementHook(uHandle);
      // The time is added at the end of the loop, so the first check sees 0. With a keep-alive of
      // 0.1 and steps of 0.04 the checks see 0, 0.04, 0.08 and 0.12, and the fourth sets the state
      // to 0. The system goes on following its slot after that.
      if (slot.fElapsed > slot.fKeepAlive) slot.iState = 0;
      if (slot.uUpdateCount != 0) {
        // Both deltas must be taken before the instance is overwritten. The rotation is the one
        // that, applied after the old one, gives the new one; a position going from x = 2 to x = 5
        // gives a delta of 3.
        instance.deltaRotation = slot.rotation * inverse(instance.rotation);
        instance.deltaPosition = slot.position - instance.position;
      }
      ++slot.uUpdateCount;
      // Tested again because the hook may have killed the system; its instance then keeps the last
      // placement.
      if (slot.iState != 2) {
        instance.position = slot.position;
        instance.rotation = slot.rotation;
      }
    }
    if (slot.iState < 0 || slot.iState > 2) RW_ASSERT_TEXT("!\"Particle system in invalid state\"");
    instance.iState = slot.iState;
    slot.fElapsed += fDt;
  }
}

// ---- cameras ----

ParticleSystemManager::Camera ParticleSystemManager::viewCamera(const Mat4& view, float fDrawDistance) {
  // The inverse of a view matrix places the camera in the world: its fourth column is the eye
  // position and the first three are its axes. The view must be invertible.
  const glm::mat4 world = glm::inverse(static_cast<const glm::mat4&>(view));
  Camera camera;
  camera.position = Vec3(world[3]);
  // A view looks down its negative third axis.
  const Vec3 back(world[2]);
  // Normalising removes any scale in the view. An axis of length zero cannot be normalised, so +y
  // stands in for it.
  camera.forward = glm::length(back) > 0.0f ? -glm::normalize(back) : Vec3(0.0f, 1.0f, 0.0f);
  camera.fViewDistance = fDrawDistance;
  return camera;
}

ParticleSystemManager::Camera ParticleSystemManager::screenCamera(uint32_t uWidth, uint32_t uHeight) {
  const float w = float(uWidth), h = float(uHeight);
  Camera camera;
  // x and z keep the ratio of width to height: 1920 by 1080 gives x = 8 and z = 4.5. The depth,
  // direction and view distance equal those init gives the 2D scene.
  camera.position = Vec3(w * h / 259200.0f, -500.0f, h * h / 259200.0f);
  camera.forward = Vec3(0.0f, 1.0f, 0.0f);
  camera.fViewDistance = 1000.0f;
  return camera;
}
