/*
 * Keeps the diggable ground of each world in step with its players, physics, network, save and
 * drawing. An update turns character positions into load boxes, runs the voxel world's tick and
 * passes on the regions it changed. The voxel world answers through callbacks set in addWorld,
 * which fill and empty two tables indexed by chunk slot: networked objects and collision proxies.
 * A networked chunk is also listed by id and by cell, and it can leave those lists before it
 * leaves its slot. Drawing runs apart from this: the render view meshes changed chunks, and its
 * cull fills draw lists that the render queue points into.
 */
#include "world/VoxelTerrainManager.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/CreationRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/VoxelTerrainRenderSystem.h"
#include "terrain/VoxelMesher.h"
#include "world/VoxelTerrainNetChunk.h"
#include "world/VoxelTerrainPhysicsProxy.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>

// Set by the constructor and cleared by the destructor, so it is null before and after the
// manager's life; the render view checks it at each call.
VoxelTerrainManager* g_rigworkVoxelTerrainManager = nullptr;

namespace {

constexpr uint32_t kChunkIdKind = 16;
// Half the edge of an axis-aligned box around the character, not the radius of a sphere.
constexpr float kLoadRadius = 192.0f;
constexpr int32_t kChunkMetres = terrain::TerrainVoxelChunkDim;

// Division rounding towards negative infinity, where C++ rounds towards zero. For -20 and 16 the
// quotient is -1 with remainder -4, so the result is -2 and the chunk starts at -32. Plain
// division would give -1 and a chunk starting at -16, which does not hold -20.
int32_t floorDiv(int32_t iA, int32_t iB) {
  const int32_t iQ = iA / iB;
  return (iA % iB != 0 && ((iA < 0) != (iB < 0))) ? iQ - 1 : iQ;
}

// Null without a resource manager or when the buffer could not be made, so the destructor tests
// each pointer before destroying it.
BufferResource* createConstantBuffer(const char* szName) {
  if (!g_rigworkResourceManager) return nullptr;
  BufferResource* pBuffer = g_rigworkResourceManager->createBuffer(
      nullptr, 16, 4, resource::BufferType_Constant, szName, resource::BufferUsage_Dynamic);
  // Only the vertex stage reads them.
  if (pBuffer) pBuffer->m_uStageFlags = 1;
  return pBuffer;
}

} // namespace

// What the render queue reads of the last collected view; it lives until the next collection.
struct VoxelTerrainManager::RenderFrame {
  // The lists point at this source and the queue's buckets point at the lists, so a frame must
  // keep its address. The manager therefore holds each one through a unique_ptr.
  rend::VoxelTerrainDrawSource source;
  std::array<rend::VoxelTerrainList, rend::kRenderQueueCount> arrLists;
  // Kept between frames so that steady frames reuse their storage.
  std::vector<terrain::VoxelDrawItem> vecItems;
  // Small pairs of sort key and index into source.vecRecords; sorting moves these and leaves the
  // records where they are.
  std::vector<rend::VoxelChunkDraw> vecDraws;
  std::vector<const terrain::VoxelTerrainNode*> vecStack, vecSelected;
};

VoxelTerrainManager::VoxelTerrainManager() {
  RW_ASSERT(g_rigworkVoxelTerrainManager == nullptr);
  g_rigworkVoxelTerrainManager = this;
  m_pLodDataBuffer = createConstantBuffer("CB_VOXEL_TERRAIN");
  m_pWorldPositionBuffer = createConstantBuffer("CB_VOXEL_WORLD_POS");
}

VoxelTerrainManager::~VoxelTerrainManager() {
  RW_ASSERT(g_rigworkVoxelTerrainManager);
  // The buffers below go back through the resource manager, so it has to outlive this object for
  // them to be destroyed here.
  if (g_rigworkVoxelTerrainManager == this) g_rigworkVoxelTerrainManager = nullptr;
  if (g_rigworkResourceManager) {
    if (m_pWorldPositionBuffer) g_rigworkResourceManager->destroyBuffer(m_pWorldPositionBuffer);
    if (m_pLodDataBuffer) g_rigworkResourceManager->destroyBuffer(m_pLodDataBuffer);
  }
  m_mapGroundMaterialSets.clear();
  m_mapChunks.clear();
  m_mapWorlds.clear();
}

