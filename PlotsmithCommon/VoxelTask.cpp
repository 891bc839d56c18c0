/*
 * Finds the chunks a set of meshes has changed and rebuilds them from the meshes' samples. The run
 * hashes each mesh against the shared caches, edits its own copies of the chunk lists to find
 * dirty chunks, and gathers the meshes listed there. Their samples are merged by priority, packed
 * into bytes, and returned where the chunk's hash differs from the cached one. During a run just
 * the sample cache is written; the other changes wait in an update that must be committed before
 * the next run, which would otherwise compare against outdated state.
 */
#include "PlotsmithCommon/VoxelTask.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <xxhash.h>

namespace plotsmith {

namespace {

// Rounds down for negatives too: -1 gives -(16 / 16) = -1 and -17 gives -(32 / 16) = -2, while
// plain division would put voxel -1 into chunk 0.
int32_t floorDiv16(int32_t i) { return i >= 0 ? i / 16 : -((15 - i) / 16); }
int32_t mod16(int32_t i) { return i & 15; }

// Walks both lists once and keeps voxelKeyLess order, so the result can be merged again. Each
// input must be sorted and hold a key once. The callback gets a's sample first, which matters
// where the rule favours b's material.
template <typename Both>
std::vector<VoxelSample> mergeSorted(const std::vector<VoxelSample>& a, const std::vector<VoxelSample>& b,
                                     Both both) {
  std::vector<VoxelSample> out;
  out.reserve(std::max(a.size(), b.size()));
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (voxelKeyLess(a[i], b[j]))
      out.push_back(a[i++]);
    else if (voxelKeyLess(b[j], a[i]))
      out.push_back(b[j++]);
    else
      out.push_back(both(a[i++], b[j++]));
  }
  out.insert(out.end(), a.begin() + std::ptrdiff_t(i), a.end());
  out.insert(out.end(), b.begin() + std::ptrdiff_t(j), b.end());
  return out;
}

// The instance lists of the chunks a run touches, as they will be once it is committed.
class ChunkListEdit {
public:
  explicit ChunkListEdit(const VoxelCaches& caches) : m_caches(caches) {}
  // Copies the cached list on the first touch of a key and returns that copy afterwards, so edits
  // leave the caches alone and a cancelled run can simply drop them.
  std::vector<SharedVoxelInstance>& list(const ChunkKey& key) {
    auto it = m_mapLists.find(key);
    if (it != m_mapLists.end()) return it->second;
    std::vector<SharedVoxelInstance>& vecList = m_mapLists[key];
    if (auto itOld = m_caches.m_mapInstancesByChunk.find(key); itOld != m_caches.m_mapInstancesByChunk.end())
      vecList = itOld->second;
    return vecList;
  }
  // Matches by id rather than pointer: run wraps each mesh in a new shared instance, while the
  // lists keep the pointer from the run that last changed the mesh.
  void removeFirst(const ChunkKey& key, int32_t iId) {
    std::vector<SharedVoxelInstance>& vecList = list(key);
    auto it = std::find_if(vecList.begin(), vecList.end(),
                           [iId](const SharedVoxelInstance& p) { return p->iEntityId == iId; });
    if (it != vecList.end()) vecList.erase(it);
  }
  // The list of a key after the edits; null when it has none.
  const std::vector<SharedVoxelInstance>* find(const ChunkKey& key) const {
    // An edited list wins even when empty, so a removed mesh is not found again through the cache.
    if (auto it = m_mapLists.find(key); it != m_mapLists.end()) return &it->second;
    if (auto it = m_caches.m_mapInstancesByChunk.find(key); it != m_caches.m_mapInstancesByChunk.end())
      return &it->second;
    return nullptr;
  }
  std::map<ChunkKey, std::vector<SharedVoxelInstance>> take() { return std::move(m_mapLists); }

private:
  const VoxelCaches& m_caches;
  std::map<ChunkKey, std::vector<SharedVoxelInstance>> m_mapLists;
};

} // namespace

