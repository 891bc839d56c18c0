/*
 * Covers the ground with tiles taken from a fixed pool, choosing their size from quadtrees, one
 * per square region. update walks the trees, gathers keys to release, create and restitch, then
 * applies them to the tile map and builds the new tiles from the generator. publish hands the
 * resulting pending lists to the render system and clearPending empties them, so both belong
 * between two updates. initialize has to run before the first update, because the pool's free list
 * is empty until then.
 */
#include "world/Terrain3Surface.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/Util.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "terrain/ITerrainGenerator.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Creates the render system on first use. Without a render state the result is null, which callers
// treat as having nothing to draw to.
TerrainSurfaceRenderSystem* surfaceRenderSystem() {
  RenderStateManager* pState = RenderStateManager::s_pInstance;
  if (!pState) return nullptr;
  if (!pState->m_pTerrainSurfaceRenderSystem)
    pState->m_pTerrainSurfaceRenderSystem = createTerrainSurfaceRenderSystem();
  return pState->m_pTerrainSurfaceRenderSystem;
}

// Split distances of levels 1 to 8.
constexpr int64_t kSplitDistance[8] = {160, 320, 640, 1280, 2560, 5120, 10240, 20480};

// Highest tile count seen by any surface in the process, hence atomic.
std::atomic<size_t> g_largestTileMap{0};

// Rounds towards minus infinity, unlike plain division: floorDiv(-1, 64) is 0 - 1 = -1, and
// floorDiv(-64, 64) stays -1 as nothing is left over.
int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

namespace terrain {

Terrain3Tile::~Terrain3Tile() {
  if (m_iRenderSlot >= 0) {
    if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem())
      pSystem->giveBackRenderSlot(m_iRenderSlot);
    m_iRenderSlot = -1;
  }
}

void Terrain3Tile::init(uint32_t uIndex, const std::string& sName) {
  if (m_uTileIdx != 0xFFFFFFFF) RW_ASSERT_TEXT("m_uTileIdx == 0xffffffffui32");
  m_uTileIdx = uIndex;
  m_sName = sName;
  // The slot has to be known before the base vertex below is derived from it, and build writes
  // that base into every index.
  if (m_iRenderSlot == -1) {
    if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem())
      m_iRenderSlot = pSystem->takeRenderSlot();
  }
  m_uBaseVertex = baseVertexOf(m_iRenderSlot);
}