// Works axis by axis and gives the lower corners of the first and last chunk, so outMax is not the
// far edge of the box. With x = 10 and wide bounds, the range is -183 to 203 after the extra metre
// on each side, and the chunk corners are -192 and 192. The outputs are written only when every
// axis meets the bounds.
bool VoxelTerrainManager::characterBox(const Vec3& position, const Vec3& boundsMin, const Vec3& boundsMax,
                                       Vec3& outMin, Vec3& outMax) {
  int32_t arrLo[3], arrHi[3];
  for (int a = 0; a < 3; ++a) {
    // A position that is not a finite number loads nothing.
    if (!std::isfinite(position[a])) return false;
    // Kept in double until the overlap test has passed: a finite but very distant position would
    // not fit an int32_t, and the cast would be undefined. After the test both ends lie near the
    // bounds.
    const double dLo = std::floor(double(position[a]) - kLoadRadius) - 1.0;
    const double dHi = std::floor(double(position[a]) + kLoadRadius) + 1.0;
    const int32_t iMin = int32_t(std::floor(boundsMin[a])), iMax = int32_t(std::floor(boundsMax[a]));
    if (!(double(iMin) <= dHi && double(iMax) >= dLo)) return false;
    arrLo[a] = std::max(int32_t(dLo), iMin);
    arrHi[a] = std::min(int32_t(dHi), iMax);
  }
  for (int a = 0; a < 3; ++a) {
    outMin[a] = float(floorDiv(arrLo[a], kChunkMetres) * kChunkMetres);
    outMax[a] = float(floorDiv(arrHi[a], kChunkMetres) * kChunkMetres);
  }
  return true;
}

// The order within a world matters: first the boxes of the players present, then the boxes of
// those who left, then the tick that acts on both, and last the report of what that tick changed.
void VoxelTerrainManager::update() {
  std::vector<std::shared_ptr<Character>> vecCharacters;
  if (g_rigworkCharacterManager) vecCharacters = g_rigworkCharacterManager->getCharacters();
  std::unordered_set<uint64_t> setOwners;
  for (auto& [uWorldId, entry] : m_mapWorlds) {
    terrain::VoxelTerrainWorld& world = *entry.pWorld;
    setOwners.clear();
    for (const std::shared_ptr<Character>& pCharacter : vecCharacters) {
      const uint64_t uOwner = pCharacter->getOwnerUserId();
      // Characters without an owning user load nothing, since the regions are kept by owner id.
      if (uOwner == 0 || pCharacter->getWorldId() != uWorldId) continue;
      Vec3 newMin, newMax;
      if (!characterBox(pCharacter->getActiveBodyPosition(), world.getBoundsMin(), world.getBoundsMax(),
                        newMin, newMax))
        continue;
      // Static terrain is loaded whole.
      if (entry.uFlags & 3) continue;
      // Indexing creates the record on the player's first pass, with state 0, which marks its box
      // as not yet usable.
      VoxelLoadRegion& region = entry.mapLoadRegions[uOwner];
      Vec3 oldMin = newMin, oldMax = newMax;
      // The walked box covers the last box and the new one, while only the new one is wanted. If a
      // player's box moves from -192..192 to -176..208, the walk covers -192..208, so the chunks
      // at -192 are met and found no longer wanted. A first pass has no old box and walks the new
      // one alone.
      if (region.state != 0) {
        oldMin = glm::min(region.min, newMin);
        oldMax = glm::max(region.max, newMax);
      }
      world.collectChunksInBox(oldMin, oldMax, newMin, newMax, world.getNearSet());
      region.min = newMin;
      region.max = newMax;
      region.state = 2;
      // Reached only by a character that is in this world, within its bounds and on terrain that
      // is not static; any other owner's record is dropped by releaseLeftRegions.
      setOwners.insert(uOwner);
    }
    releaseLeftRegions(entry, setOwners);
    world.update();
    reportChangedRegions(uWorldId, world);
  }
}

void VoxelTerrainManager::releaseLeftRegions(VoxelTerrainWorldEntry& entry,
                                             const std::unordered_set<uint64_t>& setOwners) {
  // A player who left the game, or whose character is gone from this world or out of its bounds,
  // wants nothing here any more: its last box is walked once more with nothing wanted, so the
  // chunks no other player's box holds lose their collision in this update's tick, and the record
  // goes. A player coming back starts a new record.
  const Vec3 noneMin(std::numeric_limits<float>::max()), noneMax(std::numeric_limits<float>::lowest());
  // The wanted box is inverted, its minimum above its maximum, so no chunk can lie in it. Erasing
  // returns the next iterator, which is why only the kept entries advance by hand.
  for (auto itr = entry.mapLoadRegions.begin(); itr != entry.mapLoadRegions.end();) {
    if (setOwners.count(itr->first)) {
      ++itr;
      continue;
    }
    if (itr->second.state != 0)
      entry.pWorld->collectChunksInBox(itr->second.min, itr->second.max, noneMin, noneMax,
                                       entry.pWorld->getNearSet());
    itr = entry.mapLoadRegions.erase(itr);
  }
}