size_t ChunkKeyHash::operator()(const ChunkKey& key) const noexcept {
  const int32_t words[3] = {key.x, key.y, key.z};
  return size_t(XXH3_64bits(words, sizeof(words)));
}

// These must go together: with the instance hashes kept but the chunk lists gone, an unchanged
// mesh would match its hash in run and not be put back into the lists.
void VoxelCaches::reset() {
  m_mapInstanceHashes.clear();
  m_mapInstancesById.clear();
  m_mapInstancesByChunk.clear();
  m_vecPreviousIds.clear();
  m_mapChunkHashes.clear();
  m_mapVoxelCache.clear();
}

// Each field's hash seeds the next, so the order of the calls is part of the result. The entity id
// is left out; the hashes are stored under it.
uint64_t VoxelTask::hashInstance(const VoxelInstanceData& instance) {
  static_assert(sizeof(glm::mat4) == 64 && sizeof(Aabb) == 28);
  uint64_t h = XXH3_64bits_withSeed(&instance.mTransform, sizeof(glm::mat4), 0);
  h = XXH3_64bits_withSeed(&instance.worldBounds, sizeof(Aabb), h);
  h = XXH3_64bits_withSeed(&instance.iBlurMode, 4, h);
  h = XXH3_64bits_withSeed(&instance.iMaterial, 4, h);
  h = XXH3_64bits_withSeed(&instance.iPriority, 4, h);
  h = XXH3_64bits_withSeed(&instance.uSubtractive, 1, h);
  const uint64_t uFloats = instance.pVertices ? uint64_t(instance.pVertices->size()) : 0;
  return XXH3_64bits_withSeed(&uFloats, 8, h);
}

ChunkKey VoxelTask::chunkOfVoxel(int32_t iX, int32_t iY, int32_t iZ) {
  return ChunkKey{floorDiv16(iX), floorDiv16(iY), floorDiv16(iZ)};
}

// x is the slowest axis, z the fastest: voxel (17, -1, 2) has offsets 1, 15, 2 and index 256 + 240
// + 2 = 498.
size_t VoxelTask::voxelByteIndex(int32_t iX, int32_t iY, int32_t iZ) {
  return size_t(mod16(iX) * 256 + mod16(iY) * 16 + mod16(iZ));
}

// Density takes the low six bits, the material the upper two. Weight 0.5 with material 2 gives
// int(31.5) = 31, then 31 | 128 = 159.
uint8_t VoxelTask::voxelByte(float fWeight, uint8_t uMaterial) {
  const int iDensity = std::clamp(int(fWeight * 63.0f), 0, 63);
  return uint8_t(iDensity | ((uMaterial & 3) << 6));
}

// With margin 1, an extent of 15.2 to 16.5 on an axis widens to 14.2 to 17.5, truncates to 14 and
// 17, and gives chunks 0 and 1.
std::vector<ChunkKey> VoxelTask::chunkKeysOfBox(const Aabb& box, const CancelFlag* pCancel, float fMargin) {
  const float fRadius = 0.5f * glm::length(box.m_max - box.m_min);
  if (fRadius > 350.0f) {
    RW_LOG_ERROR("VoxelMesh size ", fRadius, " skipped during voxelization.");
    return {};
  }
  ChunkKey low, high;
  for (int k = 0; k < 3; ++k) {
    (&low.x)[k] = floorDiv16(int32_t(std::trunc(box.m_min[k] - fMargin)));
    (&high.x)[k] = floorDiv16(int32_t(std::trunc(box.m_max[k] + fMargin)));
  }
  std::vector<ChunkKey> vecKeys;
  for (int32_t z = low.z; z <= high.z; ++z) {
    for (int32_t y = low.y; y <= high.y; ++y) {
      for (int32_t x = low.x; x <= high.x; ++x) {
        vecKeys.push_back(ChunkKey{x, y, z});
        if (pCancel && pCancel->load(std::memory_order_relaxed)) return {};
      }
    }
  }
  return vecKeys;
}