void Terrain3Tile::build(ITerrainGenerator& generator, int32_t iX0, int32_t iY0, int iLevel) {
  m_iLevel = iLevel;
  const uint32_t uLod = uint32_t(std::max(iLevel, 0));
  const int32_t s = vertexSpacing(iLevel), m = s / 2;
  m_bBoundsValid = false;
  auto grow = [this](const Vec3& p) {
    // The first point sets both corners, so the box does not take in the origin by accident.
    if (!m_bBoundsValid) {
      m_vBoundsMin = m_vBoundsMax = p;
      m_bBoundsValid = true;
      return;
    }
    m_vBoundsMin = glm::min(m_vBoundsMin, p);
    m_vBoundsMax = glm::max(m_vBoundsMax, p);
  };
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      const int32_t x = iX0 + j * s, y = iY0 + i * s;
      SurfaceTileVertex& v = m_vertices[size_t(i * kSide + j)];
      v.fHeight = generator.getHeightAt(x, y, uLod);
      v.fCoarseHeight = generator.getCoarseHeightAt(x, y, uLod);
      const Vec3 n = generator.getGridNormal(x, y, uLod);
      const Vec3 c = generator.getCoarseNormalAt(x, y, uLod);
      // Only x and y are kept, scaled to 16 bits and truncated: 0.5 becomes 16383.
      v.iNormalX = int16_t(n.x * 32767.0f);
      v.iNormalY = int16_t(n.y * 32767.0f);
      v.iCoarseNormalX = int16_t(c.x * 32767.0f);
      v.iCoarseNormalY = int16_t(c.y * 32767.0f);
      // The low 24 bits hold the colour and bits 24 to 27 mark the sides at high x, high y, low x
      // and low y, in the order of the stitch flags in updateNode. The first vertex lies on two
      // sides and gets bits 26 and 27.
      uint32_t uWord = generator.getColorAt(x, y, uLod) & 0x00FFFFFFu;
      if (j == kSide - 1) uWord |= 1u << 24;
      if (i == kSide - 1) uWord |= 1u << 25;
      if (j == 0) uWord |= 1u << 26;
      if (i == 0) uWord |= 1u << 27;
      v.uColorAndEdges = uWord;
      grow(Vec3(float(x), float(y), v.fHeight));
      // Both heights go into the bounds, so the box holds the vertex at either one.
      grow(Vec3(float(x), float(y), v.fCoarseHeight));
    }
  // Triangle strips: each quad is cut along its flatter diagonal; runs of quads cut the same way
  // share one strip.
  m_vecIndices.clear();
  auto restart = [this] {
    if (!m_vecIndices.empty() && m_vecIndices.back() != kRestart) m_vecIndices.push_back(kRestart);
  };
  for (int r = 0; r < kSide - 1; ++r) {
    for (int k = 0; k < kSide - 1; ++k) {
      const int p00 = kSide * r + k, p10 = p00 + 1, p01 = p00 + kSide, p11 = p00 + kSide + 1;
      auto h = [this](int p) { return m_vertices[size_t(p)].fHeight; };
      // Indices are 16 bits wide, so the base plus the tile's last vertex must fit and stay clear
      // of kRestart.
      auto idx = [this](int p) { return uint16_t(m_uBaseVertex + p); };
      // A smaller height difference between p00 and p11 cuts the quad along that diagonal, as a
      // strip of its own; ties go to the other diagonal. Listing p10 first gives these triangles
      // the same winding as the others.
      if (std::fabs(h(p00) - h(p11)) < std::fabs(h(p10) - h(p01))) {
        restart();
        for (int p : {p10, p00, p11, p01})
          m_vecIndices.push_back(idx(p));
        m_vecIndices.push_back(kRestart);
      } else if (m_vecIndices.empty() || m_vecIndices.back() == kRestart) {
        for (int p : {p00, p01, p10, p11})
          m_vecIndices.push_back(idx(p));
      } else {
        // The strip already ends with the previous quad's p10 and p11, which are this quad's p00
        // and p01, so two more indices complete it.
        m_vecIndices.push_back(idx(p10));
        m_vecIndices.push_back(idx(p11));
      }
    }
    // Ends the strip with the row; otherwise the next row's first quad would be joined to this
    // row's last one.
    restart();
  }
  m_vecMaterialWords0.resize(size_t(kMaterialSide * kMaterialSide));
  m_vecMaterialWords1.resize(size_t(kMaterialSide * kMaterialSide));
  for (int r = 0; r < kMaterialSide; ++r)
    for (int c = 0; c < kMaterialSide; ++c)
      generator.getMaterialAt(iX0 + c * m, iY0 + r * m, uLod,
                              m_vecMaterialWords0[size_t(r * kMaterialSide + c)],
                              m_vecMaterialWords1[size_t(r * kMaterialSide + c)]);
}

void Terrain3Surface::loadGroundMaterials(const std::string& sGroundMaterialSetPath) {
  // An empty path or a failed load falls back to the standard set.
  if (sGroundMaterialSetPath.empty() || !m_groundMaterials.loadFromJson(sGroundMaterialSetPath)) {
    m_groundMaterials.loadFromJson(kStandardMaterialSet);
  }
  // Without a render state there is nothing to hand the textures to: the tiles get no slots.
  if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem()) {
    // The system receives the addresses of this surface's own maps, not copies.
    pSystem->m_pDiffuse = &m_groundMaterials.m_diffuse;
    pSystem->m_pAsgMap = &m_groundMaterials.m_asgMap;
    pSystem->m_pNormalMap = &m_groundMaterials.m_normalMap;
    pSystem->setGroundTextures(m_groundMaterials.m_pDiffuseArray, m_groundMaterials.m_pAsgArray,
                               m_groundMaterials.m_pNormalArray);
  }
}