void VoxelTerrainManager::reportChangedRegions(uint16_t uWorldId, const terrain::VoxelTerrainWorld& world) {
  // What this update's digs changed goes to the world's changed static regions (the scripts' dirty
  // spheres) and, for the world the client shows, to the regions whose drawing changed: the world
  // scene's list is the one the frame hands the light manager, so the spot shadows kept for lamps
  // whose cones a dig reaches are drawn again.
  const World* pShown = g_rigworkWorldManager ? g_rigworkWorldManager->getCurrentClientWorld() : nullptr;
  const bool bShown = pShown && pShown->getWorldId() == uWorldId;
  CreationRendering::WorldInstance* pRendering =
      bShown && g_rigworkCreationRendering ? g_rigworkCreationRendering->getWorldInstance(uWorldId) : nullptr;
  // The fourth value is handed on with its sign unchanged to all the receivers below.
  for (const auto& [centre, fNegRadius] : world.getChangedRegions()) {
    const ChangedRegion region{centre.x, centre.y, centre.z, fNegRadius};
    if (g_rigworkCreationManager)
      g_rigworkCreationManager->getChangedStaticRegions(uWorldId).push_back(region);
    if (pRendering) pRendering->reportChangedRegion(region);
    if (bShown && g_rigworkRenderStateManager)
      g_rigworkRenderStateManager->addChangedRegion(Vec4(centre, fNegRadius));
  }
}

// The description becomes the voxel world's own settings, then the callbacks are set, before
// update can tick the new world.
void VoxelTerrainManager::addWorld(uint16_t uWorldId, PhysicsBase* pPhysics,
                                   const VoxelTerrainDescription& description) {
  if (m_mapWorlds.count(uWorldId)) return;
  terrain::VoxelTerrainWorldDesc desc;
  desc.vMin = description.min;
  desc.vMax = description.max;
  desc.uDefaultVoxel = description.voxelSetting;
  desc.sGroundMaterialSet = description.groundMaterialSetPath;
  desc.uFlags = description.flags;
  // The id is 0 when the path is empty or the set does not load; the world is still made.
  desc.uGroundMaterialSet = registerGroundMaterialSet(description.groundMaterialSetPath);
  VoxelTerrainWorldEntry& entry = m_mapWorlds[uWorldId];
  entry.pWorld = std::make_unique<terrain::VoxelTerrainWorld>(desc);
  entry.pPhysics = pPhysics;
  // Subtracted as int, so small settings become negative: 0 gives -32 and 40 gives 8.
  entry.iVoxelSetting = int8_t(int(description.voxelSetting) - 32);
  entry.uFlags = description.flags;
  entry.uGroundMaterialSet = desc.uGroundMaterialSet;
  // These callbacks keep the world id and look the entry up again at each call, so they do nothing
  // once the world is gone from the table.
  entry.pWorld->m_netChunkFactory = [this, uWorldId](uint32_t uIndex) { createSlotChunk(uWorldId, uIndex); };
  entry.pWorld->m_netDirtySink = [this, uWorldId](uint32_t uIndex) { onChunkChanged(uWorldId, uIndex); };
  entry.pWorld->m_unloadSink = [this, uWorldId](uint32_t uIndex, terrain::VoxelTerrainWorld::ChunkBuffer p) {
    onChunkUnloaded(uWorldId, uIndex, std::move(p));
  };
  // The collision and release callbacks keep a pointer to the entry. That holds because
  // unordered_map does not move its elements when it grows, and the entry owns the voxel world
  // that owns the callbacks. Keeping the entries in a container that moves them would break this.
  VoxelTerrainWorldEntry* pEntry = &entry;
  entry.pWorld->m_collisionBuildSink = [this, pEntry, uWorldId](const std::vector<uint32_t>& vecIndices) {
    buildCollision(*pEntry, uWorldId, vecIndices);
  };
  entry.pWorld->m_collisionRemoveSink = [pEntry](uint32_t uIndex) { removeCollision(*pEntry, uIndex); };
  entry.pWorld->m_releaseSink = [pEntry](uint32_t uIndex) { onSlotReleased(*pEntry, uIndex); };
}

// Does nothing for a slot without a proxy, so callers need not check first. Physics was given a
// bare pointer, so the proxy leaves it before the owning reference is let go.
void VoxelTerrainManager::removeCollision(VoxelTerrainWorldEntry& entry, uint32_t uIndex) {
  if (uIndex >= entry.vecSlotProxies.size() || !entry.vecSlotProxies[uIndex]) return;
  if (entry.pPhysics) entry.pPhysics->removeProxyFromWorlds(entry.vecSlotProxies[uIndex].get());
  entry.vecSlotProxies[uIndex].reset();
}