std::vector<VoxelSample> VoxelTask::mergeVoxelsNewerMaterial(const std::vector<VoxelSample>& a,
                                                             const std::vector<VoxelSample>& b) {
  return mergeSorted(a, b, [](VoxelSample s, const VoxelSample& t) {
    s.fWeight = std::min(s.fWeight + t.fWeight, 1.0f);
    s.uMaterial = t.uMaterial;
    return s;
  });
}

std::vector<VoxelSample> VoxelTask::mergeVoxelsMaxMaterial(const std::vector<VoxelSample>& a,
                                                           const std::vector<VoxelSample>& b) {
  return mergeSorted(a, b, [](VoxelSample s, const VoxelSample& t) {
    s.fWeight = std::min(s.fWeight + t.fWeight, 1.0f);
    s.uMaterial = std::max(s.uMaterial, t.uMaterial);
    return s;
  });
}

std::vector<VoxelSample> VoxelTask::subtractVoxels(const std::vector<VoxelSample>& a,
                                                   const std::vector<VoxelSample>& b) {
  // Starts from a, so keys found just in b add nothing. A sample cut to 0 still makes buildChunks
  // create its chunk and write its material bits.
  std::vector<VoxelSample> out = a;
  size_t j = 0;
  for (VoxelSample& s : out) {
    while (j < b.size() && voxelKeyLess(b[j], s))
      ++j;
    if (j < b.size() && voxelKeyEqual(b[j], s)) s.fWeight = std::max(s.fWeight - b[j].fWeight, 0.0f);
  }
  return out;
}

ChunkMap VoxelTask::buildChunks(const std::vector<VoxelSample>& vecSamples,
                                const std::set<ChunkKey>* pFilter) {
  ChunkMap map;
  for (const VoxelSample& s : vecSamples) {
    const ChunkKey key = chunkOfVoxel(s.x, s.y, s.z);
    // Meshes over a dirty chunk also reach clean chunks, whose other meshes were not gathered;
    // writing those chunks would lose the others' voxels.
    if (pFilter && !pFilter->count(key)) continue;
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, ChunkBytes{}).first;
    it->second[voxelByteIndex(s.x, s.y, s.z)] = voxelByte(s.fWeight, s.uMaterial);
  }
  return map;
}

bool VoxelTask::isCanceled() const { return m_pIsCanceled && m_pIsCanceled->load(std::memory_order_relaxed); }

bool VoxelTask::insideChunkBounds(const ChunkKey& key) const {
  const float v[3] = {float(key.x), float(key.y), float(key.z)};
  for (int k = 0; k < 3; ++k)
    if (!(v[k] >= m_vChunkMin[k] && v[k] < m_vChunkMax[k])) return false;
  return true;
}

SharedSamples VoxelTask::voxeliseInstance(const VoxelInstanceData& instance) const {
  const uint64_t h = hashInstance(instance);
  auto& cache = m_pCaches->m_mapVoxelCache;
  if (auto it = cache.find(instance.iEntityId); it != cache.end() && it->second.first == h)
    return it->second.second;
  static const std::vector<float> kNoVertices;
  std::vector<VoxelSample> vecSamples =
      Voxelizer::voxelize(instance.pVertices ? *instance.pVertices : kNoVertices, instance.worldBounds,
                          instance.mTransform, instance.iBlurMode, m_pIsCanceled);
  for (VoxelSample& s : vecSamples)
    s.uMaterial = uint8_t(instance.iMaterial);
  // voxelize gives an empty list when cancelled. Stored under this hash, it would make the mesh
  // vanish until its settings change, so the check precedes the store.
  if (isCanceled()) return std::make_shared<const std::vector<VoxelSample>>();
  auto pSamples = std::make_shared<const std::vector<VoxelSample>>(std::move(vecSamples));
  cache[instance.iEntityId] = {h, pSamples};
  return pSamples;
}

