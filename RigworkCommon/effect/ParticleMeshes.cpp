// Mesh and debris techniques of a particle scene: the drawables mesh particles are shown as (a
// renderable file, a mesh with its textures, or a shape, each made once and shared by every
// technique and emitter that names the same), the frame's instances handed to them, and the debris
// kinds of the world scene's debris techniques.
#include "effect/EffectHooks.h"
#include "effect/ParticleScene.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "effect/ParamValue.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

// Takes the place of a material's mesh when that file is not there; its own existence is not
// checked.
constexpr const char* kDefaultMesh = "$GAME_DATA/Mesh/cube.mesh";

// The path goes through resolvePath first, since a key such as $GAME_DATA means nothing to the
// file system. The error_code overload turns a failed lookup into false instead of an exception,
// and a folder does not count as a file.
bool fileExists(const std::string& sPath) {
  if (sPath.empty()) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

// The result of one call can seed the next, which folds several texts into one key. Order and
// boundaries then count: "ab" followed by "c" is not hashed as "a" followed by "bc".
uint64_t hashText(const std::string& s, uint64_t uSeed) {
  return XXH3_64bits_withSeed(s.data(), s.size(), uSeed);
}

int32_t roundedComponent(float f) { return int32_t(std::lround(f)); }

// The key of a shape's drawable: its uuid, then (when seeded) its size in whole blocks.
uint64_t shapeKey(const Uuid& shapeUuid, const int32_t (&arrSize)[3], bool bWithSize) {
  const uint64_t uKey = XXH3_64bits(shapeUuid.m_arrBytes.data(), shapeUuid.m_arrBytes.size());
  // The uuid's hash seeds the hash of the size, so equal sizes of different shapes still get keys
  // of their own.
  return bWithSize ? XXH3_64bits_withSeed(arrSize, sizeof(arrSize), uKey) : uKey;
}

} // namespace

// The sink is taken from the hooks by the first call that finds one and kept from then on. While
// the hooks have none, each call looks again and returns null.
ParticleMeshSink* ParticleScene::meshSink() {
  if (!m_pMeshSink) m_pMeshSink = getEffectHooks().pParticleMeshes;
  return m_pMeshSink.get();
}

// Uses m_pMeshSink as it stands, so meshSink() has to run first. Without frames the flag is 0 and
// the row and column counts keep their values; with frames, a count of 0 or less becomes 1.
void ParticleScene::readUvFrames(const ParticleRenderable& renderable, ParticleTechnique& technique) {
  ParticleMaterialDesc& material = technique.material;
  int32_t iRows = 1, iColumns = 1;
  material.bHasUvFrames = 0;
  if (m_pMeshSink && m_pMeshSink->readUvFrames(renderable, iRows, iColumns)) {
    material.iUvFrameRows = std::max(iRows, 1);
    material.iUvFrameColumns = std::max(iColumns, 1);
    material.bHasUvFrames = 1;
  }
}

// The key is looked up before a sink is asked for, so a shape already made is found without one. A
// failed createShape leaves no entry, and the next call for that key tries again.
ParticleRenderable* ParticleScene::shapeRenderable(uint64_t uKey, const Uuid& shapeUuid, const Vec3& scale) {
  if (auto it = m_mapShapeRenderables.find(uKey); it != m_mapShapeRenderables.end()) return it->second.get();
  ParticleMeshSink* pSink = meshSink();
  if (!pSink) return nullptr;
  auto pRenderable = std::make_unique<ParticleRenderable>();
  pRenderable->shapeUuid = shapeUuid;
  pRenderable->scale = scale;
  if (!pSink->createShape(shapeUuid, m_uSceneIndex, *pRenderable)) return nullptr;
  // The map owns the record through a unique_ptr, so the plain pointer handed out stays valid
  // while the map grows, until releaseRenderables clears it.
  return m_mapShapeRenderables.emplace(uKey, std::move(pRenderable)).first->second.get();
}