// Replaces the collision of the given slots in three steps: the old proxies are removed one by
// one, the new ones are built in parallel, then they are added one by one. Physics and the slot
// table are thus touched only outside the parallel part. The indices must be distinct, as a second
// proxy for a slot would take the first one's place without removing it from physics.
void VoxelTerrainManager::buildCollision(VoxelTerrainWorldEntry& entry, uint16_t uWorldId,
                                         const std::vector<uint32_t>& vecIndices) {
  const terrain::TransvoxelTables* pTables = terrain::getTransvoxelTables();
  if (!pTables) return; // reported when the tables were read
  const terrain::VoxelTerrainWorld& world = *entry.pWorld;
  uint32_t uHighest = 0;
  for (uint32_t uIndex : vecIndices) {
    removeCollision(entry, uIndex);
    uHighest = std::max(uHighest, uIndex);
  }
  // Grown to the highest index once, so that the last loop can store by index.
  if (entry.vecSlotProxies.size() <= uHighest) entry.vecSlotProxies.resize(size_t(uHighest) + 1);
  // Each build reads only its own chunk and writes only its own slot.
  std::vector<std::unique_ptr<VoxelTerrainPhysicsProxy>> vecBuilt(vecIndices.size());
  concurrency::parallelFor(0, int64_t(vecIndices.size()), [&](int64_t i) {
    const uint32_t uIndex = vecIndices[size_t(i)];
    const uint8_t* pVoxels = world.getChunkData(uIndex);
    // A slot without voxel data gets no new proxy; its old one is already gone, so it ends up
    // without collision.
    if (!pVoxels) return;
    const terrain::Vec3i p = world.getChunkPosition(uIndex);
    vecBuilt[size_t(i)] =
        VoxelTerrainPhysicsProxy::buildPhysicsProxy(*pTables, pVoxels, p.x, p.y, p.z, uWorldId);
  });
  for (size_t i = 0; i < vecIndices.size(); ++i) {
    if (!vecBuilt[i]) continue;
    std::shared_ptr<VoxelTerrainPhysicsProxy> pProxy = std::move(vecBuilt[i]);
    if (entry.pPhysics) entry.pPhysics->addProxyToWorlds(pProxy.get());
    entry.vecSlotProxies[vecIndices[i]] = std::move(pProxy);
  }
}

// The order is strict: the networked chunks are detached and their voxels copied while the voxel
// world still exists, then the lists and the collision are cleared, and the entry is erased last.
void VoxelTerrainManager::removeWorld(uint16_t uWorldId) {
  auto it = m_mapWorlds.find(uWorldId);
  if (it == m_mapWorlds.end()) return;
  // Chunks that outlive their world keep a copy of their voxels, not a pointer into it: a change
  // the save has not written yet is written from the copy (zeros instead would empty the saved
  // chunk).
  const terrain::VoxelTerrainWorld& world = *it->second.pWorld;
  for (auto& pChunk : it->second.vecSlotChunks) {
    if (!pChunk) continue;
    terrain::VoxelTerrainWorld::ChunkBuffer pCopy;
    // A chunk that is already detached has no slot to read, so it is detached again with an empty
    // copy.
    if (pChunk->isAttached())
      if (const uint8_t* pVoxels = world.getChunkData(pChunk->m_uChunkIndex)) {
        pCopy = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
        std::copy(pVoxels, pVoxels + terrain::kVoxelChunkBytes, pCopy.get());
      }
    // Detached before it is written, so that the save reads the copy and not the world about to be
    // destroyed. Chunks still at revision 0 are neither written nor announced.
    pChunk->detach(std::move(pCopy));
    // The host unloads them as a cell's unload would: the save writes their last state and
    // forgets them, the clients drop them.
    if (SharedCore::isServer() && g_rigworkNetObjManager && pChunk->getRevision() > 0) {
      pChunk->setWantsUnload();
      g_rigworkNetObjManager->writeUnloadedObject(pChunk);
      g_rigworkNetObjManager->queueForEveryUser(pChunk);
    }
  }
  // Unlisted, so a joining client is not sent them and the world made again takes its stored
  // chunks under their ids. A client keeps its copies until the host's unload of each arrives.
  if (SharedCore::isServer())
    for (const auto& [cell, vecChunks] : it->second.cellChunks)
      for (const auto& pChunk : vecChunks)
        m_mapChunks.erase(pChunk->getId());
  for (uint32_t i = 0; i < it->second.vecSlotProxies.size(); ++i)
    removeCollision(it->second, i);
  // Destroys the voxel world along with its callbacks, the load regions and the remaining slot
  // tables.
  m_mapWorlds.erase(it);
}

VoxelTerrainWorldEntry* VoxelTerrainManager::findWorld(uint16_t uWorldId) {
  auto it = m_mapWorlds.find(uWorldId);
  return it == m_mapWorlds.end() ? nullptr : &it->second;
}

const VoxelTerrainWorldEntry* VoxelTerrainManager::findWorld(uint16_t uWorldId) const {
  auto it = m_mapWorlds.find(uWorldId);
  return it == m_mapWorlds.end() ? nullptr : &it->second;
}

// Lists the new chunk by id and by cell but does not attach it to a slot; createSlotChunk does
// that next.
std::shared_ptr<VoxelTerrainNetChunk> VoxelTerrainManager::createChunk(uint16_t uWorldId,
                                                                       const terrain::Vec3i& coordinates) {
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (!pEntry) {
    RW_LOG_ERROR("Voxel terrain chunk for world ", uWorldId, ", which has no voxel terrain");
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider for a voxel terrain chunk");
    return nullptr;
  }
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(kChunkIdKind));
  auto pChunk = std::make_shared<VoxelTerrainNetChunk>(uId, uWorldId, coordinates);
  NetObj::setSelf(pChunk);
  m_mapChunks[uId] = pChunk;
  pEntry->cellChunks[pChunk->getCell()].push_back(pChunk);
  return pChunk;
}