void Terrain3Surface::setGroundMaterials(const std::string& sGroundMaterialSetPath) {
  const std::string& sWanted =
      sGroundMaterialSetPath.empty() ? std::string(kStandardMaterialSet) : sGroundMaterialSetPath;
  // Returning early for the set already in use spares a rebuild of every tile.
  if (sWanted == m_groundMaterials.m_sPath) return;
  loadGroundMaterials(sGroundMaterialSetPath);
  // Every tile is built again with the new set's materials.
  addDirtyBox({Vec3(0.0f), Vec3(0.0f), 1});
}

void Terrain3Surface::initialize(const std::string& sGroundMaterialSetPath) {
  loadGroundMaterials(sGroundMaterialSetPath);
  m_freeTiles.resize(kTileCount);
  for (uint32_t i = 0; i < kTileCount; ++i) {
    m_tiles[i].init(i, "TerrainSurfaceTile_" + std::to_string(i));
    // Filled backwards because takeTile pops from the end: tile 0 goes out first, then tile 1.
    m_freeTiles[kTileCount - 1 - i] = i;
  }
}

Terrain3Tile* Terrain3Surface::takeTile() {
  if (m_freeTiles.empty()) {
    RW_ASSERT_TEXT("p->m_pTile");
    return nullptr;
  }
  const uint32_t uIndex = m_freeTiles.back();
  m_freeTiles.pop_back();
  return &m_tiles[uIndex];
}

void Terrain3Surface::giveBackTile(Terrain3Tile* pTile) {
  // There is no check for a tile given back twice, which would put it in the free list two times;
  // update avoids that by erasing the map entry right after.
  if (pTile) m_freeTiles.push_back(pTile->m_uTileIdx);
}

} // namespace terrain

