// Cell generation against the bare samples it is made of, on the default creative tiles: a cell's
// surface and lists from the alpha generator against sampling the same 33 x 33 heights, and both
// against bilinear sampling of a plain array; and the cells per second the physics terrain's
// loader sustains with all its generators, against what a player driving at 30 m/s needs; the same
// for the creative terrain script; reduced-level voxel roots against their chunks at full detail;
// the drawn surface filled around the origin against building its tiles without the quadtree; a
// zoned world's parts culled by cluster against testing every part's box.
#include "core/io/DirectoryManager.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "renderer/Renderable.h"
#include "script/ScriptPaths.h"
#include "terrain/AlphaTerrainGenerator.h"
#include "terrain/ScriptTerrainGenerator.h"
#include "terrain/VoxelLodMesher.h"
#include "terrain/VoxelMesher.h"
#include "terrain/VoxelTerrainWorld.h"
#include "world/Cell.h"
#include "world/PortalShapeGroup.h"
#include "world/PortalShapeRenderSystem.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/Terrain3Surface.h"

#include <benchmark/benchmark.h>
#include <json/value.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Data {
  Data() {
    directories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(RIGWORK_DATA_DIR) + "/Data");
  }
  std::unique_ptr<DirectoryManager> directories;
};

std::unique_ptr<terrain::AlphaTerrainGenerator> makeGenerator() {
  auto p = std::make_unique<terrain::AlphaTerrainGenerator>();
  p->init(1, 0, 0);
  p->create(7, 0, 0, 0, 0);
  return p;
}

// The 33 x 33 heights of one cell read straight from the generator, as the cell's surface reads them.
template <class Generator> float sampleCellHeights(Generator& generator, int32_t iX0, int32_t iY0) {
  float fSum = 0.0f;
  for (int32_t r = 0; r <= 64; r += 2)
    for (int32_t c = 0; c <= 64; c += 2)
      fSum += generator.getHeightAt(iX0 + c, iY0 + r, 0);
  return fSum;
}

void CellGeneration(benchmark::State& state) {
  Data data;
  auto pGenerator = makeGenerator();
  int32_t i = 0;
  for (auto _ : state) {
    Cell cell(i % 16 - 8, (i / 16) % 16 - 8, 1);
    cell.m_addedFeatures = CellFeature::Surface | CellFeature::Assets | CellFeature::Nodes;
    cell.generateFeatures(*pGenerator);
    benchmark::DoNotOptimize(cell.getSurface());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CellGeneration)->Unit(benchmark::kMicrosecond);

void BareHeightSampling(benchmark::State& state) {
  Data data;
  auto pGenerator = makeGenerator();
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampleCellHeights(*pGenerator, (i % 16 - 8) * 64, ((i / 16) % 16 - 8) * 64));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareHeightSampling)->Unit(benchmark::kMicrosecond);