// The refusals come before the voxels are taken, so a chunk that is turned away keeps its own.
bool VoxelTerrainManager::addChunk(const std::shared_ptr<VoxelTerrainNetChunk>& pChunk, bool bFromDatabase) {
  if (!pChunk || m_mapChunks.count(pChunk->getId())) return false;
  VoxelTerrainWorldEntry* pEntry = findWorld(pChunk->getWorldId());
  if (!pEntry) return false;
  terrain::VoxelTerrainWorld& world = *pEntry->pWorld;
  terrain::VoxelTerrainWorld::ChunkBuffer pVoxels = pChunk->takeVoxels();
  uint32_t uIndex = world.findChunk(pChunk->m_coordinates);
  if (uIndex == terrain::InvalidChunkIndex) {
    // A chunk from the network makes its lower neighbours at once, whatever cells are loaded.
    uIndex = world.addChunk(!bFromDatabase, false, pChunk->m_coordinates, std::move(pVoxels));
  } else if (pVoxels) {
    // The slot exists (made empty as a neighbour): the stored voxels replace its own.
    std::copy(pVoxels.get(), pVoxels.get() + terrain::kVoxelChunkBytes, world.getChunkData(uIndex));
    // The copy writes straight into the slot's memory, so the world has to be told through this
    // flag that the voxels are different.
    world.markChunk(uIndex, terrain::VoxelTerrainChunkFlags::BorderDirty);
  }
  if (uIndex != terrain::InvalidChunkIndex) {
    // Attaches the object to the slot; from here until it is detached it refers to the voxel world
    // and must not outlive it in that state.
    pChunk->setChunk(&world, uIndex);
    if (pEntry->vecSlotChunks.size() <= uIndex) pEntry->vecSlotChunks.resize(size_t(uIndex) + 1);
    pEntry->vecSlotChunks[uIndex] = pChunk;
  } else {
    pChunk->detach(std::move(pVoxels));
  }
  m_mapChunks[pChunk->getId()] = pChunk;
  pEntry->cellChunks[pChunk->getCell()].push_back(pChunk);
  return true;
}

std::vector<std::shared_ptr<VoxelTerrainNetChunk>> VoxelTerrainManager::getAllChunks() const {
  std::vector<std::shared_ptr<VoxelTerrainNetChunk>> vecChunks;
  vecChunks.reserve(m_mapChunks.size());
  for (const auto& [uId, pChunk] : m_mapChunks)
    vecChunks.push_back(pChunk);
  return vecChunks;
}

std::shared_ptr<VoxelTerrainNetChunk> VoxelTerrainManager::getChunk(uint32_t uChunkId) const {
  auto it = m_mapChunks.find(uChunkId);
  return it == m_mapChunks.end() ? nullptr : it->second;
}

// Takes the chunk out of the id and cell lists but leaves it in vecSlotChunks. The slot is only
// marked, and the object stays there until onChunkUnloaded or onSlotReleased takes it out.
std::shared_ptr<VoxelTerrainNetChunk> VoxelTerrainManager::removeChunk(uint32_t uChunkId) {
  auto it = m_mapChunks.find(uChunkId);
  if (it == m_mapChunks.end()) {
    RW_ASSERT_TEXT("0 && \"VoxelTerrainChunk not found!\"");
    return nullptr;
  }
  // A copy of the pointer, because erasing the entry destroys the one in the table.
  std::shared_ptr<VoxelTerrainNetChunk> pChunk = it->second;
  m_mapChunks.erase(it);
  VoxelTerrainWorldEntry* pEntry = findWorld(pChunk->getWorldId());
  // A chunk of a world that is gone was detached with it.
  if (!pChunk->isAttached()) {
    if (pEntry) RW_ASSERT_TEXT("m_uChunkIndex != InvalidChunkIndex");
  } else if (pEntry) {
    if (!(pEntry->pWorld->getFlags(pChunk->m_uChunkIndex) & terrain::VoxelTerrainChunkFlags::SlotUsed))
      RW_ASSERT_TEXT("m_vecFlags[uChunkIndex] & VoxelTerrainChunkFlags::SlotUsed");
    else {
      pEntry->pWorld->markChunk(pChunk->m_uChunkIndex, terrain::VoxelTerrainChunkFlags::Unloaded);
    }
  }
  if (pEntry) {
    auto itCell = pEntry->cellChunks.find(pChunk->getCell());
    if (itCell != pEntry->cellChunks.end()) {
      auto& vec = itCell->second;
      auto itChunk = std::find(vec.begin(), vec.end(), pChunk);
      if (itChunk != vec.end()) {
        // Swapping with the last element avoids shifting the rest; the order of a cell's chunks
        // carries no meaning.
        std::swap(*itChunk, vec.back());
        vec.pop_back();
      }
    }
  }
  return pChunk;
}

