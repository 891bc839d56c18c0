/*
 * Reads the Transvoxel lookup tables from a JSON file, checks them, and builds a chunk's collision
 * triangles from them. The tables are loaded once into a shared static and handed out as a const
 * pointer, null while the data root is unknown or after a failed read. Extraction takes them by
 * reference, so a caller has to obtain a non-null pointer first. It indexes the tables with few
 * checks of its own, relying on the sizes and ranges enforced at load.
 */
#include "terrain/VoxelMesher.h"

#include <json/reader.h>
#include <json/value.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "terrain/VoxelMeshScratch.h"
#include "terrain/VoxelTerrainWorld.h"

namespace terrain {

namespace {

// Accepts only an array of exactly uWidth unsigned integers up to uMax, so with a uMax that fits T
// the narrowing cast loses nothing. On a bad element it returns false with the values before it
// already in out.
template <typename T>
bool readRow(const Json::Value& row, size_t uWidth, uint32_t uMax, std::vector<T>& out) {
  if (!row.isArray() || row.size() != uWidth) return false;
  out.clear();
  for (const Json::Value& v : row) {
    if (!v.isUInt() || v.asUInt() > uMax) return false;
    out.push_back(T(v.asUInt()));
  }
  return true;
}

} // namespace

// bOk carries the first failure through the later steps: each loop and row read tests it first, so
// a missing or short array is not indexed. A failed load can leave the vectors partly filled, so
// only the return value tells whether they are usable.
bool TransvoxelTables::load(const std::string& sPath) {
  std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string sText = buffer.str();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  Json::Value root;
  std::string sErrors;
  if (sText.empty() || !pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) {
    RW_LOG_ERROR("Failed to read the Transvoxel tables '", sPath, "': ", sErrors);
    return false;
  }
  // The limit of 15 makes each class a valid index into the 16 regular classes read next.
  bool bOk = readRow(root["regularCellClass"], 256, 15, vecRegularCellClass);
  const Json::Value& cells = root["regularCellData"];
  bOk = bOk && cells.isArray() && cells.size() == 16;
  vecRegularGeometryCounts.clear();
  vecRegularVertexIndex.assign(16, {});
  for (Json::ArrayIndex i = 0; bOk && i < 16; ++i) {
    const Json::Value& counts = cells[i]["geometryCounts"];
    // The count byte packs vertices in the high four bits and triangles in the low four. The index
    // limit of 11 keeps lookups inside the 12-entry local array of the collision mesher.
    bOk = counts.isUInt() && counts.asUInt() <= 0xFF &&
          readRow(cells[i]["vertexIndex"], 15, 11, vecRegularVertexIndex[i]);
    if (bOk) vecRegularGeometryCounts.push_back(uint8_t(counts.asUInt()));
    // Every triangle must name vertices the class has.
    if (bOk) bOk = (counts.asUInt() & 0x0F) * 3 <= 15;
  }
  const Json::Value& vertices = root["regularVertexData"];
  bOk = bOk && vertices.isArray() && vertices.size() == 256;
  vecRegularVertexData.assign(256, {});
  for (Json::ArrayIndex i = 0; bOk && i < 256; ++i)
    bOk = readRow(vertices[i], 12, 0xFFFF, vecRegularVertexData[i]);
  bOk = bOk && readRow(root["transitionCellClass"], 512, 0xFF, vecTransitionCellClass);
  // Only the low seven bits select one of the 56 classes, so 0x85 passes as class 5, while 0x38
  // (56) is refused.
  for (size_t i = 0; bOk && i < vecTransitionCellClass.size(); ++i)
    bOk = (vecTransitionCellClass[i] & 0x7F) < 56;
  const Json::Value& transitionCells = root["transitionCellData"];
  bOk = bOk && transitionCells.isArray() && transitionCells.size() == 56;
  vecTransitionGeometryCounts.clear();
  vecTransitionVertexIndex.assign(56, {});
  for (Json::ArrayIndex i = 0; bOk && i < 56; ++i) {
    const Json::Value& counts = transitionCells[i]["geometryCounts"];
    bOk = counts.isUInt() && counts.asUInt() <= 0xFF &&
          readRow(transitionCells[i]["vertexIndex"], 36, 11, vecTransitionVertexIndex[i]);
    if (!bOk) break;
    vecTransitionGeometryCounts.push_back(uint8_t(counts.asUInt()));
    // A class has at most 12 vertices and 12 triangles, each naming one of its own vertices.
    const uint32_t uVertices = counts.asUInt() >> 4, uTriangles = counts.asUInt() & 0x0F;
    bOk = uVertices <= 12 && uTriangles * 3 <= 36;
    for (uint32_t k = 0; bOk && k < uTriangles * 3; ++k)
      bOk = vecTransitionVertexIndex[i][k] < uVertices;
  }
  bOk = bOk && readRow(root["transitionCornerData"], 13, 0xFF, vecTransitionCornerData);
  const Json::Value& transitionVertices = root["transitionVertexData"];
  bOk = bOk && transitionVertices.isArray() && transitionVertices.size() == 512;
  vecTransitionVertexData.assign(512, {});
  for (Json::ArrayIndex i = 0; bOk && i < 512; ++i) {
    bOk = readRow(transitionVertices[i], 12, 0xFFFF, vecTransitionVertexData[i]);
    // Edge codes name samples 0 to 12.
    for (size_t k = 0; bOk && k < 12; ++k)
      bOk =
          ((vecTransitionVertexData[i][k] >> 4) & 0x0F) <= 12 && (vecTransitionVertexData[i][k] & 0x0F) <= 12;
  }
  if (!bOk) RW_LOG_ERROR("The Transvoxel tables '", sPath, "' are malformed");
  return bOk;
}

const TransvoxelTables* getTransvoxelTables() {
  // Asked before the game data root is known, the answer is "not yet", not "never": the read is
  // tried again once the root exists, and from then on its outcome is kept.
  static std::mutex s_mutex;
  static std::atomic<bool> s_bSettled{false};
  static TransvoxelTables s_tables;
  static const TransvoxelTables* s_pTables = nullptr;
  if (s_bSettled.load(std::memory_order_acquire)) return s_pTables;
  std::lock_guard lock(s_mutex);
  // Another thread may have finished the load while this one waited for the mutex. The release
  // store comes after the pointer is written, so a thread that sees the flag set also sees the
  // filled tables.
  if (s_bSettled.load(std::memory_order_relaxed)) return s_pTables;
  std::string sRoot;
  if (!DirectoryManager::getDirectoryForKey("$GAME_DATA", sRoot)) return nullptr;
  // A failed load is settled as null too, so a bad file is read and logged once, not on each call.
  s_pTables = s_tables.load("$GAME_DATA/Terrain/Transvoxel/tables.json") ? &s_tables : nullptr;
  s_bSettled.store(true, std::memory_order_release);
  return s_pTables;
}

// Walks 16 x 16 x 16 cells, reading samples 0 to 16 on each axis, so pVoxels must cover that
// range. A false return can leave a partial mesh in out.
bool extractCollisionMesh(const TransvoxelTables& tables, const Vec3f& origin, const uint8_t* pVoxels,
                          VoxelMesh& out) {
  out.vecVertices.clear();
  out.vecIndices.clear();
  auto sample = [&](int x, int y, int z) {
    // Negative inside the solid, as the tables expect; a fill of exactly 32 (0 here) is solid too,
    // as the drawn surface has it, so it is taken as inside below.
    return int(32) - int(voxelDensity(pVoxels[voxelIndex(x, y, z)]));
  };
  // One vertex per crossed edge of the 17 x 17 x 17 samples, whichever cell meets it first: also
  // the edges on the chunk's low faces, which no earlier cell inside the chunk owns.
  auto& arrEdges = voxelMeshScratch().arrCollisionEdges;
  // The scratch outlives the call, and entries left from an earlier mesh would be taken for
  // vertices of this one.
  arrEdges.fill(0xFFFF);
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int arrCorner[8];
        uint32_t uCase = 0;
        for (int c = 0; c < 8; ++c) {
          // Corner bits 0, 1 and 2 are the x, y and z steps: corner 5 is (x+1, y, z+1).
          arrCorner[c] = sample(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1));
          if (arrCorner[c] <= 0) uCase |= 1u << c;
        }
        // With all corners on one side, no surface passes through the cell.
        if (uCase == 0 || uCase == 255) continue;
        const uint8_t uClass = tables.vecRegularCellClass[uCase];
        const uint8_t uCounts = tables.vecRegularGeometryCounts[uClass];
        const uint32_t uVertexCount = uCounts >> 4, uTriangleCount = uCounts & 0x0F;
        uint16_t arrLocal[12] = {};
        for (uint32_t v = 0; v < uVertexCount && v < 12; ++v) {
          const uint16_t uCode = tables.vecRegularVertexData[uCase][v];
          const int iC0 = (uCode >> 4) & 0x0F, iC1 = uCode & 0x0F;
          if (iC0 > 7 || iC1 > 7) return false;
          const Vec3i p0(x + (iC0 & 1), y + ((iC0 >> 1) & 1), z + ((iC0 >> 2) & 1));
          const Vec3i p1(x + (iC1 & 1), y + ((iC1 >> 1) & 1), z + ((iC1 >> 2) & 1));
          // Taking the lower end gives neighbouring cells the same key. Corners 1 and 3 of cell
          // (0,0,0) and corners 0 and 2 of cell (1,0,0) both yield (1,0,0) on axis 1, entry 868.
          const Vec3i low = glm::min(p0, p1);
          const int iAxis = p0.x != p1.x ? 0 : (p0.y != p1.y ? 1 : 2);
          uint16_t& uEntry = arrEdges[VoxelMeshScratch::collisionEdgeEntry(low.x, low.y, low.z, iAxis)];
          if (uEntry == 0xFFFF) {
            // The highest index handed out is 65534, which keeps 0xFFFF free to mean "no vertex
            // yet".
            if (out.vecVertices.size() >= 0xFFFF) return false;
            const float fD0 = float(arrCorner[iC0]), fD1 = float(arrCorner[iC1]);
            // Densities 40 and 16 become -8 and 16, giving -8 / -24, a third of the way from p0.
            // The divisor is nonzero when the ends lie on opposite sides, as one is then at most 0
            // and the other above it.
            const float fT = fD0 / (fD0 - fD1);
            out.vecVertices.push_back(Vec3f(p0) + fT * Vec3f(p1 - p0) + origin);
            uEntry = uint16_t(out.vecVertices.size() - 1);
          }
          arrLocal[v] = uEntry;
        }
        // Indices here count within the class, and arrLocal turns them into mesh indices. The load
        // check of at most 15 indices per class bounds this read.
        const std::vector<uint8_t>& vecIndex = tables.vecRegularVertexIndex[uClass];
        for (uint32_t t = 0; t < uTriangleCount; ++t)
          for (int k = 0; k < 3; ++k)
            out.vecIndices.push_back(arrLocal[vecIndex[size_t(t * 3 + uint32_t(k))]]);
      }
  return true;
}

} // namespace terrain
