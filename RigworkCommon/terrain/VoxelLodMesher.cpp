/*
 * Turns voxel chunks into triangles with the Transvoxel method: regular cells fill a chunk at a
 * step of 1, 2 or 4 voxels, and transition cells close the seam where a neighbouring root is
 * meshed twice as fine. meshRoot collects the chunks below one octree root, meshes them into one
 * shared vertex and index buffer and then appends the six faces as separate index ranges. Samples
 * are read through a table of 27 chunk pointers, so cells and normals can reach into the next
 * chunk. Vertices are shared through per-thread caches that are cleared for each chunk or face.
 */
#include "terrain/VoxelLodMesher.h"

#include "core/Assert.h"
#include "terrain/VoxelMeshScratch.h"
#include "terrain/VoxelTerrainOctree.h"

#include <algorithm>
#include <cmath>

namespace terrain {

// One scratch per thread, so meshing jobs do not share caches. Its contents outlive a call, so
// each mesher must clear the part it uses before reading it.
VoxelMeshScratch& voxelMeshScratch() {
  static thread_local VoxelMeshScratch s_scratch;
  return s_scratch;
}

namespace {

// Marks an empty cache slot; the vertex cap must keep real indices below it.
constexpr uint16_t kNoVertex = 0xFFFF;
constexpr int kOffsetOfDigit[3] = {0, 1, -1};

// The neighbour digit on one axis: 0 for the chunk itself, 1 for the higher chunk, 2 for the lower
// one. A chunk stores 17 samples a side, so position 16 still belongs to the chunk itself.
int digitOf(int iCoordinate) { return iCoordinate < 0 ? 2 : (iCoordinate >= kVoxelChunkEdge ? 1 : 0); }

// The sample byte at a chunk-relative position; false where the neighbour is absent.
bool readSample(const VoxelNeighbourhood& hood, int iX, int iY, int iZ, uint8_t& uOut) {
  // Position (-1, 5, 17) has the digits 2, 0, 1 and so reads neighbour 18 + 0 + 1 = 19, at its
  // local sample (15, 5, 1).
  const int dX = digitOf(iX), dY = digitOf(iY), dZ = digitOf(iZ);
  const uint8_t* p = hood[size_t(9 * dX + 3 * dY + dZ)];
  if (!p) return false;
  iX -= TerrainVoxelChunkDim * kOffsetOfDigit[dX];
  iY -= TerrainVoxelChunkDim * kOffsetOfDigit[dY];
  iZ -= TerrainVoxelChunkDim * kOffsetOfDigit[dZ];
  // A position more than one chunk away is still outside after the shift and counts as absent.
  if (iX < 0 || iX >= kVoxelChunkEdge || iY < 0 || iY >= kVoxelChunkEdge || iZ < 0 || iZ >= kVoxelChunkEdge)
    return false;
  uOut = p[voxelIndex(iX, iY, iZ)];
  return true;
}

int density(const VoxelNeighbourhood& hood, const Vec3i& p, int8_t iDefault) {
  return readDensity(hood, p.x, p.y, p.z, iDefault);
}

constexpr std::array<Vec3i, 6> kGradientOffsets = {Vec3i(-1, 0, 0), Vec3i(1, 0, 0),  Vec3i(0, -1, 0),
                                                   Vec3i(0, 1, 0),  Vec3i(0, 0, -1), Vec3i(0, 0, 1)};

// The unit normal at a grid point from central differences, pointing to where density falls.
// Differences of (0, 0, -8) give the length sqrt(64 * 0.25) = 4 and the normal (0, 0, 1).
Vec3f endpointNormal(const VoxelNeighbourhood& hood, const Vec3i& p, int8_t iDefault) {
  const Vec3f g(
      float(density(hood, p + Vec3i(1, 0, 0), iDefault) - density(hood, p - Vec3i(1, 0, 0), iDefault)),
      float(density(hood, p + Vec3i(0, 1, 0), iDefault) - density(hood, p - Vec3i(0, 1, 0), iDefault)),
      float(density(hood, p + Vec3i(0, 0, 1), iDefault) - density(hood, p - Vec3i(0, 0, 1), iDefault)));
  const float fLength = std::sqrt((g.x * g.x + g.y * g.y + g.z * g.z) * 0.25f);
  // A flat neighbourhood has no direction; the zero vector avoids dividing by zero.
  if (!(fLength > 1.1920929e-7f)) return Vec3f(0.0f);
  return g * (-0.5f / fLength);
}

int16_t packNormal(float f) {
  const float fScaled = std::clamp(f, -1.0f, 1.0f) * 32767.0f;
  return int16_t(std::lround(fScaled));
}

uint8_t packUnit(float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

// Positions are stored in steps of 1/64, cut toward zero: 1.37 becomes 87. The largest root is 64
// units wide, which gives 4096 and fits well inside 16 bits.
int16_t quantise(float f) { return int16_t(std::clamp(std::trunc(f * 64.0f), -32768.0f, 32767.0f)); }

void fillVertex(VoxelVertex& v, const VoxelNeighbourhood& hood, const Vec3i& pA, const Vec3i& pB, float fT,
                const Vec3f& position, int8_t iDefault) {
  v.iPosX = quantise(position.x);
  v.iPosY = quantise(position.y);
  v.iPosZ = quantise(position.z);
  // The two end normals are blended with the same fraction as the position and not normalised
  // again, so the stored normal can be shorter than one.
  const Vec3f nA = endpointNormal(hood, pA, iDefault), nB = endpointNormal(hood, pB, iDefault);
  const Vec3f n = nA + (nB - nA) * fT;
  v.iNormalX = packNormal(n.x);
  v.iNormalY = packNormal(n.y);
  v.iNormalZ = packNormal(n.z);
  float arrChannels[3] = {0.0f, 0.0f, 0.0f};
  float fTotal = 0.0f;
  // The material is gathered from the six neighbours of both edge ends, weighted by their low six
  // bits. Absent neighbours are left out, unlike in the density reads, which fall back on the
  // default.
  for (const Vec3i& p : {pA, pB})
    for (const Vec3i& o : kGradientOffsets) {
      uint8_t uSample = 0;
      if (!readSample(hood, p.x + o.x, p.y + o.y, p.z + o.z, uSample)) continue;
      const float w = float(uSample & 0x3F) * 0.015873017f;
      // The top two bits choose the channel; 0 and 3 both count toward the first.
      const int iMaterial = uSample >> 6;
      arrChannels[iMaterial == 1 ? 1 : (iMaterial == 2 ? 2 : 0)] += w;
      fTotal += w;
    }
  // Dividing by the total makes the three weights add up to about 255; with no material around,
  // all three are 0.
  v.uWeight0 = fTotal > 0.0f ? packUnit(arrChannels[0] / fTotal) : 0;
  v.uWeight1 = fTotal > 0.0f ? packUnit(arrChannels[1] / fTotal) : 0;
  v.uWeight2 = fTotal > 0.0f ? packUnit(arrChannels[2] / fTotal) : 0;
  v.uSpare = 0;
}

// Lets one mesher fill plain and LOD vertices; the discarded branch is not instantiated, so
// VoxelVertex needs no inner vertex member.
template <typename Vertex> VoxelVertex& baseOf(Vertex& v) {
  if constexpr (std::is_same_v<Vertex, VoxelVertex>)
    return v;
  else
    return v.vertex;
}

// Appends under the vertex cap; at the cap the last vertex stands in.
template <typename Vertex> uint16_t appendVertex(VoxelMeshData<Vertex>& mesh, const Vertex& v) {
  if (mesh.vecVertices.size() < kMaxMeshVertices) mesh.vecVertices.push_back(v);
  return uint16_t(mesh.vecVertices.size() - 1);
}

VoxelMeshScratch& scratch() { return voxelMeshScratch(); }

constexpr size_t regularEntry(int iX, int iY, int iZ, int iSlot) {
  return VoxelMeshScratch::regularEntry(iX, iY, iZ, iSlot);
}

// Faces: first in-face axis, second in-face axis, normal axis; faces 1, 3, 5 mirror their samples.
constexpr int kFaceAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
// Unmirrored, the first in-face axis crossed with the second points out of the chunk on faces 1, 3
// and 5 and into it on the others. Mirroring those three gives all six faces the same handedness,
// so one triangle order from the tables serves them all.
constexpr bool kFaceMirror[6] = {false, true, false, true, false, true};
// Reverses each row of three samples: 3 becomes 5 and the middle one stays.
constexpr int kMirror[9] = {2, 1, 0, 5, 4, 3, 8, 7, 6};
// Case bits of samples 0, 1, 2, 5, 8, 7, 6, 3, 4.
constexpr int kCaseSample[9] = {0, 1, 2, 5, 8, 7, 6, 3, 4};

} // namespace

int readDensity(const VoxelNeighbourhood& hood, int iX, int iY, int iZ, int8_t iDefaultDensity) {
  uint8_t uSample = 0;
  if (!readSample(hood, iX, iY, iZ, uSample)) return iDefaultDensity;
  // The low six bits, 0 to 63, become -32 to 31. Only values below 0 count as the negative side; a
  // raw 32 gives 0 and lies exactly on the surface.
  return int(uSample & 0x3F) - 32;
}

// Halves an edge until its ends are one voxel apart, keeping the sign change between them, and
// returns the crossing's fraction from pA to pB. The ends are narrowed in place, so the caller
// must compute position and normal from the new ones. With densities -6, -2, 1 and 5 at 0, 2, 3
// and 4, the ends become 2 and 3 and the fraction -2 / -3 = 0.67, which puts the vertex at 2.67.
template <int ChunkDim>
float refineEdgeCrossing(Vec3i& pA, Vec3i& pB, const VoxelNeighbourhood& hood, int8_t iDefaultDensity) {
  constexpr int kSteps = ChunkDim == 4 ? 2 : 1;
  for (int i = 0; i < kSteps; ++i) {
    const Vec3i mid = pA + (pB - pA) / 2;
    const int dMid = density(hood, mid, iDefaultDensity), dA = density(hood, pA, iDefaultDensity);
    if ((dMid < 0) != (dA < 0))
      pB = mid;
    else
      pA = mid;
  }
  const int dA = density(hood, pA, iDefaultDensity), dB = density(hood, pB, iDefaultDensity);
  // Equal densities mean that the edge given had no sign change; the middle avoids a division by
  // zero.
  if (dA == dB) {
    RW_ASSERT_TEXT("iDensity0 != iDensity1");
    return 0.5f;
  }
  return float(dA) / float(dA - dB);
}

// Records how near a vertex lies to the root's sides. rootLocal runs from 0 to R, and the band
// along each side is one coarse cell wide.
template <int ChunkDim> void computeLodData(const Vec3f& rootLocal, VoxelLodVertex& vertex) {
  constexpr float w = float(ChunkDim), R = 16.0f * float(ChunkDim);
  constexpr uint8_t kLow[3] = {VoxelLodFace::LowX, VoxelLodFace::LowY, VoxelLodFace::LowZ};
  constexpr uint8_t kHigh[3] = {VoxelLodFace::HighX, VoxelLodFace::HighY, VoxelLodFace::HighZ};
  uint8_t uFlags = 0;
  float arrFactor[3] = {0.0f, 0.0f, 0.0f};
  bool bLowZ = false;
  for (int a = 0; a < 3; ++a) {
    const float c = rootLocal[a];
    // In a root of 4 chunks a side, c = 1 gives (4 - 1) / 4 = 0.75, packed as 191. A coordinate
    // exactly at w or R - w sets no flag.
    if (c < w) {
      uFlags |= kLow[a];
      arrFactor[a] = (w - c) / 4.0f;
      if (a == 2) bLowZ = true;
    } else if (c > R - w) {
      uFlags |= kHigh[a];
      arrFactor[a] = ((R - w) - c) / 4.0f;
    }
  }
  vertex.uZero = 0;
  // The low-z factor takes the x byte's place; high-face factors are never positive, so only
  // their flags remain.
  vertex.uDisplaceX = packUnit(bLowZ ? arrFactor[2] : arrFactor[0]);
  vertex.uDisplaceY = packUnit(arrFactor[1]);
  vertex.uFaceFlags = uint8_t(uFlags | (bLowZ ? 0 : packUnit(arrFactor[2])));
}

// Meshes one chunk in cells of ChunkDim voxels. Sample positions stay relative to the chunk,
// because the neighbourhood is read with them; chunkOffset is added only to the stored position.
template <int ChunkDim, typename Vertex>
void meshRegularCells(const TransvoxelTables& tables, VoxelMeshData<Vertex>& mesh, const Vec3f& chunkOffset,
                      const VoxelNeighbourhood& hood, int8_t iDefaultDensity) {
  constexpr int s = ChunkDim;
  auto& cache = scratch().arrRegular;
  cache.fill(kNoVertex);
  // The directions in which an earlier cell can hold vertices to share: bit 0 the cell before in
  // x, bit 1 in y, bit 2 in z.
  int M = 0;
  for (int z = 0; z < 16; z += s) {
    for (int y = 0; y < 16; y += s) {
      for (int x = 0; x < 16; x += s) {
        Vec3i arrCorner[8];
        int arrDensity[8];
        uint32_t uCase = 0;
        for (int i = 0; i < 8; ++i) {
          arrCorner[i] = Vec3i(x + s * (i & 1), y + s * ((i >> 1) & 1), z + s * ((i >> 2) & 1));
          arrDensity[i] = density(hood, arrCorner[i], iDefaultDensity);
          if (arrDensity[i] < 0) uCase |= 1u << i;
        }
        // All corners lie on one side, so no surface passes. M is left alone; a later cell that
        // looks here finds an empty slot and makes its own vertex.
        if (uCase == 0 || uCase == 255) continue;
        const uint8_t uClass = tables.vecRegularCellClass[uCase];
        const uint8_t uCounts = tables.vecRegularGeometryCounts[uClass];
        // The high four bits count vertices, the low four triangles: 0x42 means four vertices and
        // two triangles.
        const int iVertices = std::min(uCounts >> 4, 12), iTriangles = uCounts & 0x0F;
        uint16_t arrIndex[12] = {};
        for (int v = 0; v < iVertices; ++v) {
          // From the lowest four bits up, the code holds the second corner, the first corner, the
          // slot and the direction. 0x8337 gives the edge from corner 3 to 7, slot 3 and direction
          // 8, which means that this cell owns the vertex.
          const uint16_t uCode = tables.vecRegularVertexData[uCase][size_t(v)];
          const int iA = (uCode >> 4) & 7, iB = uCode & 7;
          int iDirection = (uCode >> 12) & 0x0F, iSlot = (uCode >> 8) & 3;
          const int dA = arrDensity[iA], dB = arrDensity[iB];
          float fT = float(dA) / float(dA - dB);
          // A crossing exactly on a corner goes under slot 0 of the cell that has the point as its
          // corner 7. The flipped corner bits tell which axes to step back: corner 5 gives 5 ^ 7 =
          // 2, the cell before in y.
          if (fT == 1.0f) {
            iSlot = 0;
            if (iB != 7) iDirection = iB ^ 7;
          } else if (fT == 0.0f) {
            iSlot = 0;
            iDirection = iA ^ 7;
          }
          uint16_t uIndex = kNoVertex;
          // Direction 8 never passes, since M stays below 8, so owned vertices are always made
          // anew.
          if ((iDirection & M) == iDirection) {
            const int cx = x - s * (iDirection & 1), cy = y - s * ((iDirection >> 1) & 1),
                      cz = z - s * ((iDirection >> 2) & 1);
            if (cx >= 0 && cy >= 0 && cz >= 0) uIndex = cache[regularEntry(cx, cy, cz, iSlot)];
          }
          if (uIndex == kNoVertex) {
            Vec3i pA = arrCorner[iA], pB = arrCorner[iB];
            if constexpr (s > 1) {
              // A crossing on a corner is not refined: its cache slot stands for that corner, and
              // the vertex must stay there.
              if (fT > 0.0f && fT < 1.0f) fT = refineEdgeCrossing<s>(pA, pB, hood, iDefaultDensity);
            }
            const Vec3f position = Vec3f(pA) + Vec3f(pB - pA) * fT + chunkOffset;
            Vertex vertex{};
            fillVertex(baseOf(vertex), hood, pA, pB, fT, position, iDefaultDensity);
            if constexpr (!std::is_same_v<Vertex, VoxelVertex>) computeLodData<s>(position, vertex);
            uIndex = appendVertex(mesh, vertex);
            // Only owned vertices are cached. One made because its owner was missing or skipped is
            // not stored, so another cell may make it once more.
            if (iDirection == 8) cache[regularEntry(x, y, z, iSlot)] = uIndex;
          }
          arrIndex[v] = uIndex;
        }
        const std::vector<uint8_t>& vecIndex = tables.vecRegularVertexIndex[uClass];
        for (int t = 0; t < iTriangles; ++t) {
          // The table's triangles are written in reverse, which turns their winding round.
          mesh.vecIndices.push_back(arrIndex[vecIndex[size_t(3 * t + 2)]]);
          mesh.vecIndices.push_back(arrIndex[vecIndex[size_t(3 * t + 1)]]);
          mesh.vecIndices.push_back(arrIndex[vecIndex[size_t(3 * t)]]);
        }
        M |= 1;
      }
      // After a row, bit 0 becomes bit 1, because the next row starts without a cell before it in
      // x. After a layer, only bit 2 remains, for the same reason in y.
      if (M & 1) M |= 2;
      M &= ~1;
    }
    if (M & 2) M = 4;
  }
}

// Meshes the transition cells of one chunk face. Each cell joins a fine grid of 3 by 3 samples,
// spaced half a coarse cell, to the four corner samples of the coarse side, all in the same plane.
template <int ChunkDim>
void meshTransitionFace(const TransvoxelTables& tables, int iFace, VoxelMeshData<VoxelLodVertex>& mesh,
                        const Vec3f& chunkOffset, const VoxelNeighbourhood& hood, int8_t iDefaultDensity) {
  constexpr int s = ChunkDim, h = ChunkDim / 2;
  const int iFirst = kFaceAxes[iFace][0], iSecond = kFaceAxes[iFace][1], iNormal = kFaceAxes[iFace][2];
  const int iPlane = iFace < 3 ? 0 : TerrainVoxelChunkDim;
  VoxelMeshScratch& cache = scratch();
  uint16_t* pCurrent = cache.arrRowA.data();
  uint16_t* pPrevious = cache.arrRowB.data();
  // Two rows are enough, as a cell shares only with the cell before it and with the row before.
  // Each of the 16 positions has 10 slots.
  std::fill_n(pCurrent, 160, kNoVertex);
  std::fill_n(pPrevious, 160, kNoVertex);
  int M = 0;
  // The tables share a vertex with the cell before along the sample order's first direction. A
  // mirrored face runs that direction from high to low, so its cells are visited high to low too;
  // visiting them low to high would share vertices of the wrong edges and open the seam.
  const bool bMirror = kFaceMirror[iFace];
  const int iSign = bMirror ? -1 : 1;
  for (int B = 0; B < 16; B += s) {
    for (int iStep = 0; iStep < 16 / s; ++iStep) {
      // With s = 4 a mirrored face visits 12, 8, 4 and 0.
      const int A = bMirror ? 16 - s - iStep * s : iStep * s;
      Vec3i arrPos[13];
      int arrDensity[13];
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          Vec3i p(0);
          p[iFirst] = B + j * h;
          p[iSecond] = A + i * h;
          p[iNormal] = iPlane;
          const int k = kFaceMirror[iFace] ? kMirror[i + 3 * j] : i + 3 * j;
          arrPos[k] = p;
          arrDensity[k] = density(hood, p, iDefaultDensity);
        }
      constexpr int kCoarse[4] = {0, 2, 6, 8};
      for (int c = 0; c < 4; ++c) {
        // Samples 9 to 12 repeat the corners 0, 2, 6 and 8 as the coarse side.
        arrPos[9 + c] = arrPos[kCoarse[c]];
        arrDensity[9 + c] = arrDensity[kCoarse[c]];
      }
      // The case bits run once round the border of the grid and end with the centre; cases 0 and
      // 511 have all nine samples on one side.
      uint32_t uCase = 0;
      for (int b = 0; b < 9; ++b)
        if (arrDensity[kCaseSample[b]] < 0) uCase |= 1u << b;
      if (uCase == 0 || uCase == 511) continue;
      const uint8_t uClass = tables.vecTransitionCellClass[uCase];
      // The low seven bits are the class and the top bit asks for reversed winding: 0x85 is class
      // 5, reversed.
      const uint8_t uData = uClass & 0x7F;
      const bool bInverted = (uClass & 0x80) != 0;
      const uint8_t uCounts = tables.vecTransitionGeometryCounts[uData];
      const int iVertices = uCounts >> 4, iTriangles = uCounts & 0x0F;
      uint16_t arrIndex[12] = {};
      for (int v = 0; v < iVertices; ++v) {
        const uint16_t uCode = tables.vecTransitionVertexData[uCase][size_t(v)];
        const int iA = (uCode >> 4) & 0x0F, iB = uCode & 0x0F;
        const int dA = arrDensity[iA], dB = arrDensity[iB];
        float fT = float(dA) / float(dA - dB);
        int iDirection, iSlot;
        if (fT > 0.0f && fT < 1.0f) {
          iDirection = (uCode >> 12) & 0x0F;
          iSlot = (uCode >> 8) & 0x0F;
        } else {
          // The crossing lies on a sample, so that sample's own entry names the owner and slot in
          // place of the edge's.
          const uint8_t uCorner = tables.vecTransitionCornerData[size_t(fT == 1.0f ? iB : iA)];
          iDirection = uCorner >> 4;
          iSlot = uCorner & 0x0F;
        }
        uint16_t uIndex = kNoVertex;
        if ((iDirection & M) == iDirection) {
          const uint16_t* pRow = (iDirection & 2) ? pPrevious : pCurrent;
          // The cell before lies at A + s on a mirrored face: at A = 8 with s = 4 it is 12.
          const int iCell = A - iSign * s * (iDirection & 1);
          if (iCell >= 0 && iCell < 16) uIndex = pRow[iCell * 10 + iSlot];
        }
        if (uIndex == kNoVertex) {
          Vec3i pA = arrPos[iA], pB = arrPos[iB];
          if (fT > 0.0f && fT < 1.0f) {
            // Samples above 8 form coarse edges of length s; the others form fine edges of length
            // h, which need no refining when h is one voxel.
            if (iA > 8)
              fT = refineEdgeCrossing<s>(pA, pB, hood, iDefaultDensity);
            else if constexpr (h > 1)
              // The finer neighbour of a LOD 2 root is a LOD 1 root, whose crossings lie refined to
              // single voxels: the fine side must refine its edges the same way, or the seam opens.
              fT = refineEdgeCrossing<h>(pA, pB, hood, iDefaultDensity);
          }
          const Vec3f position = Vec3f(pA) + Vec3f(pB - pA) * fT + chunkOffset;
          VoxelLodVertex vertex{};
          fillVertex(vertex.vertex, hood, pA, pB, fT, position, iDefaultDensity);
          // Only the coarse side moves when the root's face is drawn against a finer neighbour.
          if (iA > 8) computeLodData<s>(position, vertex);
          uIndex = appendVertex(mesh, vertex);
          if (iDirection == 8) pCurrent[A * 10 + iSlot] = uIndex;
        }
        arrIndex[v] = uIndex;
      }
      const std::vector<uint8_t>& vecIndex = tables.vecTransitionVertexIndex[uData];
      for (int t = 0; t < iTriangles; ++t) {
        const uint16_t a = arrIndex[vecIndex[size_t(3 * t)]], b = arrIndex[vecIndex[size_t(3 * t + 1)]],
                       c = arrIndex[vecIndex[size_t(3 * t + 2)]];
        // Unlike regular cells, the table's order is kept unless the class is marked as inverted.
        mesh.vecIndices.push_back(bInverted ? c : a);
        mesh.vecIndices.push_back(b);
        mesh.vecIndices.push_back(bInverted ? a : c);
      }
      M |= 1;
    }
    // The finished row becomes the previous one and the new row starts empty. M = 1 turns into 2:
    // the row before can be used, the cell before cannot yet. If a whole row was skipped, bit 1
    // may stay set, but the empty slots still lead to new vertices.
    std::swap(pCurrent, pPrevious);
    std::fill_n(pCurrent, 160, kNoVertex);
    M = (M | (2 * (M & 1))) & 6;
  }
}

// Gathers pointers to the chunk and its neighbours, in the order 9 * x + 3 * y + z of the digits
// that readSample uses. They point into the world's data, so the table must not outlive it.
VoxelNeighbourhood chunkNeighbourhood(const VoxelTerrainWorld& world, uint32_t uIndex) {
  VoxelNeighbourhood hood{};
  for (int i = 0; i < 27; ++i)
    hood[size_t(i)] = world.getNeighbour(uIndex, i);
  // Slot 0 is the chunk itself.
  hood[0] = world.getChunkData(uIndex);
  return hood;
}

namespace {

// One entry of the walk: a node, the root-local chunk position of its lowest corner and the
// chunk step between its children.
struct RootWalkEntry {
  const VoxelTerrainNode* pNode;
  int8_t iX, iY, iZ, iStep;
};

constexpr size_t kRootWalkStack = 8192;

// The root node of the given size whose lowest corner is the point, found from the octree's root
// through the children that contain the point; null when the octree never made it.
const VoxelTerrainNode* findRootNode(const VoxelTerrainOctree& octree, const Vec3f& vMin, float fSize) {
  // Half a unit inside the wanted node, so the probe does not sit on a border between siblings.
  const Vec3f probe = vMin + Vec3f(0.5f);
  const VoxelTerrainNode* pNode = &octree.getRoot();
  for (int a = 0; a < 3; ++a)
    if (!(pNode->m_vMin[a] <= probe[a] && probe[a] < pNode->m_vMax[a])) return nullptr;
  while (pNode->getDimension() > fSize) {
    if (!pNode->m_pChildren) return nullptr;
    const Vec3f centre = (pNode->m_vMin + pNode->m_vMax) * 0.5f;
    // Bits 0, 1 and 2 choose the upper half in x, y and z, the same child order that
    // collectRootChunks walks.
    const int i =
        (probe.x >= centre.x ? 1 : 0) | (probe.y >= centre.y ? 2 : 0) | (probe.z >= centre.z ? 4 : 0);
    pNode = &(*pNode->m_pChildren)[size_t(i)];
  }
  // Both tests are exact. A corner off the grid, such as x = 8 for size 32, ends in the node that
  // starts at 0 and gives null.
  return (pNode->getDimension() == fSize && pNode->m_vMin == vMin) ? pNode : nullptr;
}

} // namespace

// Walks the octree below the root with an explicit stack and files each leaf's chunk index under
// its position. Places without a leaf keep InvalidChunkIndex.
template <int ChunkDim>
std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim> collectRootChunks(const VoxelTerrainNode& root) {
  if (root.getDimension() != float(ChunkDim * TerrainVoxelChunkDim * TerrainVoxelDim))
    RW_ASSERT_TEXT(
        "pRoot->getDimension() == ChunkDim * TerrainVoxelChunkDim<float>() * TerrainVoxelDim<float>()");
  std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim> arr;
  arr.fill(InvalidChunkIndex);
  // Per thread: the meshing jobs walk their roots at the same time, and the stack is too large
  // for a worker's own stack.
  thread_local std::array<RootWalkEntry, kRootWalkStack> arrStack;
  size_t uStackPtr = 0;
  // In a root of 4 the step is 2 for children and 1 for grandchildren: child 3 lies at (2, 2, 0),
  // and its child 5 at (3, 2, 1).
  arrStack[uStackPtr++] = {&root, 0, 0, 0, int8_t(ChunkDim / 2)};
  while (uStackPtr > 0) {
    const RootWalkEntry entry = arrStack[--uStackPtr];
    const VoxelTerrainNode& node = *entry.pNode;
    if (node.getKind() == VoxelNodeKind::Leaf) {
      // A leaf below a root of the wrong size may lie outside the table; it is left out.
      if (entry.iX < ChunkDim && entry.iY < ChunkDim && entry.iZ < ChunkDim)
        arr[size_t(rootChunkSlot<ChunkDim>(entry.iX, entry.iY, entry.iZ))] = node.getChunkIndex();
      continue;
    }
    if (!node.m_pChildren) continue;
    for (int i = 0; i < 8; ++i) {
      // A real root is at most two levels deep; a deeper subtree loses what does not fit.
      if (uStackPtr >= kRootWalkStack) {
        RW_ASSERT_TEXT("uStackPtr <= (sizeof(*RtlpNumberOf(arrStack)))");
        continue;
      }
      arrStack[uStackPtr++] = {&(*node.m_pChildren)[size_t(i)], int8_t(entry.iX + entry.iStep * (i & 1)),
                               int8_t(entry.iY + entry.iStep * ((i >> 1) & 1)),
                               int8_t(entry.iZ + entry.iStep * ((i >> 2) & 1)), int8_t(entry.iStep / 2)};
    }
  }
  return arr;
}

// Takes the root's lowest corner in chunks. When the octree has no such node all entries are
// invalid, which meshes to nothing.
template <int ChunkDim>
std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim> collectRootChunks(const VoxelTerrainWorld& world,
                                                                       const Vec3i& rootChunk) {
  const float fSize = float(ChunkDim * TerrainVoxelChunkDim * TerrainVoxelDim);
  if (const VoxelTerrainNode* pRoot =
          findRootNode(world.getOctree(), Vec3f(rootChunk * TerrainVoxelChunkDim), fSize))
    return collectRootChunks<ChunkDim>(*pRoot);
  std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim> arr;
  arr.fill(InvalidChunkIndex);
  return arr;
}

namespace {

// Writes the regular triangles of all chunks first, then one run of transition triangles per face.
template <int ChunkDim>
void meshRootChunks(const TransvoxelTables& tables, const VoxelTerrainWorld& world,
                    const std::array<uint32_t, ChunkDim * ChunkDim * ChunkDim>& arrChunks,
                    VoxelRootMesh& out) {
  constexpr int D = ChunkDim;
  // Cleared, not released, so an output that is used again keeps its memory.
  out.mesh.vecVertices.clear();
  out.mesh.vecIndices.clear();
  const int8_t iDefault = world.getDefaultDensity();
  for (int x = 0; x < D; ++x)
    for (int y = 0; y < D; ++y)
      for (int z = 0; z < D; ++z) {
        const uint32_t uIndex = arrChunks[size_t(rootChunkSlot<D>(x, y, z))];
        if (uIndex == InvalidChunkIndex) continue;
        meshRegularCells<D>(tables, out.mesh, Vec3f(16.0f * float(x), 16.0f * float(y), 16.0f * float(z)),
                            chunkNeighbourhood(world, uIndex), iDefault);
      }
  // Must be taken before the faces are appended, as it marks where the regular triangles end.
  out.uRegularIndexCount = uint32_t(out.mesh.vecIndices.size());
  for (int f = 0; f < 6; ++f) {
    const uint32_t uStart = uint32_t(out.mesh.vecIndices.size());
    // Faces 0 to 2 lie on the root's low sides and 3 to 5 on the high ones, so only the chunks of
    // that outer layer take part.
    const int iLayer = f < 3 ? 0 : D - 1;
    for (int i = 0; i < D; ++i)
      for (int j = 0; j < D; ++j) {
        Vec3i c(0);
        c[kFaceAxes[f][0]] = i;
        c[kFaceAxes[f][1]] = j;
        c[kFaceAxes[f][2]] = iLayer;
        const uint32_t uIndex = arrChunks[size_t(rootChunkSlot<D>(c.x, c.y, c.z))];
        if (uIndex == InvalidChunkIndex) continue;
        meshTransitionFace<D>(tables, f, out.mesh, Vec3f(c) * 16.0f, chunkNeighbourhood(world, uIndex),
                              iDefault);
      }
    // The index count comes first, then the start; a face without surface has count 0.
    out.arrFaceRanges[size_t(f)] = {uint32_t(out.mesh.vecIndices.size()) - uStart, uStart};
  }
}

} // namespace

template <int ChunkDim>
void meshRoot(const TransvoxelTables& tables, const VoxelTerrainWorld& world, const VoxelTerrainNode& root,
              VoxelRootMesh& out) {
  meshRootChunks<ChunkDim>(tables, world, collectRootChunks<ChunkDim>(root), out);
}

template <int ChunkDim>
void meshRoot(const TransvoxelTables& tables, const VoxelTerrainWorld& world, const Vec3i& rootChunk,
              VoxelRootMesh& out) {
  meshRootChunks<ChunkDim>(tables, world, collectRootChunks<ChunkDim>(world, rootChunk), out);
}

// The template bodies are in this file, so other sources can link only the forms listed here; a
// new chunk dimension or vertex type needs its own line.
template float refineEdgeCrossing<2>(Vec3i&, Vec3i&, const VoxelNeighbourhood&, int8_t);
template float refineEdgeCrossing<4>(Vec3i&, Vec3i&, const VoxelNeighbourhood&, int8_t);
template void computeLodData<2>(const Vec3f&, VoxelLodVertex&);
template void computeLodData<4>(const Vec3f&, VoxelLodVertex&);
template void meshRegularCells<1, VoxelVertex>(const TransvoxelTables&, VoxelMeshData<VoxelVertex>&,
                                               const Vec3f&, const VoxelNeighbourhood&, int8_t);
template void meshRegularCells<2, VoxelLodVertex>(const TransvoxelTables&, VoxelMeshData<VoxelLodVertex>&,
                                                  const Vec3f&, const VoxelNeighbourhood&, int8_t);
template void meshRegularCells<4, VoxelLodVertex>(const TransvoxelTables&, VoxelMeshData<VoxelLodVertex>&,
                                                  const Vec3f&, const VoxelNeighbourhood&, int8_t);
template void meshTransitionFace<2>(const TransvoxelTables&, int, VoxelMeshData<VoxelLodVertex>&,
                                    const Vec3f&, const VoxelNeighbourhood&, int8_t);
template void meshTransitionFace<4>(const TransvoxelTables&, int, VoxelMeshData<VoxelLodVertex>&,
                                    const Vec3f&, const VoxelNeighbourhood&, int8_t);
template std::array<uint32_t, 8> collectRootChunks<2>(const VoxelTerrainWorld&, const Vec3i&);
template std::array<uint32_t, 64> collectRootChunks<4>(const VoxelTerrainWorld&, const Vec3i&);
template std::array<uint32_t, 8> collectRootChunks<2>(const VoxelTerrainNode&);
template std::array<uint32_t, 64> collectRootChunks<4>(const VoxelTerrainNode&);
template void meshRoot<2>(const TransvoxelTables&, const VoxelTerrainWorld&, const VoxelTerrainNode&,
                          VoxelRootMesh&);
template void meshRoot<4>(const TransvoxelTables&, const VoxelTerrainWorld&, const VoxelTerrainNode&,
                          VoxelRootMesh&);
template void meshRoot<2>(const TransvoxelTables&, const VoxelTerrainWorld&, const Vec3i&, VoxelRootMesh&);
template void meshRoot<4>(const TransvoxelTables&, const VoxelTerrainWorld&, const Vec3i&, VoxelRootMesh&);

} // namespace terrain
