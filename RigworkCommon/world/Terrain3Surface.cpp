#include "world/Terrain3Surface.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "terrain/ITerrainGenerator.h"

namespace {

TerrainSurfaceRenderSystem* surfaceRenderSystem() {
  RenderStateManager* pState = RenderStateManager::s_pInstance;
  if (!pState) return nullptr;
  if (!pState->m_pTerrainSurfaceRenderSystem)
    pState->m_pTerrainSurfaceRenderSystem = createTerrainSurfaceRenderSystem();
  return pState->m_pTerrainSurfaceRenderSystem;
}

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
      v.iNormalX = int16_t(n.x * 32767.0f);
      v.iNormalY = int16_t(n.y * 32767.0f);
      v.iCoarseNormalX = int16_t(c.x * 32767.0f);
      v.iCoarseNormalY = int16_t(c.y * 32767.0f);
      uint32_t uWord = generator.getColorAt(x, y, uLod) & 0x00FFFFFFu;
      if (j == kSide - 1) uWord |= 1u << 24;
      if (i == kSide - 1) uWord |= 1u << 25;
      if (j == 0) uWord |= 1u << 26;
      if (i == 0) uWord |= 1u << 27;
      v.uColorAndEdges = uWord;
      grow(Vec3(float(x), float(y), v.fHeight));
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
      auto idx = [this](int p) { return uint16_t(m_uBaseVertex + p); };
      if (std::fabs(h(p00) - h(p11)) < std::fabs(h(p10) - h(p01))) {
        restart();
        for (int p : {p10, p00, p11, p01})
          m_vecIndices.push_back(idx(p));
        m_vecIndices.push_back(kRestart);
      } else if (m_vecIndices.empty() || m_vecIndices.back() == kRestart) {
        for (int p : {p00, p01, p10, p11})
          m_vecIndices.push_back(idx(p));
      } else {
        m_vecIndices.push_back(idx(p10));
        m_vecIndices.push_back(idx(p11));
      }
    }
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

void Terrain3Surface::initialize(const std::string& sGroundMaterialSetPath) {
  if (sGroundMaterialSetPath.empty() || !m_groundMaterials.loadFromJson(sGroundMaterialSetPath)) {
    m_groundMaterials.loadFromJson(kStandardMaterialSet);
  }
  // Without a render state there is nothing to hand the textures to: the tiles get no slots.
  if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem()) {
    pSystem->m_pDiffuse = &m_groundMaterials.m_diffuse;
    pSystem->m_pAsgMap = &m_groundMaterials.m_asgMap;
    pSystem->m_pNormalMap = &m_groundMaterials.m_normalMap;
  }
  m_freeTiles.resize(kTileCount);
  for (uint32_t i = 0; i < kTileCount; ++i) {
    m_tiles[i].init(i, "TerrainSurfaceTile_" + std::to_string(i));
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
  if (pTile) m_freeTiles.push_back(pTile->m_uTileIdx);
}

} // namespace terrain
