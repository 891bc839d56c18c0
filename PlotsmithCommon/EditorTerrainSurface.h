#pragma once
// The ground of the tile open in the editor: heights and vertex colours on a 2 m grid, eight
// ground material weights on a 1 m grid, and a heightfield in the editor's collision world that
// the mouse ray picks the ground with. The tile writer takes each cell's ground from it as six
// mips (writeMip) and the loader gives it each cell's stored ground (readCellSurface). Brushes
// raise, smooth, flatten and paint it (EditorTerrainBrushes.cpp).
//
// While a resource manager and a device exist, create also makes the ground's mesh (vertex and
// index buffers, the two material weight textures, the surface constants) and hands them with the
// material set's textures to the world scene's editor ground record, which the renderer draws
// with the game's ground materials; the per-frame update uploads what changed.
//
// Main (editor) thread only, except that rebuild runs its three parts on the scheduler's workers
// and waits for them, and that the tile writer's cell tasks call writeMip and the queries while
// nothing edits the surface.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "PlotsmithCommon/Brush.h"
#include "core/math/MathTypes.h"

class btCollisionObject;
class btHeightfieldTerrainShape;
class BufferResource;
class IndexBufferResource;
class TerrainGroundMaterialSet;
class TextureResource;

namespace plotsmith {

class EditorCollisionWorld;
struct EditorChanges;

class EditorTerrainSurface {
public:
  // The vertex as the ground mesh stores it (20 bytes).
  struct Vertex {
    float fNormalX = 0.0f, fNormalY = 0.0f, fNormalZ = 1.0f;
    float fHeight = 0.0f;
    uint32_t uColor = 0; // shaded red in bits 24-31, green 16-23, blue 8-15, alpha | red in 0-7
  };
  static_assert(sizeof(Vertex) == 20);
  struct Texel {
    std::array<uint8_t, 4> arrWeights{};
  };
  struct TexelFloat {
    std::array<float, 4> arrWeights{};
  };
  struct ColorValue {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  };

  static constexpr float kLowestHeight = -95.0f;

  // Changes are reported to the given fields (none: not reported).
  EditorTerrainSurface(EditorCollisionWorld* pCollision, EditorChanges* pChanges);
  ~EditorTerrainSurface();
  EditorTerrainSurface(const EditorTerrainSurface&) = delete;
  EditorTerrainSurface& operator=(const EditorTerrainSurface&) = delete;

  // A flat white ground of texelQuadsX x texelQuadsY metres (64 per cell), no materials.
  bool create(int iTexelQuadsX, int iTexelQuadsY);
  // Drops the collision object, the GPU resources and the scene's ground record; create may run
  // again.
  void releaseResources();

  // Mip 0 of a cell as the tile file stores it; false (nothing changed) when the bytes are short.
  bool readCellSurface(const uint8_t* pBytes, size_t uSize, int iCellX, int iCellY);
  // Appends mip 0-5 of a cell in the tile file's layout.
  void writeMip(std::vector<uint8_t>& out, int iCellX, int iCellY, int iMip) const;

  bool isInside(float fX, float fY) const;
  float getHeight(float fX, float fY) const;
  Vec3 getNormal(float fX, float fY) const;
  uint32_t getColor(float fX, float fY) const; // RGBA8, red in the low byte

  // Brushes; every stroke counts as a change, even one that touches nothing.
  void adjustHeight(float fAmount, const BrushStroke& stroke);
  void smooth(const BrushStroke& stroke);
  void flatten(const BrushStroke& stroke);
  void paintColor(const ColorValue& color, const BrushStroke& stroke);
  void paintMaterial(int iMaterial, bool bErase, const BrushStroke& stroke);
  float weightedAverageHeight(int iCx, int iCy, float fRadius) const;
  // The brush's rim on the ground through the debug drawer; nothing when the centre is outside.
  void drawBrushCircle(const Vec3& vCentre, float fRadius, const Vec3& vColor) const;

  // Indices, normals and the collision heightfield, in parallel; the caller waits.
  void rebuild();
  // Once a frame while a tile is open: when something changed since the last frame, rebuild and
  // upload the vertices and weights (the indices only when their hash changed); the scene's record
  // follows the chosen material set.
  void update();

  // The ground material set the tile's ground uses (its materials are what the material tool
  // paints), and the tint each material shows in the material window (the mean of its colour map).
  // The ground is drawn with the chosen set, the game's standard set while none is chosen.
  TerrainGroundMaterialSet& getMaterialSet() const { return *m_pMaterialSet; }
  const TerrainGroundMaterialSet& getDrawnMaterialSet() const;
  std::array<Vec3, 8> m_arrMaterialTints{};