// Picks one source in a fixed order: shape uuid, renderable file, then mesh with textures. If the
// drawable cannot be made, pTechniqueRenderable stays null and a later call tries again; once it
// is set, further calls return at once.
void ParticleScene::buildMeshTechnique(ParticleTechnique& technique) {
  ParticleMaterialDesc& material = technique.material;
  if (material.pTechniqueRenderable) return;
  if (!material.shapeUuid.isNil()) {
    const int32_t arrOne[3] = {1, 1, 1};
    ParticleRenderable* pShape =
        shapeRenderable(shapeKey(material.shapeUuid, arrOne, true), material.shapeUuid, Vec3(1.0f));
    if (!pShape) return;
    readUvFrames(*pShape, technique);
    material.pTechniqueRenderable = pShape;
    return;
  }
  ParticleMeshSink* pSink = meshSink();
  if (!material.sRenderable.empty()) {
    const uint64_t uKey = hashText(material.sRenderable, 0);
    if (auto it = m_mapRenderables.find(uKey); it != m_mapRenderables.end()) {
      material.pTechniqueRenderable = it->second.get();
      return;
    }
    if (!pSink) return;
    auto pRenderable = std::make_unique<ParticleRenderable>();
    if (!pSink->createRenderableFile(material.sRenderable, m_uSceneIndex, *pRenderable)) return;
    readUvFrames(*pRenderable, technique);
    material.pTechniqueRenderable =
        m_mapRenderables.emplace(uKey, std::move(pRenderable)).first->second.get();
    return;
  }
  // A mesh with its textures: a texture whose file is not there is left out (and keyed "NULL").
  ParticleMeshDesc desc;
  desc.sMesh = fileExists(material.sMesh) ? material.sMesh : std::string(kDefaultMesh);
  desc.sDiffuse = fileExists(material.sDiffuse) ? material.sDiffuse : std::string();
  desc.sNormalMap = fileExists(material.sNormalMap) ? material.sNormalMap : std::string();
  desc.sAsgMap = fileExists(material.sAsgMap) ? material.sAsgMap : std::string();
  desc.sAoMap = fileExists(material.sAoMap) ? material.sAoMap : std::string();
  desc.sMaterialName = material.sMaterialName;
  // Without a name in the file, one is put together from the textures that were found, in this
  // order. An ASG map, a normal map and bAlpha give "DifAsgNorAlpha".
  if (desc.sMaterialName.empty()) {
    desc.sMaterialName = "Dif";
    if (!desc.sAsgMap.empty()) desc.sMaterialName += "Asg";
    if (!desc.sNormalMap.empty()) desc.sMaterialName += "Nor";
    if (material.bAlpha) desc.sMaterialName += "Alpha";
    if (!desc.sAoMap.empty()) desc.sMaterialName += "Ao";
  }
  desc.iTileRows = technique.iTileRows;
  desc.iTileColumns = technique.iTileColumns;
  auto orNull = [](const std::string& s) { return s.empty() ? std::string("NULL") : s; };
  // Each part seeds the hash of the next. "NULL" holds the place of an absent texture, so one file
  // used as normal map or as ASG map gives two different keys. The tile counts belong to the key
  // because createMesh receives them in desc.
  uint64_t uKey = desc.sMesh.empty() ? 0 : hashText(desc.sMesh, 0);
  for (const std::string* pPath : {&desc.sDiffuse, &desc.sNormalMap, &desc.sAsgMap, &desc.sAoMap})
    uKey = hashText(orNull(*pPath), uKey);
  uKey = hashText(desc.sMaterialName, uKey);
  uKey = XXH3_64bits_withSeed(&technique.iTileColumns, 4, uKey);
  uKey = XXH3_64bits_withSeed(&technique.iTileRows, 4, uKey);
  ParticleRenderable* pRenderable = nullptr;
  if (auto it = m_mapRenderables.find(uKey); it != m_mapRenderables.end()) {
    pRenderable = it->second.get();
  } else {
    if (!pSink) return;
    auto pNew = std::make_unique<ParticleRenderable>();
    if (!pSink->createMesh(desc, m_uSceneIndex, *pNew)) return;
    pRenderable = m_mapRenderables.emplace(uKey, std::move(pNew)).first->second.get();
  }
  // A material that animates texture frames steps through the technique's tile grid.
  int32_t iRows = 1, iColumns = 1;
  // Only the sink's yes or no counts here; the numbers it writes are dropped. A technique with 4
  // tile rows and 8 columns gets 4 and 8 whatever the sink reports.
  if (pSink && pSink->readUvFrames(*pRenderable, iRows, iColumns)) {
    material.iUvFrameRows = std::max(technique.iTileRows, 1);
    material.iUvFrameColumns = std::max(technique.iTileColumns, 1);
    material.bHasUvFrames = 1;
  }
  material.pTechniqueRenderable = pRenderable;
}

