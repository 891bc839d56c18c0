/*
 * Keeps the editable ground as plain arrays: heights, colours and packed vertices every 2 m, and
 * material weights every 1 m. Brushes and loading write these arrays and call changed, which just
 * marks the ground dirty; the next update rebuilds triangles, normals and the collision shape once
 * for all edits and then uploads. Heights, colours and weights are held twice, in an editing form
 * and a form for drawing, and each writer must keep both in step. The height, normal and colour
 * queries blend the four vertices around a point.
 */
#include "PlotsmithCommon/EditorTerrainSurface.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <xxhash.h>

#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "platform/concurrency/Parallel.h"
#include "world/TerrainGroundMaterialSet.h"

namespace plotsmith {

// Useful for differences alone: the steady clock's start is unspecified, but it does not jump when
// the system time is set.
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Appends the value's raw bytes in the machine's own byte order. T must be trivially copyable;
// memcpy spares the buffer any alignment.
template <typename T> void put(std::vector<uint8_t>& out, const T& value) {
  const size_t uAt = out.size();
  out.resize(uAt + sizeof(T));
  std::memcpy(out.data() + uAt, &value, sizeof(T));
}

uint32_t channelByte(float f) { return uint32_t(int(f * 255.0f)) & 255u; }

// A smooth grey pattern: 64 x 64 values from 36 to 199 around 126.
struct ShadeTable {
  std::array<uint8_t, 64 * 64> arrValues{};
  ShadeTable() {
    static constexpr uint8_t kFirstRow[8] = {126, 140, 153, 163, 169, 170, 167, 163};
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 64; ++c) {
        const double fAngle = 6.283185307 / 64.0;
        const double f = 126.0 + 44.0 * std::sin(0.3205 * c) * std::cos(fAngle * r * 3.0) +
                         30.0 * std::sin(fAngle * (2.0 * r + c)) * std::sin(fAngle * 5.0 * r);
        // lround returns a long, and clamp needs all three arguments of one type, hence the L on
        // the bounds.
        arrValues[size_t(r * 64 + c)] = uint8_t(std::clamp(std::lround(f), 36L, 199L));
      }
    }
    // The first eight values of row 0 are fixed numbers that replace the computed ones, so this
    // must come after the loops.
    for (int c = 0; c < 8; ++c)
      arrValues[size_t(c)] = kFirstRow[c];
  }
};

// Built on first use; the language makes that initialization happen once even if several threads
// arrive together.
const ShadeTable& shadeTable() {
  static const ShadeTable table;
  return table;
}

} // namespace

// The mask repeats the pattern every 64 values: row 64 reads row 0, and -1 reads 63.
uint8_t EditorTerrainSurface::shadeValue(int iRow, int iColumn) {
  return shadeTable().arrValues[size_t((iRow & 63) * 64 + (iColumn & 63))];
}

EditorTerrainSurface::EditorTerrainSurface(EditorCollisionWorld* pCollision, EditorChanges* pChanges)
    : m_pCollision(pCollision), m_pChanges(pChanges),
      m_pMaterialSet(std::make_unique<TerrainGroundMaterialSet>()),
      m_pStandardSet(std::make_unique<TerrainGroundMaterialSet>()) {
  // The game's ground draws a tile with this set: the editor shows the ground with it until the
  // user chooses another.
  m_pStandardSet->loadFromJson("$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json");
}

EditorTerrainSurface::~EditorTerrainSurface() { releaseResources(); }

// Every edit ends here. Nothing is rebuilt yet, so several strokes between two updates cost one
// rebuild.
void EditorTerrainSurface::changed() {
  if (m_pChanges) m_pChanges->report(0x10);
  // The picking world's ground shape reads the heights in place.
  if (m_pCollision) m_pCollision->markChanged();
  m_bDirty = true;
  ++m_uChangeCount;
}

// Shades just the packed word and leaves m_vecColors as painted; shading the stored colour would
// alter it a little more on each repack. Two vertices share one shade value in each direction.
// Must be called whenever the vertex's colour changes.
void EditorTerrainSurface::packVertexColor(int iC, int iR) {
  const size_t uAt = size_t(iC + iR * m_iVerticesX);
  const ColorValue& v = m_vecColors[uAt];
  const uint32_t uR = channelByte(v.r), uG = channelByte(v.g), uB = channelByte(v.b), uA = channelByte(v.a);
  const float f = shadeFactor(shadeValue(iR / 2, iC / 2));
  m_vecVertices[uAt].uColor = (uint32_t(int(float(uR) * f)) << 24) | (uint32_t(int(float(uG) * f)) << 16) |
                              (uint32_t(int(float(uB) * f)) << 8) | ((uA | uR) & 255u);
}