// Works from the lowest priority up. A group's additive meshes add to the weights below and take
// over the material where they overlap; its subtractive meshes then cut that group and the lower
// ones, but not higher groups. Sums are capped before the cut: 0.5 below plus 0.75 gives 1, and a
// cut of 0.25 leaves 0.75.
std::vector<VoxelSample>
VoxelTask::combineByPriority(const std::map<int32_t, std::vector<SharedVoxelInstance>>& mapGroups) const {
  std::vector<VoxelSample> result;
  for (const auto& [iPriority, vecGroup] : mapGroups) {
    std::vector<VoxelSample> additive, subtractive;
    for (const SharedVoxelInstance& pInstance : vecGroup) {
      const SharedSamples pSamples = voxeliseInstance(*pInstance);
      if (isCanceled()) return {};
      if (pInstance->uSubtractive)
        subtractive = mergeVoxelsNewerMaterial(subtractive, *pSamples);
      else
        additive = mergeVoxelsMaxMaterial(additive, *pSamples);
    }
    result = mergeVoxelsNewerMaterial(result, additive);
    result = subtractVoxels(result, subtractive);
  }
  return result;
}

VoxelTaskResult VoxelTask::run() const {
  if (!m_pIsCanceled) RW_ASSERT_TEXT("m_pIsCanceled");
  RW_ASSERT(m_pCaches);
  if (!m_pCaches) return {};
  const VoxelCaches& caches = *m_pCaches;
  auto pUpdate = std::make_shared<VoxelCacheUpdate>();
  std::set<ChunkKey> setDirty, setCleared;
  ChunkListEdit lists(caches);
  std::unordered_map<int32_t, uint64_t> mapHashes; // this run's hashes, ahead of the cache's
  // Takes a mesh out of the chunks its old bounds covered. The margin must equal the one used when
  // adding, or stale entries would stay in the outer chunks.
  auto clearOld = [&](const VoxelInstanceData& old) {
    for (const ChunkKey& key : chunkKeysOfBox(old.worldBounds, m_pIsCanceled, kCoverMargin)) {
      if (!insideChunkBounds(key)) continue;
      lists.removeFirst(key, old.iEntityId);
      setCleared.insert(key);
      setDirty.insert(key);
    }
  };

  for (const VoxelInstanceData& instance : m_vecInstances) {
    const int32_t iId = instance.iEntityId;
    auto pShared = std::make_shared<const VoxelInstanceData>(instance);
    pUpdate->vecIds.push_back(iId);
    pUpdate->mapInstancesById[iId] = pShared;
    const uint64_t h = hashInstance(instance);
    uint64_t uOld = 0;
    if (auto it = mapHashes.find(iId); it != mapHashes.end())
      uOld = it->second;
    else if (auto itCache = caches.m_mapInstanceHashes.find(iId); itCache != caches.m_mapInstanceHashes.end())
      uOld = itCache->second;
    // A changed mesh dirties both its old and its new chunks. The old entries go first, so that
    // removeFirst cannot hit the new one.
    if (h != uOld) {
      if (auto itOld = caches.m_mapInstancesById.find(iId); itOld != caches.m_mapInstancesById.end())
        clearOld(*itOld->second);
      for (const ChunkKey& key : chunkKeysOfBox(instance.worldBounds, m_pIsCanceled, kCoverMargin)) {
        if (!insideChunkBounds(key)) continue;
        lists.list(key).push_back(pShared);
        setDirty.insert(key);
      }
    }
    mapHashes[iId] = h;
    pUpdate->vecHashes.emplace_back(iId, h);
    if (isCanceled()) return {};
  }

  // set_difference needs both lists ascending, and commit keeps this one for the next run.
  // Previous ids 1, 2, 5 against 2, 5, 7 leave 1 as removed.
  std::sort(pUpdate->vecIds.begin(), pUpdate->vecIds.end());
  pUpdate->vecIds.erase(std::unique(pUpdate->vecIds.begin(), pUpdate->vecIds.end()), pUpdate->vecIds.end());
  std::set_difference(caches.m_vecPreviousIds.begin(), caches.m_vecPreviousIds.end(), pUpdate->vecIds.begin(),
                      pUpdate->vecIds.end(), std::back_inserter(pUpdate->vecRemovedIds));
  for (int32_t iId : pUpdate->vecRemovedIds)
    if (auto itOld = caches.m_mapInstancesById.find(iId); itOld != caches.m_mapInstancesById.end())
      clearOld(*itOld->second);

  // Every instance over a dirty chunk, once, grouped by ascending priority (by id inside a group,
  // so that float sums come out the same on every run).
  std::unordered_set<const VoxelInstanceData*> setSeen;
  std::map<int32_t, std::vector<SharedVoxelInstance>> mapGroups;
  for (const ChunkKey& key : setDirty) {
    const std::vector<SharedVoxelInstance>* pList = lists.find(key);
    if (!pList) continue;
    // A mesh covering several dirty chunks is in the list of each; taken twice, its weights would
    // be added twice.
    for (const SharedVoxelInstance& pInstance : *pList)
      if (setSeen.insert(pInstance.get()).second) mapGroups[pInstance->iPriority].push_back(pInstance);
  }
  for (auto& [iPriority, vecGroup] : mapGroups)
    std::stable_sort(vecGroup.begin(), vecGroup.end(),
                     [](const SharedVoxelInstance& a, const SharedVoxelInstance& b) {
                       return a->iEntityId < b->iEntityId;
                     });

  ChunkMap mapChunks = buildChunks(combineByPriority(mapGroups), &setDirty);
  // A chunk whose last mesh left has no samples, so buildChunks does not make it. As zero bytes it
  // can be reported as emptied; try_emplace keeps chunks that have samples.
  for (const ChunkKey& key : setCleared)
    mapChunks.try_emplace(key, ChunkBytes{});
  // A cancelled combine gives no samples, which would make the cleared chunks look empty, so the
  // check comes before they are compared.
  if (isCanceled()) return {};

  VoxelTaskResult result;
  for (auto& [key, bytes] : mapChunks) {
    const uint64_t h = XXH3_64bits(bytes.data(), bytes.size());
    const auto itOld = caches.m_mapChunkHashes.find(key);
    if (h == (itOld == caches.m_mapChunkHashes.end() ? 0 : itOld->second)) continue;
    pUpdate->vecChunkHashes.emplace_back(key, h);
    terrain::CellVoxelChunk& chunk = result.vecChunks.emplace_back();
    chunk.x = key.x;
    chunk.y = key.y;
    chunk.z = key.z;
    chunk.voxels = bytes;
  }
  pUpdate->mapChunkLists = lists.take();
  if (isCanceled()) return {};
  result.pUpdate = std::move(pUpdate);
  return result;
}