void PlainArraySampling(benchmark::State& state) {
  std::vector<float> vecHeights(33 * 33);
  for (size_t i = 0; i < vecHeights.size(); ++i)
    vecHeights[i] = float(i % 7);
  for (auto _ : state) {
    float fSum = 0.0f;
    for (int32_t r = 0; r <= 64; r += 2)
      for (int32_t c = 0; c <= 64; c += 2)
        fSum += vecHeights[size_t((r / 2) * 33 + c / 2)];
    benchmark::DoNotOptimize(fSum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainArraySampling)->Unit(benchmark::kMicrosecond);

// A batch of 64 cells through the loader (request, build on the workers, apply, release).
void LoaderCellsPerSecond(benchmark::State& state) {
  Data data;
  NetObjManager host;
  PhysicsBase physics;
  physics.createWorlds(1);
  TerrainInfo info = TerrainInfo::fromGameMode(0);
  std::vector<std::shared_ptr<terrain::ITerrainGenerator>> vecGenerators;
  for (int i = 0; i < int(state.range(0)); ++i)
    vecGenerators.push_back(makeGenerator());
  terrain::SimplePhysicsTerrain loader(info, 1, vecGenerators, &physics, nullptr);
  const uint32_t uFeatures = CellFeature::Surface | CellFeature::Assets | CellFeature::Nodes;
  bool bLoad = true;
  for (auto _ : state) {
    for (int32_t y = -4; y < 4; ++y)
      for (int32_t x = -4; x < 4; ++x)
        loader.requestCellFeatures({x, y}, bLoad ? uFeatures : 0u, 0);
    loader.waitAll();
    loader.processFinished();
    loader.update(1);
    bLoad = !bLoad;
  }
  state.SetItemsProcessed(state.iterations() * 64);
  // Driving at 30 m/s crosses a cell every 64 / 30 s; each crossing brings a new row of the
  // nodes square at draw distance 2 (27 cells) and of the ground square (7 cells).
  state.counters["needed_cells_per_s"] = 27.0 * 30.0 / 64.0;
  loader.m_bShutdown = true; // as the world's clean-up leaves it
  loader.shutdown();
}
BENCHMARK(LoaderCellsPerSecond)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chunk holding rolling ground: the surface crosses every column once.
std::vector<uint8_t> rollingChunk() {
  std::vector<uint8_t> v(terrain::kVoxelChunkBytes);
  for (int x = 0; x < 17; ++x)
    for (int y = 0; y < 17; ++y)
      for (int z = 0; z < 17; ++z) {
        const float fGround = 8.0f + 3.0f * std::sin(float(x) * 0.4f) * std::cos(float(y) * 0.3f);
        v[terrain::voxelIndex(x, y, z)] =
            uint8_t(std::clamp(32.0f + (fGround - float(z)) * 12.0f, 0.0f, 63.0f));
      }
  return v;
}

void VoxelMeshingPerChunk(benchmark::State& state) {
  Data data;
  terrain::TransvoxelTables tables;
  if (!tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json")) {
    state.SkipWithError("no Transvoxel tables");
    return;
  }
  const std::vector<uint8_t> vecChunk = rollingChunk();
  terrain::VoxelMesh mesh;
  for (auto _ : state) {
    terrain::extractCollisionMesh(tables, Vec3f(0.0f), vecChunk.data(), mesh);
    benchmark::DoNotOptimize(mesh.vecIndices.data());
  }
  state.counters["triangles"] = double(mesh.vecIndices.size() / 3);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(VoxelMeshingPerChunk)->Unit(benchmark::kMicrosecond);

// The same 16 x 16 x 16 cells with their eight corners read and the case code formed, no output.
void PlainLoopOverTheVoxels(benchmark::State& state) {
  const std::vector<uint8_t> vecChunk = rollingChunk();
  for (auto _ : state) {
    uint32_t uSum = 0;
    for (int z = 0; z < 16; ++z)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          uint32_t uCase = 0;
          for (int c = 0; c < 8; ++c)
            uCase |=
                uint32_t((vecChunk[terrain::voxelIndex(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1))] &
                          0x3F) >= 32)
                << c;
          uSum += uCase;
        }
    benchmark::DoNotOptimize(uSum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainLoopOverTheVoxels)->Unit(benchmark::kMicrosecond);

// One dig of the given radius through the middle of a 4 x 4 x 4 block of solid chunks.
void Digging(benchmark::State& state) {
  terrain::VoxelTerrainWorldDesc desc;
  desc.vMax = Vec3f(256.0f);
  terrain::VoxelTerrainWorld world(desc);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      for (int z = 0; z < 4; ++z) {
        auto p = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
        std::memset(p.get(), 63, terrain::kVoxelChunkBytes);
        world.addChunk(true, false, terrain::Vec3i(x, y, z), std::move(p));
      }
  world.update();
  const float fRadius = float(state.range(0));
  for (auto _ : state) {
    world.queueSphereModification(Vec3f(32.0f, 32.0f, 32.0f), fRadius, 0.01f);
    world.update();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Digging)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

// A cell of the creative terrain script's ground: its surface through the script generator, each
// cell new to the height cache, against the bare script height samples of the same 33 x 33 points.
std::unique_ptr<terrain::ScriptTerrainGenerator> makeScriptGenerator() {
  ScriptPaths::setDefaultContentUuid(Uuid::fromString("7e57c0de-0000-4000-8000-00000000be0c"));
  auto p = std::make_unique<terrain::ScriptTerrainGenerator>("$GAME_DATA/Scripts/terrain/CreativeTerrain.lua",
                                                             Json::Value());
  p->init(1, 0, 0);
  p->create(7, -16, 15, -16, 15);
  return p;
}

void ScriptCellGeneration(benchmark::State& state) {
  Data data;
  auto pGenerator = makeScriptGenerator();
  int32_t i = 0;
  for (auto _ : state) {
    Cell cell(i % 32 - 16, (i / 32) % 32 - 16, 1);
    cell.m_addedFeatures = CellFeature::Surface | CellFeature::Assets | CellFeature::Nodes;
    pGenerator->beginAccess();
    cell.generateFeatures(*pGenerator);
    pGenerator->endAccess();
    benchmark::DoNotOptimize(cell.getSurface());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScriptCellGeneration)->Unit(benchmark::kMicrosecond);

void ScriptHeightSampling(benchmark::State& state) {
  Data data;
  auto pGenerator = makeScriptGenerator();
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampleCellHeights(*pGenerator, (i % 32 - 16) * 64, ((i / 32) % 32 - 16) * 64));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScriptHeightSampling)->Unit(benchmark::kMicrosecond);

// Reduced-level roots of rolling ground: 2 x 2 x 2 and 4 x 4 x 4 chunks with their six faces of
// transition cells, against meshing the same chunks at full resolution one by one.
template <int D> void fillRoot(terrain::VoxelTerrainWorld& world) {
  for (int x = 0; x < D; ++x)
    for (int y = 0; y < D; ++y)
      for (int z = 0; z < D; ++z) {
        auto p = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
        for (int a = 0; a < 17; ++a)
          for (int b = 0; b < 17; ++b)
            for (int c = 0; c < 17; ++c) {
              const float fX = float(x * 16 + a), fY = float(y * 16 + b), fZ = float(z * 16 + c);
              const float fGround = 8.0f * float(D) + 3.0f * std::sin(fX * 0.2f) * std::cos(fY * 0.15f);
              p[terrain::voxelIndex(a, b, c)] =
                  uint8_t(std::clamp(32.0f + (fGround - fZ) * 12.0f, 0.0f, 63.0f));
            }
        world.addChunk(false, false, terrain::Vec3i(x, y, z), std::move(p));
      }
}

template <int D> void LodRootMeshing(benchmark::State& state) {
  Data data;
  terrain::TransvoxelTables tables;
  if (!tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json")) {
    state.SkipWithError("no Transvoxel tables");
    return;
  }
  terrain::VoxelTerrainWorldDesc desc;
  desc.vMin = Vec3f(-128.0f);
  desc.vMax = Vec3f(128.0f);
  terrain::VoxelTerrainWorld world(desc);
  fillRoot<D>(world);
  terrain::VoxelRootMesh mesh;
  for (auto _ : state) {
    terrain::meshRoot<D>(tables, world, terrain::Vec3i(0), mesh);
    benchmark::DoNotOptimize(mesh.mesh.vecIndices.data());
  }
  state.counters["triangles"] = double(mesh.mesh.vecIndices.size() / 3);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LodRootMeshing<2>)->Unit(benchmark::kMicrosecond);
BENCHMARK(LodRootMeshing<4>)->Unit(benchmark::kMicrosecond);

template <int D> void LeafMeshingOfARoot(benchmark::State& state) {
  Data data;
  terrain::TransvoxelTables tables;
  if (!tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json")) {
    state.SkipWithError("no Transvoxel tables");
    return;
  }
  terrain::VoxelTerrainWorldDesc desc;
  desc.vMin = Vec3f(-128.0f);
  desc.vMax = Vec3f(128.0f);
  terrain::VoxelTerrainWorld world(desc);
  fillRoot<D>(world);
  terrain::VoxelMeshData<terrain::VoxelVertex> mesh;
  size_t uTriangles = 0;
  for (auto _ : state) {
    uTriangles = 0;
    for (int x = 0; x < D; ++x)
      for (int y = 0; y < D; ++y)
        for (int z = 0; z < D; ++z) {
          mesh.vecVertices.clear();
          mesh.vecIndices.clear();
          const uint32_t uChunk = world.findChunk(terrain::Vec3i(x, y, z));
          terrain::meshRegularCells<1>(tables, mesh, Vec3f(0.0f), terrain::chunkNeighbourhood(world, uChunk),
                                       world.getDefaultDensity());
          uTriangles += mesh.vecIndices.size() / 3;
        }
    benchmark::DoNotOptimize(uTriangles);
  }
  state.counters["triangles"] = double(uTriangles);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafMeshingOfARoot<2>)->Unit(benchmark::kMicrosecond);
BENCHMARK(LeafMeshingOfARoot<4>)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The drawn terrain around the origin, filled at once (no settings: the widest view, 7 x 7
// regions), against building the same tiles one after another without the quadtree.
void DrawnSurfaceFill(benchmark::State& state) {
  Data data;
  auto pGenerator = makeGenerator();
  size_t uTiles = 0;
  for (auto _ : state) {
    terrain::Terrain3Surface surface;
    surface.initialize("");
    surface.update(*pGenerator, -1, -1, true);
    uTiles = surface.getTileMap().size();
    benchmark::DoNotOptimize(uTiles);
  }
  state.counters["tiles"] = double(uTiles);
}
BENCHMARK(DrawnSurfaceFill)->Unit(benchmark::kMillisecond);

void BareTileBuilds(benchmark::State& state) {
  Data data;
  auto pGenerator = makeGenerator();
  terrain::Terrain3Surface surface;
  surface.initialize("");
  surface.update(*pGenerator, -1, -1, true);
  std::vector<terrain::SurfaceNodeKey> vecKeys;
  for (const auto& [key, pHandle] : surface.getTileMap())
    vecKeys.push_back(key);
  terrain::Terrain3Tile& tile = surface.m_tiles[0];
  for (auto _ : state) {
    for (const terrain::SurfaceNodeKey& key : vecKeys)
      tile.build(*pGenerator, key.x, key.y, key.level);
    benchmark::DoNotOptimize(tile.m_vertices.data());
  }
  state.counters["tiles"] = double(vecKeys.size());
}
BENCHMARK(BareTileBuilds)->Unit(benchmark::kMillisecond);

// A 100 m zone holding 20000 parts on a grid, and a view that sees the last 10 m slab along x
// (about a tenth of them).
struct PartField {
  PartField() {
    tree.vecZones.resize(2);
    tree.vecZones[1].min = Vec3i(0, 0, 0);
    tree.vecZones[1].max = Vec3i(400, 400, 400);
    group.m_fnRenderable = [](const rend::PartDesc&, bool) { return std::make_shared<Renderable>(); };
    group.setZones(&tree);
    const uint32_t uBody = group.addBody(0);
    for (int32_t i = 0; i < 20000; ++i) {
      rend::PartDesc description;
      description.position = Vec3(0.5f + float(i % 40) * 2.5f, 0.5f + float((i / 40) % 25) * 4.0f,
                                  0.5f + float(i / 1000) * 5.0f);
      group.addShape(description, uBody);
    }
    zoned::SkinningBuffer skinning;
    std::vector<rend::CellRebuildRecord> vecJobs;
    system.prepareFrame(skinning, vecJobs);
    frustum = zoned::FrustumPlanes{};
    frustum[0] = Vec4(1.0f, 0.0f, 0.0f, -90.0f);
  }
  ZoneTree tree;
  PortalShapeGroup group;
  PortalShapeRenderSystem system{group};
  zoned::FrustumPlanes frustum;
};

void PartCullingByCluster(benchmark::State& state) {
  PartField field;
  size_t uVisible = 0;
  for (auto _ : state) {
    zoned::ViewResult result;
    result.vecVisibleZones.assign(2, {});
    result.vecVisibleZones[1] = {field.frustum};
    field.system.cull(result);
    uVisible = result.vecVisibleParts.size();
    benchmark::DoNotOptimize(result.vecVisibleParts.data());
  }
  state.counters["visible"] = double(uVisible);
}
BENCHMARK(PartCullingByCluster)->Unit(benchmark::kMicrosecond);

void PartCullingOneByOne(benchmark::State& state) {
  PartField field;
  const zoned::ShapeInstanceCollection& parts = field.group.m_vecPartCollections[1];
  size_t uVisible = 0;
  for (auto _ : state) {
    std::vector<uint32_t> vecVisible;
    vecVisible.reserve(parts.size());
    for (uint32_t i = 0; i < parts.size(); ++i) {
      const Aabb& box = parts.at(i).bounds;
      bool bInside = true;
      for (const Vec4& plane : field.frustum) {
        const Vec3 far(plane.x >= 0.0f ? box.m_max.x : box.m_min.x,
                       plane.y >= 0.0f ? box.m_max.y : box.m_min.y,
                       plane.z >= 0.0f ? box.m_max.z : box.m_min.z);
        if (plane.x * far.x + plane.y * far.y + plane.z * far.z + plane.w < 0.0f) {
          bInside = false;
          break;
        }
      }
      if (bInside) vecVisible.push_back(1u << 18 | i);
    }
    uVisible = vecVisible.size();
    benchmark::DoNotOptimize(vecVisible.data());
  }
  state.counters["visible"] = double(uVisible);
}
BENCHMARK(PartCullingOneByOne)->Unit(benchmark::kMicrosecond);

} // namespace