// Unlists the world's chunks but keeps the world itself, unlike removeWorld.
void VoxelTerrainManager::removeWorldChunks(uint16_t uWorldId) {
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (!pEntry) return;
  for (auto& [cell, vecChunks] : pEntry->cellChunks) {
    for (const auto& pChunk : vecChunks)
      m_mapChunks.erase(pChunk->getId());
    vecChunks.clear();
  }
  // The slot table was left alone above, so the unload callback can still find each networked
  // object there and hand it its voxels.
  pEntry->pWorld->unloadAllCells();
}

void VoxelTerrainManager::removeCellChunks(uint16_t uWorldId, int32_t iCellX, int32_t iCellY) {
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (!pEntry) return;
  const terrain::IntPos cell{iCellX, iCellY};
  if (auto it = pEntry->cellChunks.find(cell); it != pEntry->cellChunks.end()) {
    for (const auto& pChunk : it->second)
      m_mapChunks.erase(pChunk->getId());
    // Erased before the world releases the cell, with the slot table again left as it is for the
    // callbacks.
    pEntry->cellChunks.erase(it);
  }
  pEntry->pWorld->releaseCell(cell);
}

void VoxelTerrainManager::createSlotChunk(uint16_t uWorldId, uint32_t uIndex) {
  // Only the host makes networked chunks; a client's chunks come from the host.
  if (!SharedCore::isServer()) return;
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (!pEntry) return;
  if (pEntry->vecSlotChunks.size() <= uIndex) pEntry->vecSlotChunks.resize(size_t(uIndex) + 1);
  // This reference into the vector stays valid across createChunk, which adds to the id and cell
  // lists but does not resize vecSlotChunks.
  std::shared_ptr<VoxelTerrainNetChunk>& pSlot = pEntry->vecSlotChunks[uIndex];
  // A slot keeps the object it has, so calling this again for the same slot does not use up
  // another id.
  if (pSlot) return;
  pSlot = createChunk(uWorldId, pEntry->pWorld->getChunkPosition(uIndex));
  // When createChunk fails the slot stays empty, and a later call for it tries again.
  if (pSlot) pSlot->setChunk(pEntry->pWorld.get(), uIndex);
}

void VoxelTerrainManager::onChunkChanged(uint16_t uWorldId, uint32_t uIndex) {
  if (!SharedCore::isServer()) return;
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (!pEntry || pEntry->vecSlotChunks.size() <= uIndex || !pEntry->vecSlotChunks[uIndex]) return;
  const std::shared_ptr<VoxelTerrainNetChunk>& pChunk = pEntry->vecSlotChunks[uIndex];
  // Marked as changed before it is queued, so the queue receives the chunk in its new state.
  pChunk->setChanged();
  // The clients and the save hear of the new voxels; nothing else queues voxel chunks during play.
  if (g_rigworkNetObjManager) g_rigworkNetObjManager->queueForEveryUser(pChunk);
}

void VoxelTerrainManager::onChunkUnloaded(uint16_t uWorldId, uint32_t uIndex,
                                          terrain::VoxelTerrainWorld::ChunkBuffer pVoxels) {
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (!pEntry || pEntry->vecSlotChunks.size() <= uIndex) return;
  // Moving the pointer out empties the slot, so a later onSlotReleased finds nothing there and
  // does not turn the unload into a destroy.
  std::shared_ptr<VoxelTerrainNetChunk> pSlot = std::move(pEntry->vecSlotChunks[uIndex]);
  if (!pSlot) return;
  if (!pSlot->isAttached()) RW_ASSERT_TEXT("m_uChunkIndex != InvalidChunkIndex");
  // The chunk takes over the voxel buffer before it is written, as the slot will no longer hold
  // it.
  pSlot->detach(std::move(pVoxels));
  // The host's unload: the save keeps the chunk's last voxels, the clients drop it.
  if (SharedCore::isServer() && g_rigworkNetObjManager && pSlot->getRevision() != 0) {
    // A chunk already marked for destruction or unloading keeps that mark.
    if (!pSlot->wantsDestroyOrUnload()) pSlot->setWantsUnload();
    g_rigworkNetObjManager->writeUnloadedObject(pSlot);
    g_rigworkNetObjManager->queueForEveryUser(pSlot);
  }
}