namespace terrain {

Terrain3Surface::Terrain3Surface() = default;
Terrain3Surface::~Terrain3Surface() = default;

size_t Terrain3Surface::getLargestTileMapSize() { return g_largestTileMap.load(); }

// Depends on its arguments alone, so updateNode can ask about a neighbour without finding its
// node, even one in another region.
bool Terrain3Surface::splits(int32_t iX, int32_t iY, int iLevel, int32_t iMode, int32_t iCentreX,
                             int32_t iCentreY, int32_t iFixedFinest) {
  const int64_t s = nodeSize(iLevel) / 2;
  const int64_t dx = int64_t(iX) + s - iCentreX, dy = int64_t(iY) + s - iCentreY;
  // Computed in 64 bits, since the square of a distance above 46340 no longer fits in 32.
  const int64_t d2 = dx * dx + dy * dy;
  if (iMode == 0)
    return iLevel >= 1 && iLevel <= 8 && d2 < kSplitDistance[iLevel - 1] * kSplitDistance[iLevel - 1];
  // Mode 1 splits down to the fixed finest level wherever the node's centre is closer than 1600 to
  // the given centre.
  if (iMode == 1) return iLevel <= kTopLevel && iLevel > iFixedFinest && d2 < 2560000;
  return false;
}

std::vector<Terrain3Surface::RegionKey> Terrain3Surface::neededRegions(int32_t iMode, int32_t iCentreX,
                                                                       int32_t iCentreY) {
  std::vector<RegionKey> vec;
  // Mode 1 takes a fixed block of 16 regions and ignores the centre.
  if (iMode == 1) {
    for (int32_t y : {-1472, -736, 0, 736})
      for (int32_t x : {-1472, -736, 0, 736})
        vec.push_back({x, y});
    return vec;
  }
  if (iMode != 0) return vec;
  // 4 applies without any settings object; with one, a missing or invalid value gives 2.
  int32_t u = 4;
  if (g_rigworkGameSettings) {
    u = 2;
    int32_t iSetting = 0;
    if (g_rigworkGameSettings->getInt("DrawDistance", iSetting) && iSetting >= 1 && iSetting <= 4)
      u = iSetting;
  }
  // Settings 1 and 2 both give 3 by 3 regions, 4 gives 7 by 7. The sides are odd so that the
  // centre's region is in the middle.
  static constexpr int32_t kSide[4] = {3, 3, 5, 7};
  const int32_t n = kSide[u - 1], h = n / 2;
  const int32_t rx0 = floorDiv(iCentreX, kRegionSize), ry0 = floorDiv(iCentreY, kRegionSize);
  for (int32_t ry = ry0 - h; ry <= ry0 + h; ++ry)
    for (int32_t rx = rx0 - h; rx <= rx0 + h; ++rx)
      vec.push_back({kRegionSize * rx, kRegionSize * ry});
  return vec;
}

void Terrain3Surface::buildRegion(Region& region, const RegionKey& key) {
  uint32_t uIndex = 0;
  // Depth first: a node's four children follow it with their own subtrees.
  auto build = [&](auto& self, int32_t x, int32_t y, int iLevel) -> Node* {
    // Children are stored as addresses inside region.nodes, so a region must not be moved once
    // built; the map holds it through a unique_ptr.
    Node& node = region.nodes[uIndex++];
    node = Node{};
    node.key.x = x;
    node.key.y = y;
    node.key.level = iLevel;
    if (iLevel >= 1) {
      const int32_t s = nodeSize(iLevel) / 2;
      node.children[0] = self(self, x, y, iLevel - 1);
      node.children[1] = self(self, x + s, y, iLevel - 1);
      node.children[2] = self(self, x, y + s, iLevel - 1);
      node.children[3] = self(self, x + s, y + s, iLevel - 1);
    }
    return &node;
  };
  build(build, key.x, key.y, kTopLevel);
  if (uIndex != Region::UNodesPerRegion) RW_ASSERT_TEXT("uIndex == Region::UNodesPerRegion");
}

// Leaves the node itself alone and only notes keys; the tiles go back to the pool later in update.
void Terrain3Surface::releaseDescendants(Node& node, KeyList& release) {
  for (Node* pChild : node.children) {
    if (!pChild) continue;
    if (pChild->bHasTile) {
      release.push_back(pChild->key);
      pChild->bHasTile = false;
    }
    releaseDescendants(*pChild, release);
  }
}

void Terrain3Surface::markDirty(Node& node, const SurfaceDirtyBox& box) {
  if (box.iKind == 0) return;
  const float x = float(node.key.x), y = float(node.key.y), fSize = float(nodeSize(node.key.level));
  // Kind 1 skips this test and so reaches the whole region whatever corners it carries, while
  // other kinds also count boxes that merely touch the node's edge.
  if (box.iKind != 1 &&
      !(x + fSize >= box.min.x && x <= box.max.x && y + fSize >= box.min.y && y <= box.max.y))
    return;
  // The walk ends at the first node with a tile. Places without one need no mark, as a tile made
  // later reads the generator afresh.
  if (node.bHasTile) {
    node.bDirty = true;
    return;
  }
  if (node.key.level >= 1)
    for (Node* pChild : node.children)
      if (pChild) markDirty(*pChild, box);
}

void Terrain3Surface::updateNode(Node& node, int32_t iCentreX, int32_t iCentreY, Lists& lists) {
  const int iLevel = node.key.level;
  // A splitting node leaves the drawing to its children, so its own tile is released.
  if (splits(node.key.x, node.key.y, iLevel, m_iMode, iCentreX, iCentreY, m_iFixedFinest)) {
    for (Node* pChild : node.children)
      if (pChild) updateNode(*pChild, iCentreX, iCentreY, lists);
    if (node.bHasTile) {
      lists.release.push_back(node.key);
      node.bHasTile = false;
    }
    return;
  }
  if (iLevel < kTopLevel) {
    const int32_t f = nodeSize(iLevel + 1);
    // gx and gy are the parent's origin. A side facing a sibling gets 0, because the sibling
    // exists at this level too; an outer side gets 1 when the parent-sized neighbour there does
    // not split and is therefore coarser.
    const int32_t gx = floorDiv(node.key.x, f) * f, gy = floorDiv(node.key.y, f) * f;
    auto coarse = [&](int32_t x, int32_t y) {
      return uint8_t(!splits(x, y, iLevel + 1, m_iMode, iCentreX, iCentreY, m_iFixedFinest));
    };
    std::array<uint8_t, 4> flags{};
    flags[0] = node.key.x > gx ? coarse(gx + f, gy) : 0;
    flags[1] = node.key.y > gy ? coarse(gx, gy + f) : 0;
    flags[2] = node.key.x == gx ? coarse(gx - f, gy) : 0;
    flags[3] = node.key.y == gy ? coarse(gx, gy - f) : 0;
    // Done before the create below, so a new tile's key already carries its flags.
    if (flags != node.key.stitch) {
      node.key.stitch = flags;
      lists.restitch.push_back(node.key);
    }
  }
  if (!node.bHasTile) {
    node.bHasTile = true;
    lists.create.push_back(node.key);
  } else if (node.bDirty) {
    // Release and create of the same key in one pass replace the tile; update keeps them apart by
    // handling all releases first.
    lists.release.push_back(node.key);
    lists.create.push_back(node.key);
    node.bDirty = false;
  }
  releaseDescendants(node, lists.release);
}

void Terrain3Surface::update(ITerrainGenerator& generator, int32_t iCentreX, int32_t iCentreY,
                             bool bImmediate) {
  // Read once, so that every split decision of this pass uses the same finest level.
  m_iFixedFinest = m_iFixedFinestWanted.load();
  Lists lists;
  lists.release.reserve(kTileCount);
  lists.create.reserve(kTileCount);
  lists.restitch.reserve(kTileCount);

  std::vector<RegionKey> vecLeft;
  vecLeft.reserve(m_regionRootMap.size());
  for (auto& [key, pRegion] : m_regionRootMap) {
    vecLeft.push_back(key);
    // Each region keeps its own copy of the boxes, since the loop below can stop before visiting
    // it and the change must wait for a later update.
    pRegion->dirtyBoxes.insert(pRegion->dirtyBoxes.end(), m_vecDirtyBoxes.begin(), m_vecDirtyBoxes.end());
  }
  m_vecDirtyBoxes.clear();

  std::vector<RegionKey> vecNeeded = neededRegions(m_iMode, iCentreX, iCentreY);
  for (const RegionKey& key : vecNeeded)
    vecLeft.erase(std::remove(vecLeft.begin(), vecLeft.end(), key), vecLeft.end());
  auto distance = [&](const RegionKey& key) {
    const int64_t dx = int64_t(key.x) + kRegionSize / 2 - iCentreX,
                  dy = int64_t(key.y) + kRegionSize / 2 - iCentreY;
    return dx * dx + dy * dy;
  };
  // Nearest regions come first, because the loop below may stop early; equal distances keep their
  // grid order.
  std::stable_sort(vecNeeded.begin(), vecNeeded.end(),
                   [&](const RegionKey& a, const RegionKey& b) { return distance(a) < distance(b); });

  for (const RegionKey& key : vecNeeded) {
    auto it = m_regionRootMap.find(key);
    if (it != m_regionRootMap.end()) {
      Region& region = *it->second;
      for (const SurfaceDirtyBox& box : region.dirtyBoxes)
        markDirty(region.root(), box);
      region.dirtyBoxes.clear();
    } else {
      // A new region needs no dirty boxes, as all its tiles are built from the current generator.
      auto pRegion = std::make_unique<Region>();
      buildRegion(*pRegion, key);
      it = m_regionRootMap.emplace(key, std::move(pRegion)).first;
    }
    updateNode(it->second->root(), iCentreX, iCentreY, lists);
    // Checked after a whole region, so one update can create more than four tiles. Regions not
    // reached keep their present tiles.
    if (!bImmediate && lists.create.size() >= 4) break;
  }

  for (const RegionKey& key : vecLeft) {
    auto itr = m_regionRootMap.find(key);
    if (itr == m_regionRootMap.end()) {
      RW_ASSERT_TEXT("itr != m_regionRootMap.end()");
      continue;
    }
    // Keys are collected before the region is erased, because its nodes disappear with it.
    Node& root = itr->second->root();
    if (root.bHasTile) {
      lists.release.push_back(root.key);
      root.bHasTile = false;
    }
    releaseDescendants(root, lists.release);
    m_regionRootMap.erase(itr);
  }

  // Releases run before creates: a rebuilt key must have left the map, and the freed tiles can be
  // taken again at once.
  for (const SurfaceNodeKey& key : lists.release) {
    auto it = m_tileMap.find(key);
    // The key can be absent if the pool was empty when the tile was due.
    if (it == m_tileMap.end()) continue;
    giveBackTile(it->second->m_pTile);
    m_vecReleased.push_back(it->second);
    m_tileMap.erase(it);
  }
  for (const SurfaceNodeKey& key : lists.create) {
    auto p = std::make_shared<SurfaceTileHandle>();
    p->m_pTile = takeTile(); // reports "p->m_pTile" when the pool is empty
    if (!p->m_pTile) continue;
    if (m_tileMap.find(key) != m_tileMap.end()) {
      RW_ASSERT_TEXT("m_tileMap.find( node ) == m_tileMap.end()");
      giveBackTile(p->m_pTile);
      continue;
    }
    p->key = key;
    p->m_pTile->build(generator, key.x, key.y, key.level);
    m_tileMap.emplace(key, p);
    m_vecCreated.push_back(std::move(p));
  }
  // Runs after the creates so that new tiles are found as well; changed flags alone do not rebuild
  // a tile.
  for (const SurfaceNodeKey& key : lists.restitch) {
    auto it = m_tileMap.find(key);
    if (it == m_tileMap.end()) continue;
    it->second->key.stitch = key.stitch;
    m_vecRestitched.push_back(it->second);
  }
  size_t uSeen = g_largestTileMap.load();
  // A failed exchange reloads uSeen, so the loop ends once the stored value is at least this map's
  // size.
  while (m_tileMap.size() > uSeen && !g_largestTileMap.compare_exchange_weak(uSeen, m_tileMap.size())) {
  }
}

void Terrain3Surface::publish() {
  TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem();
  // Removals go first because a tile freed by update may already be reused in m_vecCreated with
  // the same slot, and removing it afterwards would take out the new one.
  for (const auto& p : m_vecReleased)
    if (p->m_pTile && p->m_pTile->m_iRenderSlot != -1 && pSystem)
      pSystem->removeTile(p->m_pTile->m_iRenderSlot);
  for (const auto& p : m_vecCreated) {
    Terrain3Tile* pTile = p->m_pTile;
    if (!pTile) continue;
    const int32_t iId = pTile->m_iRenderSlot;
    if (iId != -1 && pSystem) {
      TerrainSurfaceRenderSystem::TileDraw draw;
      draw.boundsMin = pTile->m_vBoundsMin;
      draw.boundsMax = pTile->m_vBoundsMax;
      draw.iLevel = pTile->m_iLevel;
      draw.uBaseVertex = pTile->m_uBaseVertex;
      draw.iOriginX = p->key.x;
      draw.iOriginY = p->key.y;
      draw.vecVertices.resize(sizeof(pTile->m_vertices));
      // The draw gets its own copy of the vertices, heights, indices and material words, so a
      // later build of this pool tile does not alter what was handed over.
      std::memcpy(draw.vecVertices.data(), pTile->m_vertices.data(), sizeof(pTile->m_vertices));
      draw.vecHeights.reserve(pTile->m_vertices.size());
      for (const SurfaceTileVertex& v : pTile->m_vertices)
        draw.vecHeights.push_back(v.fHeight);
      draw.vecIndices = pTile->m_vecIndices;
      draw.vecMaterialWords0 = pTile->m_vecMaterialWords0;
      draw.vecMaterialWords1 = pTile->m_vecMaterialWords1;
      draw.arrStitch = p->key.stitch;
      pSystem->uploadTile(iId, std::move(draw));
    }
    pTile->m_arrStitch = p->key.stitch;
    if (iId >= 0 && iId < int32_t(kTileCount) && pSystem) pSystem->markUsed(iId);
  }
  for (const auto& p : m_vecRestitched) {
    if (!p->m_pTile) continue;
    p->m_pTile->m_arrStitch = p->key.stitch;
    if (pSystem && p->m_pTile->m_iRenderSlot != -1)
      pSystem->setStitch(p->m_pTile->m_iRenderSlot, p->key.stitch);
  }
}

// Drops the handles as well; released ones are held by m_vecReleased after leaving the map, and
// publish still needs them for their slots.
void Terrain3Surface::clearPending() {
  m_vecCreated.clear();
  m_vecReleased.clear();
  m_vecRestitched.clear();
}

} // namespace terrain
