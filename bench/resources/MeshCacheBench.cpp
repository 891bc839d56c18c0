// A mesh of 20,000 triangles through its ".mco" cache against the Assimp import of the same OBJ
// file with the same post-processing (the cache should be many times faster).
#include "Resources/MeshCache.h"
#include "Resources/MeshResource.h"
#include "core/io/DirectoryManager.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Compares reading a mesh from its cache file with importing its source again. The first call of
// scene() writes a generated sphere and registers the two directory keys, and both benchmarks
// share that scene until the process ends. The cache side imports once before its loop, then reads
// with the same path and kFlags; the Assimp side parses the file in each iteration.
constexpr uint64_t kFlags =
    MeshFlags::MESH_POSITION | MeshFlags::MESH_NORMAL | MeshFlags::MESH_UV0 | MeshFlags::MESH_TANGENT;

struct MeshScene {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "rigwork-mesh-bench";
  std::unique_ptr<DirectoryManager> pDirectories;

  MeshScene() {
    std::filesystem::create_directories(root / "Data");
    std::filesystem::create_directories(root / "Cache");
    pDirectories = std::make_unique<DirectoryManager>();
    pDirectories->addKey("$GAME_DATA", (root / "Data").string());
    pDirectories->addKey("$CACHE_DATA", (root / "Cache").string());
    // A UV sphere of 100 x 100 quads.
    std::ofstream obj(root / "Data/sphere.obj");
    const int n = 100;
    // Both loops include n, giving 101 x 101 = 10,201 vertices. Column 100 repeats the positions
    // of column 0 but has u = 1 instead of 0, so the texture does not run backwards across the
    // seam.
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j) {
        const double t = M_PI * i / n, p = 2 * M_PI * j / n;
        obj << "v " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' ' << std::sin(t) * std::sin(p)
            << '\n';
        obj << "vt " << double(j) / n << ' ' << double(i) / n << '\n';
      }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // OBJ indices start at 1 and a row holds n + 1 vertices. The first quad has a = 1 and b =
        // 102, giving triangles 1-102-103 and 1-103-2; the last has b + 1 = 10,201, the final
        // vertex.
        const int a = i * (n + 1) + j + 1, b = a + n + 1;
        obj << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << b + 1 << '/' << b + 1 << '\n';
        obj << "f " << a << '/' << a << ' ' << b + 1 << '/' << b + 1 << ' ' << a + 1 << '/' << a + 1 << '\n';
      }
  }
  ~MeshScene() {
    pDirectories.reset();
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
};

MeshScene& scene() {
  static MeshScene s_scene;
  return s_scene;
}

void BM_MeshCacheRead(benchmark::State& state) {
  scene();
  MeshResource::importMesh(kFlags, "$GAME_DATA/sphere.obj"); // writes the cache
  for (auto _ : state) {
    std::unique_ptr<MCO> pMco = MCO::read("$GAME_DATA/sphere.obj", kFlags);
    benchmark::DoNotOptimize(pMco);
  }
}
BENCHMARK(BM_MeshCacheRead)->Unit(benchmark::kMillisecond);

void BM_AssimpImport(benchmark::State& state) {
  const std::string sFile = (scene().root / "Data/sphere.obj").string();
  for (auto _ : state) {
    // The importer owns the scene it returns, so pScene is valid within this iteration only and
    // freeing it is part of the time.
    Assimp::Importer importer;
    const aiScene* pScene = importer.ReadFile(
        sFile, aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                   aiProcess_ImproveCacheLocality | aiProcess_RemoveRedundantMaterials);
    benchmark::DoNotOptimize(pScene);
  }
}
BENCHMARK(BM_AssimpImport)->Unit(benchmark::kMillisecond);

} // namespace