// The counterpart of onChunkUnloaded for a slot that goes without handing over its voxels: the
// chunk is announced as destroyed, not unloaded, and nothing is written from here.
void VoxelTerrainManager::onSlotReleased(VoxelTerrainWorldEntry& entry, uint32_t uIndex) {
  if (entry.vecSlotChunks.size() <= uIndex) return;
  std::shared_ptr<VoxelTerrainNetChunk> pSlot = std::move(entry.vecSlotChunks[uIndex]);
  if (!pSlot) return;
  // A chunk being unloaded has handed its voxels over already (and no longer sits in its slot);
  // one still here goes for good. Only the host tells the clients and the save: a client's copy
  // is just let go, since voxel chunks are the host's alone.
  if (!pSlot->wantsDestroyOrUnload()) {
    pSlot->setWantsDestroy();
    if (SharedCore::isServer() && g_rigworkNetObjManager) g_rigworkNetObjManager->queueForEveryUser(pSlot);
  }
  // Nothing is passed, so the chunk ends up without voxels.
  pSlot->detach(nullptr);
}

// The id depends only on the bytes of the path, so the same path gives the same id in every
// process, while two spellings of one file count as two sets. A failed load is not remembered.
uint32_t VoxelTerrainManager::registerGroundMaterialSet(const std::string& sPath) {
  if (sPath.empty()) return 0;
  const uint32_t uId = XXH32(sPath.data(), sPath.size(), 0);
  if (m_mapGroundMaterialSets.count(uId)) return uId;
  TerrainGroundMaterialSet set;
  if (!set.loadFromJson(sPath)) return 0;
  m_mapGroundMaterialSets.emplace(uId, std::move(set));
  return uId;
}

// The reference stays valid when more sets are registered, since the map does not move its
// elements and sets are removed only in the destructor.
const TerrainGroundMaterialSet& VoxelTerrainManager::getGroundMaterialSet(uint32_t uId) const {
  auto it = m_mapGroundMaterialSets.find(uId);
  return it == m_mapGroundMaterialSets.end() ? m_defaultGroundMaterialSet : it->second;
}

std::vector<VoxelTerrainManager::MaterialSetName> VoxelTerrainManager::listGroundMaterialSets() const {
  std::vector<MaterialSetName> vecSets;
  vecSets.reserve(m_mapGroundMaterialSets.size());
  for (const auto& [uId, set] : m_mapGroundMaterialSets)
    vecSets.push_back({set.m_sName, uId});
  // The map has no useful order. The id decides between sets of the same name, so the list comes
  // out the same each time.
  std::sort(vecSets.begin(), vecSets.end(), [](const MaterialSetName& a, const MaterialSetName& b) {
    return a.sName != b.sName ? a.sName < b.sName : a.uId < b.uId;
  });
  return vecSets;
}

bool VoxelTerrainManager::bindGroundMaterialSet(uint16_t uWorldId, uint32_t uSetId) {
  VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  if (pEntry == nullptr || !pEntry->pWorld) {
    RW_LOG_ERROR("World ", uWorldId, " has no voxel terrain to bind material set ", uSetId, " to");
    return false;
  }
  if (!hasGroundMaterialSet(uSetId)) {
    RW_LOG_ERROR("Material set ", uSetId, " is not registered: world ", uWorldId, " keeps its set");
    return false;
  }
  // The entry and the voxel world each hold the id, so both are changed together, after the checks
  // have passed.
  pEntry->uGroundMaterialSet = uSetId;
  pEntry->pWorld->setGroundMaterialSet(uSetId, m_mapGroundMaterialSets.at(uSetId).m_sPath);
  return true;
}