// The stored form of a colour: unshaded, with red in the lowest byte, the order readCellSurface
// unpacks. The vertex word has red at the top, so the two can't be exchanged.
uint32_t EditorTerrainSurface::colorWordAt(int iC, int iR) const {
  const ColorValue& v = colorAt(iC, iR);
  return channelByte(v.r) | channelByte(v.g) << 8 | channelByte(v.b) << 16 | channelByte(v.a) << 24;
}

// Takes the size in 1 m texel quads: 64 gives 32 vertex quads, 33 vertices and 65 texels per side.
// Negative sizes count as 0, which still leaves one vertex and one texel.
bool EditorTerrainSurface::create(int iTexelQuadsX, int iTexelQuadsY) {
  // Goes first because the collision shape points into m_vecHeights, and the assign below may move
  // that memory.
  releaseCollision();
  m_iQuadsX = std::max(iTexelQuadsX, 0) / 2;
  m_iQuadsY = std::max(iTexelQuadsY, 0) / 2;
  m_iVerticesX = m_iQuadsX + 1;
  m_iVerticesY = m_iQuadsY + 1;
  m_iTexelsX = std::max(iTexelQuadsX, 0) + 1;
  m_iTexelsY = std::max(iTexelQuadsY, 0) + 1;
  const size_t uVertices = size_t(m_iVerticesX) * size_t(m_iVerticesY);
  const size_t uTexels = size_t(m_iTexelsX) * size_t(m_iTexelsY);
  m_uVertexBufferBytes = uVertices * sizeof(Vertex);
  m_vecVertices.assign(uVertices, Vertex{});
  m_vecHeights.assign(uVertices, 0.0f);
  m_vecColors.assign(uVertices, ColorValue{});
  m_vecIndices.assign(size_t(m_iQuadsX) * size_t(m_iQuadsY) * 6, 0u);
  m_vecTexelsA.assign(uTexels, Texel{});
  m_vecTexelsB.assign(uTexels, Texel{});
  m_vecTexelsFloatA.assign(uTexels, TexelFloat{});
  m_vecTexelsFloatB.assign(uTexels, TexelFloat{});
  m_uIndexHash = m_uUploadedIndexHash = 0;
  for (int r = 0; r < m_iVerticesY; ++r)
    for (int c = 0; c < m_iVerticesX; ++c)
      packVertexColor(c, r);
  // A first set of triangles with every quad split from top right to bottom left. The next update
  // picks the diagonal from the heights.
  for (int y = 0; y < m_iQuadsY; ++y) {
    for (int x = 0; x < m_iQuadsX; ++x) {
      const uint32_t uTL = uint32_t(x + y * m_iVerticesX), uTR = uTL + 1, uBL = uTL + uint32_t(m_iVerticesX),
                     uBR = uBL + 1;
      uint32_t* p = &m_vecIndices[size_t(x + y * m_iQuadsX) * 6];
      p[0] = uTL, p[1] = uTR, p[2] = uBL, p[3] = uTR, p[4] = uBR, p[5] = uBL;
    }
  }
  createGpuResources();
  changed();
  return true;
}

// The order matters: the world holds a plain pointer to the object and the object one to the
// shape, so each is let go before what it points to is destroyed. Does no harm when there is
// nothing to release.
void EditorTerrainSurface::releaseCollision() {
  if (m_pCollisionObject && m_pCollision && m_pCollision->getWorld())
    m_pCollision->getWorld()->removeCollisionObject(m_pCollisionObject.get());
  m_pCollisionObject.reset();
  m_pShape.reset();
}

void EditorTerrainSurface::releaseResources() {
  releaseCollision();
  releaseGpuResources();
  m_uVertexBufferBytes = 0;
}