void VoxelTask::commit(VoxelCaches& caches, const VoxelTaskResult& result) {
  const VoxelCacheUpdate* pUpdate = result.pUpdate.get();
  if (!pUpdate) return;
  for (const auto& [iId, h] : pUpdate->vecHashes)
    caches.m_mapInstanceHashes[iId] = h;
  for (int32_t iId : pUpdate->vecRemovedIds) {
    caches.m_mapVoxelCache.erase(iId);
    caches.m_mapInstanceHashes.erase(iId);
  }
  for (const auto& [key, vecList] : pUpdate->mapChunkLists) {
    if (vecList.empty())
      caches.m_mapInstancesByChunk.erase(key);
    else
      caches.m_mapInstancesByChunk[key] = vecList;
  }
  // Replaced rather than merged: this drops removed meshes and gives the next run the bounds to
  // clear from.
  caches.m_mapInstancesById = pUpdate->mapInstancesById;
  caches.m_vecPreviousIds = pUpdate->vecIds;
  for (const auto& [key, h] : pUpdate->vecChunkHashes)
    caches.m_mapChunkHashes[key] = h;
}

// The flag lives in the job, so the job must stay in place until the run ends. Nothing is
// committed here; the output carries the update to the owner.
void runVoxelTask(LightTask<VoxelTask, VoxelTaskResult>& job) {
  job.m_input.m_pIsCanceled = &job.m_bCanceled;
  job.m_output = job.m_input.run();
}

} // namespace plotsmith
