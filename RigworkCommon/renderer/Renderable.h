#pragma once
// The drawable description of an asset, character or part: levels of detail, each a mesh with its
// sub-meshes (material and textures) and the bounding boxes of the level, built from renderable
// JSON. The render systems own the GPU side of a renderable.
#include "core/math/Aabb.h"
#include "core/math/Transform.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BufferResource;
class TextureResource;
struct Material;

// One placed instance of a renderable. A new record has the identity transform at revision 2
// against a matrix revision of 0 (its matrix is rebuilt when first asked for) and a bounds
// revision of 0, so the render scene computes its bounds and world rows at its next pass. Ids come
// from one process-wide counter (any thread) and are never reused; a copy keeps the id.
struct InstanceData {
  InstanceData();
  InstanceData(const InstanceData& other);
  InstanceData& operator=(const InstanceData& other) = default;
  // The next value of the instance id counter.
  static uint32_t takeInstanceId();

  Transform m_transform;
  uint32_t m_uId = 0;
  // The transform revision the bounds and world rows were last computed for.
  uint32_t m_uBoundsRevision = 0;
  Vec3 m_vBoundsCentre{0.0f};
  float m_fBoundsRadius = 0.0f;
  // The transform's matrix transposed, its upper three rows.
  std::array<Vec4, 3> m_arrWorldRows{Vec4(1.0f, 0.0f, 0.0f, 0.0f), Vec4(0.0f, 1.0f, 0.0f, 0.0f),
                                     Vec4(0.0f, 0.0f, 1.0f, 0.0f)};
};

class Renderable {
public:
  // Every live sub-mesh has an id of its own: made or copied, it takes the most recently released
  // renderable id (or the next of the sub-mesh counter), and it gives its id back when it goes. An
  // assignment copies everything but the id and takes a new one, so records shifted down a list
  // carry new ids. There is no move: a move is a copy.
  struct SubMesh {
    SubMesh();
    SubMesh(const SubMesh& other);
    SubMesh& operator=(const SubMesh& other);
    ~SubMesh();
    uint32_t getId() const { return m_uId; }

    std::string m_sName; // matched when sub-meshes are taken out of a level
    Json::Value m_settings;
    std::string m_sMaterial;
    std::vector<std::string> m_vecTextures;
    // The GPU side a render system draws with: 6 instanced lines, anything else triangles.
    uint8_t m_uDrawMode = 0;
    const Material* m_pMaterial = nullptr;
    std::vector<TextureResource*> m_vecTextureResources;
    // Constant buffers bound with the sub-mesh; shared, their owner destroys them.
    std::vector<BufferResource*> m_vecSharedConstantBuffers;
    // Named values of the material the draw reads (for example "color": the colour set to use).
    std::map<std::string, std::string> m_mapCustomValues;
    // Takes the place of the shared buffer of the same name (by its name hash), else is appended:
    // a sub-mesh binds one buffer per name.
    void setConstantBuffer(BufferResource* pBuffer);

  private:
    static uint32_t acquireId();
    uint32_t m_uId;
  };
  struct Lod {
    std::string m_sMesh;
    std::vector<SubMesh> m_vecSubMeshes;
    std::vector<Aabb> m_vecBounds;
  };

  // Kind codes of renderables.
  enum Kind : uint8_t { Asset = 0, Characters = 1, Parts = 3, PartsFulltransform = 4, Shapes = 7, Lines = 9 };

  Renderable() = default;
  // A renderable of the kind with the levels of detail, each with the sub-meshes.
  Renderable(uint8_t uKind, uint32_t uLodCount, uint32_t uSubMeshCount) : m_uKind(uKind) {
    m_vecLods.resize(uLodCount);
    for (Lod& lod : m_vecLods)
      lod.m_vecSubMeshes.resize(uSubMeshCount);
  }
  ~Renderable() { destroy(); }
  // Releases what the renderable holds.
  void destroy() { m_vecLods.clear(); }

  std::string m_sName;
  uint8_t m_uKind = Asset;
  // The kind's own value; only shape renderables (kind 7) have one.
  uint32_t m_uKindValue = 0;
  uint64_t m_uFlags = 0;
  // Set on the renderables of terrain assets, harvestables and kinematics: drawn by the asset render
  // system from the instances of its world.
  bool m_bAsset = false;
  // Default colours of the named colour slots, and the name of the colour set drawn by default.
  std::map<std::string, uint32_t> m_mapDefaultColors;
  std::string m_sDefaultColorSet;
  float m_fSetting = 0.0f;
  uint16_t m_uScene = 0;
  bool m_bStreaming = false;
  // Which passes and views draw it.
  uint64_t m_uMask = 0;
  // Placed instances, each with a 16-byte value of its own at the same index. Only renderables of
  // the instance kind InstanceKind_Data keep these records.
  enum InstanceKind : uint8_t { InstanceKind_Data = 4 };
  uint8_t m_uInstanceKind = InstanceKind_Data;
  std::vector<InstanceData> m_vecInstances;
  std::vector<std::array<uint8_t, 16>> m_vecInstanceValues;
  // Appends an instance at the transform with a new id, identity world rows and zero bounds (a
  // renderable of another instance kind is reported and gets none); its index.
  size_t addInstance(const Transform& transform, const std::array<uint8_t, 16>& value);
  // A freshly loaded renderable drawn as one instance: an empty list gets one new record, a longer
  // one keeps only its first.
  void sizeInstancesToOne();
  // SubMesh::setConstantBuffer on every sub-mesh of every level.
  void setConstantBuffer(BufferResource* pBuffer);

  // Instanced drawing: the instance records come from the buffer (not owned).
  bool m_bInstanced = false;
  uint32_t m_uInstanceCount = 0;
  BufferResource* m_pInstanceBuffer = nullptr;
  std::vector<Lod> m_vecLods;
};

namespace RenderableUtil {
// A renderable from renderable JSON: kind code (Asset 0, Characters 1, Parts 3,
// PartsFulltransform 4), two options (the second lets the JSON's "streaming" key apply) and a
// name for messages. Empty for another kind or a root that is not an object.
std::shared_ptr<Renderable> create(const Json::Value& root, uint8_t uKind, uint8_t uOption1, uint8_t uOption2,
                                   const std::string& sName);
// The renderable of a ".rend" file (renderable JSON) with materials of the category, named by its
// path; empty when the file cannot be read or is not a renderable (the reason is logged).
std::shared_ptr<Renderable> loadRenderable(const std::string& sPath, uint8_t uMaterialCategory);
} // namespace RenderableUtil