// Reads 33 x 33 vertices (height, colour) and 65 x 65 texels (weights A, B) of 8 bytes each, 42512
// in all. That is what writeMip writes for mip 0. The length is checked first, so a false result
// means nothing was changed.
bool EditorTerrainSurface::readCellSurface(const uint8_t* pBytes, size_t uSize, int iCellX, int iCellY) {
  if (!pBytes || uSize < size_t(33 * 33 + 65 * 65) * 8) return false;
  // The picking world's ground shape reads the heights in place.
  if (m_pCollision) m_pCollision->markChanged();
  const uint8_t* p = pBytes;
  for (int i = 0; i < 33; ++i) {
    for (int k = 0; k < 33; ++k, p += 8) {
      // Neighbouring cells share their border: column 32 of cell 0 is column 0 of cell 1, and the
      // cell read last sets it.
      const int iC = 32 * iCellX + k, iR = 32 * iCellY + i;
      // Points past the surface are dropped, but the loop header still moves p on, so the rest of
      // the section stays aligned.
      if (iC >= m_iVerticesX || iR >= m_iVerticesY) continue;
      float fHeight = 0.0f;
      uint32_t uColor = 0;
      std::memcpy(&fHeight, p, 4);
      std::memcpy(&uColor, p + 4, 4);
      const size_t uAt = size_t(iC + iR * m_iVerticesX);
      m_vecHeights[uAt] = fHeight;
      m_vecVertices[uAt].fHeight = fHeight;
      m_vecColors[uAt] = {float(uColor & 255u) / 255.0f, float(uColor >> 8 & 255u) / 255.0f,
                          float(uColor >> 16 & 255u) / 255.0f, float(uColor >> 24) / 255.0f};
      packVertexColor(iC, iR);
    }
  }
  for (int j = 0; j < 65; ++j) {
    for (int k = 0; k < 65; ++k, p += 8) {
      const int iC = 64 * iCellX + k, iR = 64 * iCellY + j;
      if (iC >= m_iTexelsX || iR >= m_iTexelsY) continue;
      const size_t uAt = size_t(iC + iR * m_iTexelsX);
      std::memcpy(m_vecTexelsA[uAt].arrWeights.data(), p, 4);
      std::memcpy(m_vecTexelsB[uAt].arrWeights.data(), p + 4, 4);
      for (int w = 0; w < 4; ++w) {
        // The float copies must follow the loaded bytes, because paintMaterial continues from the
        // floats.
        m_vecTexelsFloatA[uAt].arrWeights[size_t(w)] =
            float(m_vecTexelsA[uAt].arrWeights[size_t(w)]) / 255.0f;
        m_vecTexelsFloatB[uAt].arrWeights[size_t(w)] =
            float(m_vecTexelsB[uAt].arrWeights[size_t(w)]) / 255.0f;
      }
    }
  }
  changed();
  return true;
}

// Writes every 2^mip-th point, picked and not averaged. Mip 2 steps by 4: 9 x 9 vertices, then 17
// x 17 texels. At mip 5, the coarsest, 2 x 2 and 3 x 3 remain. Points past the surface repeat its
// last row or column, so a mip has the same size for every cell.
void EditorTerrainSurface::writeMip(std::vector<uint8_t>& out, int iCellX, int iCellY, int iMip) const {
  const int iStep = 1 << std::clamp(iMip, 0, 5);
  for (int j = 0; j <= 32 / iStep; ++j) {
    for (int k = 0; k <= 32 / iStep; ++k) {
      const int iC = std::min(32 * iCellX + iStep * k, m_iVerticesX - 1);
      const int iR = std::min(32 * iCellY + iStep * j, m_iVerticesY - 1);
      put(out, heightAt(iC, iR));
      put(out, colorWordAt(iC, iR));
    }
  }
  for (int j = 0; j <= 64 / iStep; ++j) {
    for (int k = 0; k <= 64 / iStep; ++k) {
      const int iC = std::min(64 * iCellX + iStep * k, m_iTexelsX - 1);
      const int iR = std::min(64 * iCellY + iStep * j, m_iTexelsY - 1);
      uint32_t uA = 0, uB = 0;
      std::memcpy(&uA, texelA(iC, iR).arrWeights.data(), 4);
      std::memcpy(&uB, texelB(iC, iR).arrWeights.data(), 4);
      put(out, uA);
      put(out, uB);
    }
  }
}