// Registers the technique's shape, or else its renderable, as a debris kind and keeps the number
// it gets. Scenes other than index 0 are left alone, and so is the material when the shape hook is
// not set, even if it names a renderable.
void ParticleScene::buildDebrisTechnique(ParticleTechnique& technique) {
  const ParticleDebrisHooks& debris = getEffectHooks().debris;
  if (m_uSceneIndex != 0 || !debris.registerShapeDebris) return;
  ParticleMaterialDesc& material = technique.material;
  int64_t iKind = -1;
  if (!material.shapeUuid.isNil())
    iKind = debris.registerShapeDebris(material.shapeUuid, material.arrShapeSize);
  else if (!material.sRenderable.empty() && debris.registerRenderableDebris)
    iKind = debris.registerRenderableDebris(material.sRenderable, material.sCollisionMesh, material.fMass);
  // With neither source the kind is still -1, which becomes the largest 64-bit value here. The
  // frame query below therefore tests the signed iKind.
  material.uDebrisId = uint64_t(iKind);
  material.bHasUvFrames = 0;
  int32_t iRows = 1, iColumns = 1;
  if (iKind >= 0 && debris.debrisUvFrames && debris.debrisUvFrames(iKind, iRows, iColumns)) {
    material.iUvFrameRows = std::max(iRows, 1);
    material.iUvFrameColumns = std::max(iColumns, 1);
    material.bHasUvFrames = 1;
  }
}

ParticleRenderable* ParticleScene::parameterRenderable(const ParticleSystemInstance& system) {
  const Uuid shapeUuid =
      GetUuidParameter(system.parameters, nameHash("Renderable"), Uuid(), system.uNameHash);
  if (shapeUuid.isNil()) return nullptr;
  const Vec3 scale =
      GetVec3Parameter(system.parameters, nameHash("RenderableSize"), Vec3(1.0f), system.uNameHash);
  // The key works with rounded sizes while the drawable gets the scale as given: 2.4 counts as 2
  // in the key. A scale of exactly 1 leaves the size out of the key.
  const int32_t arrSize[3] = {roundedComponent(scale.x), roundedComponent(scale.y),
                              roundedComponent(scale.z)};
  const bool bScaled = scale != Vec3(1.0f);
  return shapeRenderable(shapeKey(shapeUuid, arrSize, bScaled), shapeUuid, scale);
}

// Returns -2 when the hook is not set or the system has no "Renderable" uuid; otherwise the hook's
// own result is passed on. The shape is registered again on each call.
int64_t ParticleScene::parameterDebrisKind(const ParticleSystemInstance& system) {
  const ParticleDebrisHooks& debris = getEffectHooks().debris;
  if (!debris.registerShapeDebris) return -2;
  const Uuid shapeUuid =
      GetUuidParameter(system.parameters, nameHash("Renderable"), Uuid(), system.uNameHash);
  if (shapeUuid.isNil()) return -2;
  const Vec3 scale =
      GetVec3Parameter(system.parameters, nameHash("RenderableSize"), Vec3(1.0f), system.uNameHash);
  const int32_t arrSize[3] = {roundedComponent(scale.x), roundedComponent(scale.y),
                              roundedComponent(scale.z)};
  return debris.registerShapeDebris(shapeUuid, arrSize);
}

// Expects m_vecShownRenderables to hold what was shown before, and changes neither list. With A
// and B shown and B and C active, A is updated once more so that its old instances go, then B and
// C are updated.
void ParticleScene::showRenderables() {
  if (!m_pMeshSink) return;
  for (ParticleRenderable* pRenderable : m_vecShownRenderables)
    if (std::find(m_vecActiveRenderables.begin(), m_vecActiveRenderables.end(), pRenderable) ==
        m_vecActiveRenderables.end())
      m_pMeshSink->setInstances(*pRenderable); // emptied this frame
  for (ParticleRenderable* pRenderable : m_vecActiveRenderables)
    m_pMeshSink->setInstances(*pRenderable);
}

// The sink releases each record before the map destroys it. The two lists and the techniques hold
// plain pointers to these records, so they are cleared as well; the null pointer also lets
// buildMeshTechnique make a drawable again.
void ParticleScene::releaseRenderables() {
  for (auto* pMap : {&m_mapRenderables, &m_mapShapeRenderables}) {
    if (m_pMeshSink)
      for (auto& [uKey, pRenderable] : *pMap)
        m_pMeshSink->release(*pRenderable);
    pMap->clear();
  }
  m_vecActiveRenderables.clear();
  m_vecShownRenderables.clear();
  for (ParticleTechnique* pTechnique : m_vecTechniques)
    pTechnique->material.pTechniqueRenderable = nullptr;
}
