/*
 * Reads the clutter kinds into one table shared by the process and turns generated sample points
 * of terrain cells into slots of culling groups. `init` loads the table and fills the sample
 * lists, which `generateCell` walks, asking the generator what grows at each point. Lists made by
 * `regenerateCell` wait in the pending map until `applyPendingCells` makes them live, while
 * `addCell` takes a list live at once. Generation leaves the groups alone: `place` takes the slots
 * and `freeItems` gives them back, both for live cells. The draw side reads its meshes, buffers,
 * pipelines and textures from the same table, which must stay loaded meanwhile.
 */
#include "renderer/Terrain3ClutterManager.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>

namespace {

constexpr uint64_t kClutterMeshFlags = 0x1043;

// After a load, vecKinds, vecKindMeshes, vecImpostorIndex and both texture lists run in step:
// entry k belongs to kind k. vecMeshes does not, since kinds can share a mesh, so it is reached
// through a kind's uMeshIndex.
struct ClutterState {
  bool bLoaded = false;
  std::vector<ClutterKind> vecKinds;
  std::unordered_map<Uuid, uint8_t> mapUuids;
  std::vector<MeshResource*> vecMeshes;
  std::vector<rend::ClutterMesh> vecKindMeshes; // per kind
  std::vector<int32_t> vecImpostorIndex;        // per kind, -1 without an impostor
  std::vector<std::string> vecTextures, vecImpostorTextures;
  BufferResource* pClutterBuffer = nullptr;
  BufferResource* pImpostorBuffer = nullptr;
  TextureResource* pTextures = nullptr;
  TextureResource* pImpostorTextures = nullptr;
  const Pipeline* pPipeline = nullptr;
  const Pipeline* pImpostorPipeline = nullptr;
};

// The loaded kinds are the process's, released by the render state manager's shutdown. They are
// never destroyed with the statics: a manager that shuts down from a static's destructor (a tool or
// bench that keeps its world to the end) would otherwise release a state already gone.
ClutterState& state() {
  static ClutterState* s_pState = new ClutterState();
  return *s_pState;
}

// Held while loading and releasing. Readers such as `generateCell`, `getFarIndex` and the bind
// methods take no lock, so neither a first load nor a release may overlap with them.
std::mutex& stateLock() {
  static std::mutex* s_pLock = new std::mutex();
  return *s_pLock;
}

bool validUuidText(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool bDash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char
    // from a non-ASCII file byte can have.
    if (bDash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// Swaps the byte order end for end: 0x11223344 becomes 0x11 | 0x2200 | 0x330000 | 0x44000000 =
// 0x44332211.
uint32_t reverseBytes(uint32_t u) {
  return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
}

void readClutterFile(ClutterState& s, const std::string& sPath) {
  const std::string sText = readFileToString(sPath);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::istringstream stream(sText);
  if (sText.empty() || !Json::parseFromStream(builder, stream, &root, &sErrors)) {
    RW_LOG_ERROR("Failed to parse file '", sPath, "':\n", sErrors);
    return;
  }
  const Json::Value& list = root["clutterList"];
  if (!list.isArray()) return;
  // Lives for one file: kinds of that file naming the same mesh share one vecMeshes entry, while
  // the same name in another file gets an entry of its own.
  std::map<std::string, uint16_t> mapFileMeshes;
  for (const Json::Value& element : list) {
    if (!element.isObject()) continue;
    const std::string sUuid = element["uuid"].isString() ? element["uuid"].asString() : std::string();
    if (!validUuidText(sUuid)) {
      RW_LOG_ERROR("Invalid UUID {", sUuid, "}");
      continue;
    }
    // Kind indices are 8-bit with 255 meaning none, and the tables hold 256 entries: further kinds
    // are refused rather than written past them.
    if (s.vecKinds.size() >= 254) {
      RW_ASSERT_TEXT("s_vecGrassInfo.size() < 255");
      RW_LOG_ERROR("Clutter kind {", sUuid, "} refused: at most 254 kinds");
      continue;
    }
    ClutterKind kind;
    Uuid::tryParse(sUuid, kind.uuid);
    auto str = [&](const char* szKey) {
      return element[szKey].isString() ? element[szKey].asString() : std::string();
    };
    auto num = [&](const char* szKey) {
      return element[szKey].isNumeric() ? element[szKey].asFloat() : 0.0f;
    };
    auto flag = [&](const char* szKey) { return element[szKey].isBool() && element[szKey].asBool(); };
    kind.sName = str("name");
    kind.fHeight = num("height");
    kind.fScaleVariance = num("scaleVariance");
    const std::string sSlope = str("slope");
    // The slope is a single string, so skew and rotate exclude each other, and another value sets
    // neither. Ground normal with rotate gives 1 | 8 = 9.
    kind.uFlags = (flag("groundNormal") ? 1u : 0u) | (flag("wind") ? 2u : 0u) | (sSlope == "skew" ? 4u : 0u) |
                  (sSlope == "rotate" ? 8u : 0u);
    const std::string sMesh = str("mesh");
    auto itMesh = mapFileMeshes.find(sMesh);
    if (itMesh != mapFileMeshes.end()) {
      kind.uMeshIndex = itMesh->second;
    } else {
      kind.uMeshIndex = uint16_t(s.vecMeshes.size());
      mapFileMeshes[sMesh] = kind.uMeshIndex;
      s.vecMeshes.push_back(
          g_rigworkResourceManager ? g_rigworkResourceManager->loadMesh(kClutterMeshFlags, sMesh) : nullptr);
    }
    // Taken before the pushes below, so it is the place this kind's texture is about to get, and
    // it equals the kind's own index.
    kind.uTextureIndex = uint8_t(s.vecTextures.size());
    s.vecKinds.push_back(kind);
    // emplace keeps the first index of a repeated UUID. The later kind still takes up an index,
    // but its UUID leads to the earlier one.
    s.mapUuids.emplace(kind.uuid, uint8_t(s.vecKinds.size() - 1));
    // Empty names are pushed as well; leaving one out would shift the textures of all later kinds.
    s.vecTextures.push_back(str("texture"));
    s.vecImpostorTextures.push_back(str("impostor_texture"));
  }
}

// The kinds as the clutter program reads them: 256 entries of 16 bytes.
struct KindEntry {
  float fHeight = 0.0f;
  float fScaleVariance = 0.0f;
  uint32_t uFlags = 0;
  uint32_t uZero = 0;
};

} // namespace

const std::vector<ClutterKind>& Terrain3ClutterManager::getKinds() { return state().vecKinds; }

void Terrain3ClutterManager::loadClutterLists(const std::vector<std::string>& vecPaths) {
  std::lock_guard lock(stateLock());
  ClutterState& s = state();
  if (s.bLoaded) return;
  // Set before reading, so a file that fails to parse is not tried again until
  // `releaseClutterState` resets the table.
  s.bLoaded = true;
  for (const std::string& sPath : vecPaths)
    readClutterFile(s, sPath);
  std::array<KindEntry, 256> arrKinds{};
  std::array<KindEntry, 256> arrImpostors{};
  std::vector<std::string> vecImpostorPaths;
  for (size_t k = 0; k < s.vecKinds.size(); ++k) {
    const ClutterKind& kind = s.vecKinds[k];
    MeshResource* pMesh = kind.uMeshIndex < s.vecMeshes.size() ? s.vecMeshes[kind.uMeshIndex] : nullptr;
    rend::ClutterMesh mesh;
    Aabb box;
    if (pMesh) {
      mesh.pVertexBuffer = pMesh->m_pVertexBuffer;
      mesh.pIndexBuffer = pMesh->m_pIndexBuffer;
      for (const Aabb& b : pMesh->m_vecSubMeshBounds)
        box.merge(b);
    }
    s.vecKindMeshes.push_back(mesh);
    int32_t iImpostor = -1;
    if (!s.vecImpostorTextures[k].empty()) {
      // Pictures are numbered without gaps, apart from the kinds: if kinds 0 and 2 of three have
      // one, they get 0 and 1, and kind 1 keeps -1. arrImpostors and the picture texture list both
      // use this number, while arrKinds goes by kind.
      iImpostor = int32_t(vecImpostorPaths.size());
      vecImpostorPaths.push_back(s.vecImpostorTextures[k]);
      KindEntry& entry = arrImpostors[size_t(iImpostor)];
      entry.fScaleVariance = kind.fScaleVariance;
      if (box.m_uState == Aabb::Finite) {
        // The picture's size comes from the merged sub-mesh bounds. A box of 8 by 8 by 8 with a
        // kind height of 0.5 gives (8 + 8) * 0.0625 = 1 across and 8 * 0.125 * 0.5 = 0.5 upwards.
        // Without a finite box both stay 0.
        entry.fHeight = (std::abs(box.m_max.x - box.m_min.x) + std::abs(box.m_max.y - box.m_min.y)) * 0.0625f;
        const float fZ = std::abs(box.m_max.z - box.m_min.z) * 0.125f * kind.fHeight;
        // In the picture table this field carries the bits of a float, not flags; a numeric
        // conversion would lose the fraction.
        std::memcpy(&entry.uFlags, &fZ, 4);
      }
    }
    s.vecImpostorIndex.push_back(iImpostor);
    arrKinds[k] = KindEntry{kind.fHeight, kind.fScaleVariance, kind.uFlags, 0};
  }
  ResourceManager* pResources = g_rigworkResourceManager;
  // Without a resource manager the kinds can still be looked up and generated, but buffers,
  // textures and pipelines stay null. Readers of the table therefore have to cope with null
  // pointers.
  if (!pResources) return;
  s.pClutterBuffer =
      pResources->createBuffer(arrKinds.data(), sizeof(arrKinds), 0, resource::BufferType_Constant,
                               "Clutter Buffer", resource::BufferUsage_Default);
  if (!s.pClutterBuffer) RW_ASSERT_TEXT("s_gpuClutterBuffer");
  s.pImpostorBuffer =
      pResources->createBuffer(arrImpostors.data(), sizeof(arrImpostors), 0, resource::BufferType_Constant,
                               "Clutter Impostor Buffer", resource::BufferUsage_Default);
  if (!s.pImpostorBuffer) RW_ASSERT_TEXT("s_gpuClutterImpostorBuffer");
  if (!s.vecTextures.empty()) {
    s.pTextures =
        pResources->loadFileTextureArray(s.vecTextures, 256, 256, resource::TextureResourceLayout_BC3, 0, 0);
    if (s.pTextures) s.pTextures->m_sDebugName = "Clutter";
  }
  if (!vecImpostorPaths.empty()) {
    s.pImpostorTextures =
        pResources->loadFileTextureArray(vecImpostorPaths, 32, 32, resource::TextureResourceLayout_BC3, 0, 0);
    if (s.pImpostorTextures) s.pImpostorTextures->m_sDebugName = "Clutter Impostors";
  }
  if (MaterialManager* pMaterials = pResources->getMaterialManager()) {
    s.pPipeline = pMaterials->m_pClutterPipeline;
    s.pImpostorPipeline = pMaterials->m_pClutterImpostorPipeline;
  }
}

void Terrain3ClutterManager::releaseClutterState() {
  std::lock_guard lock(stateLock());
  ClutterState& s = state();
  if (ResourceManager* pResources = g_rigworkResourceManager) {
    for (BufferResource* pBuffer : {s.pClutterBuffer, s.pImpostorBuffer})
      if (pBuffer) pResources->destroyBuffer(pBuffer);
    for (TextureResource* pTexture : {s.pTextures, s.pImpostorTextures})
      if (pTexture) pResources->destroyFileTexture(pTexture);
  }
  // Also clears bLoaded, so the next load reads the files again. References from `getKinds` and
  // the mesh pointer given out by `setDrawSources` must no longer be in use.
  s = ClutterState();
}

Terrain3ClutterManager::Terrain3ClutterManager(int32_t iCellSize,
                                               const std::array<float, kLevelCount>& arrDistances)
    : m_iCellSize(iCellSize), m_arrDistances(arrDistances) {}

Terrain3ClutterManager::~Terrain3ClutterManager() { removeAllCells(); }

// Can be null when no map was set and there is no render state manager; `place` and `freeItems`
// then do nothing.
StaticCullingGroupMap* Terrain3ClutterManager::groups() const {
  if (m_pGroups) return m_pGroups;
  return g_rigworkRenderStateManager ? &g_rigworkRenderStateManager->getStaticCullingGroups() : nullptr;
}

std::vector<std::string> Terrain3ClutterManager::getGameClutterLists() {
  // The order fixes the kind indices, and a UUID found in both files resolves to the first one's
  // kind.
  return {"$GAME_DATA/Terrain/Database/clutter.json", "$SURVIVAL_DATA/Terrain/Database/clutter.json"};
}

void Terrain3ClutterManager::init(ClutterIndexMap& map, Generator generator) {
  loadClutterLists(getGameClutterLists());
  m_generator = std::move(generator);
  for (const auto& [uuid, uIndex] : state().mapUuids)
    map[uuid] = uIndex;
  rebuildSampleLists();
}

// Has to be called again after `setDensityLevel`, which only stores the level. Level 0 leaves the
// lists empty, so cells generate nothing.
void Terrain3ClutterManager::rebuildSampleLists() {
  for (std::vector<Vec2>& vec : m_arrSamples)
    vec.clear();
  const int32_t L = std::clamp(m_iDensityLevel, 0, 4);
  if (L == 0) return;
  const int32_t b = m_iCellSize, c = b / 2;
  // Candidates per side of the grid: with 32 m cells, levels 1 to 4 give 32, 48, 64 and 80, so
  // level 1 tries 32 * 32 = 1024 pairs.
  const int32_t arrN[5] = {0, b, b + b / 2, 2 * b, 2 * b + b / 2};
  const int32_t n = arrN[L];
  const float e = 2.8284268f / float(n);
  uint32_t k = 0;
  for (int32_t d = 0; d < n; ++d)
    for (int32_t i = 0; i < n; ++i) {
      // A and B are distances from two fixed points, (0, 0) and (3.95, 0). Every third row or
      // column is pushed on by 0.3 of a step, which breaks up the regular pattern without any
      // random state, so a rebuild gives the same points.
      const float A = float(d) * e + 1.4142135f + (i % 3 == 0 ? 0.3f * e : 0.0f);
      const float B = float(i) * e + 1.4142135f + (d % 3 == 0 ? 0.3f * e : 0.0f);
      if (!(A + B > 3.95f)) continue;
      // Intersects the two circles: h = (3.95² - B² + A²) / (2 * 3.95) lies along the line between
      // the centres, and g = sqrt(A² - h²) across it. If the circles do not meet, gg is negative
      // and the pair is skipped before the root.
      const float F = 15.6025f - B * B + A * A;
      const float h = F * 0.12658228f;
      const float gg = A * A - F * F * 0.016023073f;
      if (!(gg >= 0.0f)) continue;
      const float g = std::sqrt(gg);
      // Keeps points strictly inside the cell: h and g from 1.001 to 2.999 become about 0.016 to
      // 31.98 m when c is 16, so neighbouring cells do not share edge points.
      if (!(h > 1.001f && h < 2.999f && g > 1.001f && g < 2.999f)) continue;
      const Vec2 point((h - 1.0f) * float(c), (g - 1.0f) * float(c));
      // Deals out accepted points in rounds of eight: k = 0 goes to list 3, k = 4 to list 2, the
      // four odd ones to list 1, and 2 and 6 to list 0. The lists are disjoint, so levels
      // generated for the same cell add up instead of repeating points.
      const uint32_t uList = k % 8 == 0 ? 3 : k % 8 == 4 ? 2 : (k & 1) ? 1 : 0;
      m_arrSamples[uList].push_back(point);
      ++k;
    }
}

void Terrain3ClutterManager::generateCell(const ClutterTileKey& key, std::vector<ClutterItem>& vecOut) const {
  if (!m_generator || key.level < 0 || key.level >= kLevelCount) return;
  const std::vector<ClutterKind>& vecKinds = state().vecKinds;
  const ClutterState& s = state();
  for (const Vec2& sample : m_arrSamples[size_t(key.level)]) {
    float fHeight = 0.0f;
    uint32_t uColor = 0;
    Vec3 normal(0.0f);
    const uint8_t uKind = m_generator(key, sample, fHeight, uColor, normal);
    if (uKind == kNoClutter) continue;
    if (uKind >= vecKinds.size()) {
      RW_LOG_ERROR_ONCE("Clutter index out of bounds: ", uint32_t(uKind), " (max ",
                        int64_t(vecKinds.size()) - 1, ")");
      continue;
    }
    const ClutterKind& kind = vecKinds[uKind];
    ClutterItem item;
    item.uKind = uKind;
    item.pMesh = kind.uMeshIndex < s.vecMeshes.size() ? s.vecMeshes[kind.uMeshIndex] : nullptr;
    // Cell index times cell size plus the offset within the cell: x = -2 with a sample at 5 gives
    // -64 + 5 = -59 for 32 m cells.
    item.fX = float(m_iCellSize * key.x) + sample.x;
    item.fY = float(m_iCellSize * key.y) + sample.y;
    item.fHeight = fHeight;
    item.normal = normal;
    item.uColor = reverseBytes(uColor);
    // The tallest the item can grow: height 0.5 with variance 0.2 gives 0.6.
    item.fMaxHeight = kind.fHeight * (1.0f + kind.fScaleVariance);
    item.uGroupId = StaticCullingGroup::groupIdAt(item.fX, item.fY);
    vecOut.push_back(item);
  }
}

void Terrain3ClutterManager::regenerateCell(const ClutterTileKey& key) {
  std::vector<ClutterItem> vec;
  generateCell(key, vec);
  m_mapPending.emplace(key, std::move(vec));
}

void Terrain3ClutterManager::place(std::vector<ClutterItem>& vecItems) {
  StaticCullingGroupMap* pGroups = groups();
  if (!pGroups) return;
  for (ClutterItem& item : vecItems) {
    // Skipping items that hold a slot makes repeated calls harmless. Items whose group could not
    // be had keep -1 and get another try at the next `showCell`.
    if (item.iSlot != -1) continue;
    StaticCullingGroup* pGroup = pGroups->getOrCreate(item.uGroupId);
    if (!pGroup) continue;
    item.iSlot = int32_t(pGroup->allocateClutter(item.pMesh, item.uKind, Vec3(item.fX, item.fY, item.fHeight),
                                                 item.normal, item.uColor, item.fMaxHeight));
  }
}

namespace {

// Gives the slots back in one batch and resets each item to -1, so that `place` can take a new
// slot for it. Unplaced items go into the batch too, with slot -1.
void freeItems(StaticCullingGroupMap* pGroups, std::vector<ClutterItem>& vecItems) {
  if (!pGroups) return;
  std::vector<StaticCullingGroup::ClutterItem> vecSlots;
  vecSlots.reserve(vecItems.size());
  for (ClutterItem& item : vecItems) {
    vecSlots.push_back({item.uGroupId, item.iSlot});
    item.iSlot = -1;
  }
  StaticCullingGroup::freeClutter(*pGroups, vecSlots);
}

} // namespace

void Terrain3ClutterManager::applyPendingCells() {
  for (auto& [key, vecItems] : m_mapPending) {
    auto it = m_mapLive.find(key);
    if (it != m_mapLive.end()) {
      // The old slots must go back before the list is erased, since it holds the only record of
      // their numbers here.
      freeItems(groups(), it->second);
      m_mapLive.erase(it);
    }
    std::vector<ClutterItem>& live = m_mapLive[key] = std::move(vecItems);
    place(live);
  }
  m_mapPending.clear();
}

void Terrain3ClutterManager::showCell(const ClutterTileKey& key) {
  auto it = m_mapLive.find(key);
  if (it != m_mapLive.end()) place(it->second);
}

void Terrain3ClutterManager::addCell(const ClutterTileKey& key, std::vector<ClutterItem>&& vecItems) {
  auto it = m_mapLive.find(key);
  if (it != m_mapLive.end()) freeItems(groups(), it->second);
  m_mapLive[key] = std::move(vecItems);
  showCell(key);
}

void Terrain3ClutterManager::removeCell(const ClutterTileKey& key) {
  auto it = m_mapLive.find(key);
  if (it != m_mapLive.end()) {
    freeItems(groups(), it->second);
    m_mapLive.erase(it);
  }
  // Otherwise the next `applyPendingCells` would bring the removed cell back to life.
  m_mapPending.erase(key);
}

void Terrain3ClutterManager::removeAllCells() {
  for (auto& [key, vecItems] : m_mapLive)
    freeItems(groups(), vecItems);
  m_mapLive.clear();
  m_mapPending.clear();
}

// Shares vertex slot 6 and pixel slot 0 with `bindClutterImpostors`, so each replaces the other's
// bindings and must be called before its own kind of draw.
void Terrain3ClutterManager::bindClutter(rend::Renderer& renderer) {
  const ClutterState& s = state();
  if (s.pClutterBuffer && s.pClutterBuffer->getBuffer())
    s.pClutterBuffer->getBuffer()->bindVertexShaderConstants(6);
  if (!s.pPipeline) RW_ASSERT_TEXT("pPipeline");
  if (s.pPipeline) renderer.bindShaders(s.pPipeline, false);
  TextureResource* pTexture = s.pTextures;
  renderer.setPixelTextures(&pTexture, 1, 0);
}

void Terrain3ClutterManager::bindClutterImpostors(rend::Renderer& renderer) {
  const ClutterState& s = state();
  if (s.pImpostorBuffer && s.pImpostorBuffer->getBuffer())
    s.pImpostorBuffer->getBuffer()->bindVertexShaderConstants(6);
  if (s.pImpostorPipeline) renderer.bindShaders(s.pImpostorPipeline, false);
  TextureResource* pTexture = s.pImpostorTextures;
  renderer.setPixelTextures(&pTexture, 1, 0);
}

// Any index past the table, such as 255 for no clutter, gives -1 as well.
int32_t Terrain3ClutterManager::getFarIndex(uint32_t uKind) {
  const ClutterState& s = state();
  return uKind < s.vecImpostorIndex.size() ? s.vecImpostorIndex[uKind] : -1;
}

bool Terrain3ClutterManager::setDrawSources(rend::RenderQueueSet& set) {
  const ClutterState& s = state();
  if (s.vecKinds.empty()) return false;
  set.clutter.pConstantBuffer = s.pClutterBuffer;
  set.clutter.pPipeline = s.pPipeline;
  set.clutter.pTexture = s.pTextures;
  // Points into the table's own storage, so the set must not be drawn after `releaseClutterState`.
  set.clutter.pMeshes = s.vecKindMeshes.data();
  set.clutter.uMeshCount = uint32_t(s.vecKindMeshes.size());
  set.clutterQuads.pConstantBuffer = s.pImpostorBuffer;
  set.clutterQuads.pPipeline = s.pImpostorPipeline;
  set.clutterQuads.pTexture = s.pImpostorTextures;
  return true;
}