namespace {

struct Bilinear {
  int c0, c1, r0, r1;
  float fu, fv;
};

// Finds the vertices around a point given in metres: x 5 is 2.5 quads, so columns 2 and 3 with fu
// 0.5. On the far edge both columns are the last one, which gives the edge's own value without
// reading past it.
Bilinear bilinear(float fX, float fY, int iQuadsX, int iQuadsY) {
  const float fU = fX * 0.5f, fV = fY * 0.5f;
  const int i = int(fU), j = int(fV);
  return {std::clamp(i, 0, iQuadsX),
          std::clamp(i + 1, 0, iQuadsX),
          std::clamp(j, 0, iQuadsY),
          std::clamp(j + 1, 0, iQuadsY),
          fU - float(i),
          fV - float(j)};
}

template <typename F> float blend(const Bilinear& b, F&& value) {
  return ((1.0f - b.fu) * value(b.c0, b.r0) + b.fu * value(b.c1, b.r0)) * (1.0f - b.fv) +
         ((1.0f - b.fu) * value(b.c0, b.r1) + b.fu * value(b.c1, b.r1)) * b.fv;
}

} // namespace

// The far edges count as outside, so a point inside has a whole quad around it.
bool EditorTerrainSurface::isInside(float fX, float fY) const {
  const float fU = fX * 0.5f, fV = fY * 0.5f;
  return fU >= 0.0f && fU < float(m_iQuadsX) && fV >= 0.0f && fV < float(m_iQuadsY);
}

// Blends all four corners of the quad, whichever way it is split, so inside a bent quad the result
// can differ a little from the drawn triangles. Gives 0 before create.
float EditorTerrainSurface::getHeight(float fX, float fY) const {
  if (m_vecHeights.empty()) return 0.0f;
  return blend(bilinear(fX, fY, m_iQuadsX, m_iQuadsY), [&](int c, int r) { return heightAt(c, r); });
}

// The normals are those of the last rebuild, so after an edit they lag until update runs. Blending
// does not restore unit length: between differing normals the result is shorter than one.
Vec3 EditorTerrainSurface::getNormal(float fX, float fY) const {
  if (m_vecVertices.empty()) return Vec3(0.0f, 0.0f, 1.0f);
  const Bilinear b = bilinear(fX, fY, m_iQuadsX, m_iQuadsY);
  return Vec3(blend(b, [&](int c, int r) { return vertexAt(c, r).fNormalX; }),
              blend(b, [&](int c, int r) { return vertexAt(c, r).fNormalY; }),
              blend(b, [&](int c, int r) { return vertexAt(c, r).fNormalZ; }));
}

// Blends the unshaded colours and shades the result once, leaving alpha as it is. Red is in the
// lowest byte.
uint32_t EditorTerrainSurface::getColor(float fX, float fY) const {
  if (m_vecColors.empty()) return 0xFFFFFFFFu;
  const Bilinear b = bilinear(fX, fY, m_iQuadsX, m_iQuadsY);
  const float fR = blend(b, [&](int c, int r) { return colorAt(c, r).r; });
  const float fG = blend(b, [&](int c, int r) { return colorAt(c, r).g; });
  const float fB = blend(b, [&](int c, int r) { return colorAt(c, r).b; });
  const float fA = blend(b, [&](int c, int r) { return colorAt(c, r).a; });
  const int i = int(fX * 0.5f), j = int(fY * 0.5f);
  const float f = shadeFactor(shadeValue(int(std::floor(float(j) / 4.0f)), int(std::floor(float(i) / 4.0f))));
  const auto shaded = [f](float v) { return uint32_t(int(float(channelByte(v)) * f)) & 255u; };
  return shaded(fR) | shaded(fG) << 8 | shaded(fB) << 16 | channelByte(fA) << 24;
}