  // The GPU side (null without a device) and how many times each buffer was written after create.
  struct GpuResources {
    BufferResource* pVertexBuffer = nullptr;
    IndexBufferResource* pIndexBuffer = nullptr;
    BufferResource* pConstantBuffer = nullptr;
    TextureResource* pTextureA = nullptr;
    TextureResource* pTextureB = nullptr;
    uint32_t uVertexUploads = 0, uIndexUploads = 0, uTextureUploads = 0;
  };
  const GpuResources& getGpu() const { return m_gpu; }
  uint64_t getUploadedIndexHash() const { return m_uUploadedIndexHash; }

  bool m_bLockEdges = true;

  int getQuadsX() const { return m_iQuadsX; }
  int getQuadsY() const { return m_iQuadsY; }
  int getVerticesX() const { return m_iVerticesX; }
  int getVerticesY() const { return m_iVerticesY; }
  int getTexelsX() const { return m_iTexelsX; }
  int getTexelsY() const { return m_iTexelsY; }
  size_t getIndexCount() const { return m_vecIndices.size(); }
  size_t getVertexBufferBytes() const { return m_uVertexBufferBytes; }
  uint64_t getChangeCount() const { return m_uChangeCount; }
  uint64_t getIndexHash() const { return m_uIndexHash; }
  bool isDirty() const { return m_bDirty; }
  const btCollisionObject* getCollisionObject() const { return m_pCollisionObject.get(); }

  float heightAt(int iC, int iR) const { return m_vecHeights[size_t(iC + iR * m_iVerticesX)]; }
  const Vertex& vertexAt(int iC, int iR) const { return m_vecVertices[size_t(iC + iR * m_iVerticesX)]; }
  const ColorValue& colorAt(int iC, int iR) const { return m_vecColors[size_t(iC + iR * m_iVerticesX)]; }
  uint32_t colorWordAt(int iC, int iR) const;
  const Texel& texelA(int iC, int iR) const { return m_vecTexelsA[size_t(iC + iR * m_iTexelsX)]; }
  const Texel& texelB(int iC, int iR) const { return m_vecTexelsB[size_t(iC + iR * m_iTexelsX)]; }
  const std::vector<uint32_t>& getIndices() const { return m_vecIndices; }

  // The grey shading pattern: 64 x 64 values of 36-199 and the factor 0.5 + n / 510 of a value.
  static uint8_t shadeValue(int iRow, int iColumn);
  static float shadeFactor(uint8_t uValue) { return 1.0f - (0.5f - float(uValue) * 0.0019607844f); }

private:
  void changed();
  void packVertexColor(int iC, int iR);
  void releaseCollision();
  void rebuildCollision();
  void createGpuResources();
  void releaseGpuResources();
  void uploadGpuResources();
  void fillSceneRecord();
  struct Range {
    int iFirstX, iEndX, iFirstY, iEndY;
  };
  Range vertexRange(const BrushStroke& stroke) const;
  Range texelRange(const BrushStroke& stroke) const;
  // Calls fn(c, r, w) for every vertex of the stroke's circle (borders skipped when asked).
  template <typename F> void forVertices(const BrushStroke& stroke, bool bSkipBorder, F&& fn) const;
  float blendHeights(const BrushStroke& stroke, bool bFlatten);

  EditorCollisionWorld* m_pCollision;
  EditorChanges* m_pChanges;

  int m_iQuadsX = 0, m_iQuadsY = 0, m_iVerticesX = 0, m_iVerticesY = 0, m_iTexelsX = 0, m_iTexelsY = 0;
  size_t m_uVertexBufferBytes = 0;
  std::vector<Vertex> m_vecVertices;
  std::vector<uint32_t> m_vecIndices;
  std::vector<Texel> m_vecTexelsA, m_vecTexelsB;
  std::vector<TexelFloat> m_vecTexelsFloatA, m_vecTexelsFloatB;
  std::vector<float> m_vecHeights; // the heightfield reads it in place
  std::vector<ColorValue> m_vecColors;
  uint64_t m_uIndexHash = 0;
  uint64_t m_uUploadedIndexHash = 0;
  bool m_bDirty = false;
  uint64_t m_uChangeCount = 0;
  std::unique_ptr<TerrainGroundMaterialSet> m_pMaterialSet;
  std::unique_ptr<TerrainGroundMaterialSet> m_pStandardSet;
  GpuResources m_gpu;
  bool m_bRecordFilled = false;
  std::unique_ptr<btHeightfieldTerrainShape> m_pShape;
  std::unique_ptr<btCollisionObject> m_pCollisionObject;
};

} // namespace plotsmith