size_t VoxelTerrainManager::collectRenderItems(uint16_t uWorldId, const terrain::VoxelView& view,
                                               uint64_t uPassBits, rend::RenderQueueSet& set) {
  RenderFrame* pFrame = nullptr;
  {
    // The lock covers only finding or adding the frame. Afterwards the frame is used without it,
    // because another thread's insertion may rehash the map but does not move the frame. Two
    // threads must not collect into the same set.
    const std::lock_guard<std::mutex> lock(m_renderFramesMutex);
    std::unique_ptr<RenderFrame>& pSlot = m_mapRenderFrames[&set];
    if (!pSlot) pSlot = std::make_unique<RenderFrame>();
    pFrame = pSlot.get();
  }
  RenderFrame& frame = *pFrame;
  rend::VoxelTerrainDrawSource& source = frame.source;
  // Refilled before the early returns below, so the source does not keep the records of an earlier
  // view when nothing is drawn.
  source.vecRecords.clear();
  source.pLodDataBuffer = m_pLodDataBuffer;
  source.pWorldBuffer = m_pWorldPositionBuffer;
  source.vecMaterialSets.clear();
  for (const auto& [uId, materialSet] : m_mapGroundMaterialSets)
    source.vecMaterialSets.push_back(
        {uId, {materialSet.m_pDiffuseArray, materialSet.m_pAsgArray, materialSet.m_pNormalArray}});
  source.defaultSet = {0,
                       {m_defaultGroundMaterialSet.m_pDiffuseArray, m_defaultGroundMaterialSet.m_pAsgArray,
                        m_defaultGroundMaterialSet.m_pNormalArray}};
  const VoxelTerrainWorldEntry* pEntry = findWorld(uWorldId);
  // The mask leaves bits 1, 5 and 12 at most, and these index arrLists and the buckets directly.
  uPassBits &= kRenderPassMask;
  if (!pEntry || uPassBits == 0) return 0;
  std::vector<terrain::VoxelDrawItem>& vecItems = frame.vecItems;
  vecItems.clear();
  pEntry->pWorld->getOctree().collectRenderItems(view, vecItems, frame.vecStack, frame.vecSelected);
  // With nothing selected, the set's buckets are left untouched.
  if (vecItems.empty()) return 0;
  std::vector<rend::VoxelChunkDraw>& vecDraws = frame.vecDraws;
  vecDraws.clear();
  vecDraws.reserve(vecItems.size());
  for (const terrain::VoxelDrawItem& item : vecItems) {
    rend::VoxelChunkRecord record;
    record.arrPosition[0] = item.vMin.x;
    record.arrPosition[1] = item.vMin.y;
    record.arrPosition[2] = item.vMin.z;
    record.pVertexBuffer = item.pVertexBuffer;
    record.pIndexBuffer = item.pIndexBuffer;
    record.uIndexCount = item.uIndexCount;
    record.uFirstIndex = item.uFirstIndex;
    // The index is taken before the record is added, so it is that record's position.
    vecDraws.push_back({item.uSortKey, uint32_t(source.vecRecords.size())});
    source.vecRecords.push_back(record);
  }
  // Draws of one key and one buffer pair follow each other, so the render system binds them once.
  std::stable_sort(vecDraws.begin(), vecDraws.end(),
                   [&source](const rend::VoxelChunkDraw& a, const rend::VoxelChunkDraw& b) {
                     // std::less is used because plain comparison of pointers to unrelated objects
                     // has no guaranteed order. Draws equal in key and vertex buffer keep the
                     // order the octree gave them.
                     if (a.uKey != b.uKey) return a.uKey < b.uKey;
                     return std::less<const void*>()(source.vecRecords[a.uRecord].pVertexBuffer,
                                                     source.vecRecords[b.uRecord].pVertexBuffer);
                   });
  // Takes the lowest set bit, then clears it: 0x22 gives queue 1, then 0x20 gives queue 5, then
  // the loop ends. Each queue gets its own copy of the sorted draws, while all of them share one
  // source.
  while (uPassBits) {
    const uint32_t q = uint32_t(std::countr_zero(uPassBits));
    uPassBits &= uPassBits - 1;
    rend::VoxelTerrainList& list = frame.arrLists[q];
    list.pSource = &source;
    list.vecDraws = vecDraws;
    rend::RenderQueueBucket& bucket = set.writeBucket(q);
    bucket.arrListCounts[rend::QueueList_VoxelTerrain] = uint32_t(list.vecDraws.size());
    bucket.arrListData[rend::QueueList_VoxelTerrain] = &list;
  }
  // The draws of one pass, not their sum: 10 items in three passes return 10.
  return vecDraws.size();
}

// Changes the octree that cull reads, so it must not run while views are being collected.
void VoxelTerrainRenderView::update() {
  VoxelTerrainWorldEntry* pEntry =
      g_rigworkVoxelTerrainManager != nullptr ? g_rigworkVoxelTerrainManager->findWorld(m_uWorldId) : nullptr;
  if (pEntry == nullptr) return;
  // A frame meshes at most the octree's budget of changed chunks; the rest wait for later frames.
  if (const terrain::TransvoxelTables* pTables = terrain::getTransvoxelTables())
    pEntry->pWorld->getOctree().buildMeshes(*pTables, *pEntry->pWorld);
}

void VoxelTerrainRenderView::cull(const rend::CullingJob& job, rend::RenderQueueSet& set,
                                  uint64_t uQueueMask) {
  if (g_rigworkVoxelTerrainManager == nullptr) return;
  // The cull frustum decides which chunks are in view, the lod frustum how finely they are drawn.
  const Frustum& cull = job.cullFrustum;
  terrain::VoxelView view;
  // The levels of detail follow the eye of the view the job draws for (a shadow cascade's job
  // keeps its camera's), as far as that view reaches.
  view.position = Vec3f(job.lodFrustum.cameraPosition.x, job.lodFrustum.cameraPosition.y,
                        job.lodFrustum.cameraPosition.z);
  // The cull frustum's distance stands in when the lod frustum has none: 500 and 80 give 500, 0
  // and 80 give 80.
  view.fViewDistance = job.lodFrustum.fFarDistance > 0.0f ? job.lodFrustum.fFarDistance : cull.fFarDistance;
  // Holds a reference to the job's frustum, so the view may be used only during this call.
  view.inFrustum = [&cull](const Vec3f& vMin, const Vec3f& vMax) {
    return Frustum::testAabb(cull, Vec3(vMin.x, vMin.y, vMin.z), Vec3(vMax.x, vMax.y, vMax.z)) != 0;
  };
  g_rigworkVoxelTerrainManager->collectRenderItems(m_uWorldId, view, uQueueMask, set);
}