// Runs three jobs side by side without locks, which works because each writes its own data: the
// index list, the vertex normals, the collision objects. The heights are shared but just read, so
// nothing may edit them meanwhile.
void EditorTerrainSurface::rebuild() {
  if (m_vecVertices.empty()) return;
  const int iQuads = m_iQuadsX * m_iQuadsY;
  const auto indices = [&] {
    concurrency::parallelFor(0, iQuads, [&](int64_t q) {
      const int x = int(q % m_iQuadsX), y = int(q / m_iQuadsX);
      const uint32_t uTL = uint32_t(x + y * m_iVerticesX), uTR = uTL + 1, uBL = uTL + uint32_t(m_iVerticesX),
                     uBR = uBL + 1;
      uint32_t* p = &m_vecIndices[size_t(q) * 6];
      // Splits the quad along the diagonal whose ends differ less in height, so the fold follows
      // the ground. With top left at 5 and the rest at 0, the cut runs from top right to bottom
      // left, leaving the raised corner in one triangle. A tie takes that cut too.
      if (std::fabs(m_vecHeights[uTL] - m_vecHeights[uBR]) >=
          std::fabs(m_vecHeights[uTR] - m_vecHeights[uBL])) {
        p[0] = uBL, p[1] = uTR, p[2] = uTL, p[3] = uBL, p[4] = uBR, p[5] = uTR;
      } else {
        p[0] = uBR, p[1] = uTR, p[2] = uTL, p[3] = uBL, p[4] = uBR, p[5] = uTL;
      }
    });
    // Has to wait until the loop above has filled the whole list.
    m_uIndexHash = XXH3_64bits(m_vecIndices.data(), m_vecIndices.size() * sizeof(uint32_t));
  };
  const auto normals = [&] {
    // Just inner vertices have neighbours on all four sides; the border keeps the normals create
    // gave it. With no inner column the loop count is 0, so the modulo by iInnerX is not reached.
    const int iInnerX = std::max(m_iQuadsX - 1, 0);
    concurrency::parallelFor(0, int64_t(iInnerX) * std::max(m_iQuadsY - 1, 0), [&](int64_t v) {
      const int c = 1 + int(v % iInnerX), r = 1 + int(v / iInnerX);
      const float fDx = vertexAt(c + 1, r).fHeight - vertexAt(c - 1, r).fHeight;
      const float fDy = vertexAt(c, r + 1).fHeight - vertexAt(c, r - 1).fHeight;
      // The neighbours lie 4 m apart, so the normal points along (-fDx, -fDy, 4), here scaled by 4
      // and brought to unit length. A rise of 4 m in x gives a root of about 22.63 and the normal
      // (-0.71, 0, 0.71), a 45 degree slope.
      const float fK = 1.0f / std::sqrt(16.0f * (fDx * fDx + fDy * fDy) + 256.0f);
      Vertex& vertex = m_vecVertices[size_t(c + r * m_iVerticesX)];
      vertex.fNormalX = -4.0f * fDx * fK;
      vertex.fNormalY = -4.0f * fDy * fK;
      vertex.fNormalZ = 16.0f * fK;
    });
  };
  concurrency::parallelInvoke(indices, normals, [&] { rebuildCollision(); });
}

// Makes the shape and object anew. Bullet's height field keeps the pointer to m_vecHeights instead
// of copying, so that array must not be reallocated while the shape lives.
void EditorTerrainSurface::rebuildCollision() {
  releaseCollision();
  m_pShape = std::make_unique<btHeightfieldTerrainShape>(m_iVerticesX, m_iVerticesY, m_vecHeights.data(),
                                                         1.0f, -1024.0f, 1024.0f, 2, PHY_FLOAT, false);
  m_pShape->setLocalScaling(btVector3(2.0f, 2.0f, 1.0f));
  m_pCollisionObject = std::make_unique<btCollisionObject>();
  m_pCollisionObject->setCollisionShape(m_pShape.get());
  m_pCollisionObject->setCollisionFlags(m_pCollisionObject->getCollisionFlags() | 0x20);
  btTransform transform;
  transform.setIdentity();
  // Bullet centres a height field on its origin, so it is moved by half the tile to put the corner
  // at 0: 32 quads span 64 m, and half of that is 32, the quad count itself. The height limits are
  // symmetric, so z needs no shift.
  transform.setOrigin(btVector3(float(m_iQuadsX), float(m_iQuadsY), 0.0f));
  m_pCollisionObject->setWorldTransform(transform);
  if (m_pCollision && m_pCollision->getWorld())
    m_pCollision->getWorld()->addCollisionObject(m_pCollisionObject.get(), 1, -1);
}

// Rebuilds before uploading, so that the new normals and triangles are there to send. The scene
// record is filled on every call, even when the ground has not changed.
void EditorTerrainSurface::update() {
  if (m_bDirty) {
    rebuild();
    uploadGpuResources();
    m_bDirty = false;
  }
  fillSceneRecord();
}

} // namespace plotsmith
