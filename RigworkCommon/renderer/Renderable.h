#pragma once
// A renderable: the unit every render system hands to the render scene. Levels of detail, finest
// first, each a list of drawn parts (sub-meshes) that pair a mesh range with a material, textures
// and constant buffers, drawn once for every instance. The material category says which
// materials it may use and how many bytes of extra data each instance carries beside its world
// rows (its instance data record). The renderable reader (RenderableUtil.h) builds most of them
// from ".rend" files; render systems, effects, characters and previews build the rest by hand.
//
// Threads: instance ids come from one atomic counter, sub-mesh ids from a locked free list and an
// atomic counter, so renderables may be built and destroyed on any thread. m_bSeenByCamera and
// m_uImpostorRequests change atomically (the culling jobs run in parallel); everything else is
// changed by one thread at a time: the builder, then the main thread between frames.
#include "Resources/Material.h"
#include "core/math/Aabb.h"
#include "core/math/Transform.h"
#include "renderer/ScissorRecord.h"

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AnimationCollection;
class BufferResource;
class IndexBufferResource;
class SkeletonResource;
class TextureResource;

namespace rend {

// The world box of one sub-mesh for one instance, kept by the render scene's per-frame update.
struct SubMeshInstanceBounds {
  uint32_t uRevision = 0;   // the instance transform's revision it was computed for
  uint32_t uInstanceId = 0; // the instance's id
  Aabb box;
  Vec3 centre{0.0f};
  float fNegRadius = 0.0f; // minus half the box diagonal
};

// One drawn part of a level of detail. A copy takes a new sub-mesh id; the destructor gives the
// id back.
struct RenderableSubMesh {
  RenderableSubMesh();
  RenderableSubMesh(const RenderableSubMesh& other);
  RenderableSubMesh& operator=(const RenderableSubMesh& other);
  ~RenderableSubMesh();

  // Takes the material, its id and its pass mask; null is reported ("pMaterial") and clears them.
  void setMaterial(const Material* pMaterial);
  // Takes the place of the shared buffer of the same name (by its name hash), else is appended.
  void setConstantBuffer(BufferResource* pBuffer);
  // The same on the buffers destroyed with the renderable.
  void addOwnedConstantBuffer(BufferResource* pBuffer);
  uint32_t getId() const { return m_uId; }

  Aabb m_bounds;          // mesh space, grown by the pose meshes
  float m_fRadius = 0.0f; // half the diagonal of m_bounds
  std::vector<SubMeshInstanceBounds> m_vecInstanceBounds;
  std::vector<TextureResource*> m_vecTextures;            // shader slot order
  std::vector<BufferResource*> m_vecConstantBuffers;      // shared, not destroyed here
  std::vector<BufferResource*> m_vecOwnedConstantBuffers; // destroyed by Renderable::destroy
  BufferResource* m_pVertexBuffer = nullptr;
  IndexBufferResource* m_pIndexBuffer = nullptr;
  IndexBufferResource* m_pAltIndexBuffer = nullptr; // the depth pass's index range, when it has one
  BufferResource* m_arrPoseBuffers[3] = {};
  uint32_t m_uVertexCount = 0;
  uint32_t m_uVertexStart = 0;
  uint32_t m_uIndexCount = 0;
  uint32_t m_uIndexStart = 0;
  uint32_t m_uAltIndexCount = 0;
  uint32_t m_uAltIndexStart = 0;
  uint64_t m_uPassMask = 0;
  uint32_t m_uMaterialId = 0;
  const Material* m_pMaterial = nullptr;
  Json::Value m_custom; // the sub-mesh's custom values, null when it has none
  std::string m_sName;  // material name in a sub-mesh map, "#" and the index in a sub-mesh list
  // How the draw joins its vertices: 6 instanced lines (the line batch), anything else triangles.
  uint8_t m_uDrawMode = 0;

private:
  void copyFields(const RenderableSubMesh& other);
  uint32_t m_uId;
};

// One timed event of an animation: an effect at a bone with parameters.
struct AnimationEvent {
  // A parameter value: kind 0 none, 1..4 that many floats, 9 a colour (four floats).
  struct Value {
    uint8_t uKind = 0;
    std::array<float, 4> arrValues{};
  };
  float fTime = 0.0f;
  float fWeight = 0.5f;
  std::string sEffect;
  std::string sBone = "root_jnt";
  bool bAttached = false;
  std::map<uint64_t, Value> mapParameters; // key: h = h x 101 + c over the name's bytes
};

// An animation of a level of detail, found by the XXH32 (seed 0) of its name.
struct LodAnimation {
  uint32_t uNameHash = 0;
  AnimationCollection* pCollection = nullptr;
  std::vector<AnimationEvent> vecEvents;
};

struct RenderableLod {
  std::vector<RenderableSubMesh> m_vecSubMeshes;
  const SkeletonResource* m_pSkeleton = nullptr;
  AnimationCollection* m_pMeshAnimations = nullptr;
  std::vector<LodAnimation> m_vecAnimations;
  std::string m_sMeshPath;
};

// The boxes of a level's sub-meshes, in sub-mesh order.
inline std::vector<Aabb> lodBounds(const RenderableLod& lod) {
  std::vector<Aabb> vec;
  vec.reserve(lod.m_vecSubMeshes.size());
  for (const RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
    vec.push_back(subMesh.m_bounds);
  return vec;
}

// One drawn instance: its transform and what the render scene keeps of it. A new instance has a
// new id, culling words 0 and identity world rows.
struct RenderableInstance {
  RenderableInstance();
  explicit RenderableInstance(const Transform& transform);
  // Keeps the id and culling data; the transform is assigned (it counts as a change).
  RenderableInstance(const RenderableInstance& other);
  RenderableInstance& operator=(const RenderableInstance& other) = default;
  // The next instance id (one process-wide counter, never reused).
  static uint32_t takeInstanceId();

  Transform m_transform;
  uint32_t m_uInstanceId = 0;
  uint32_t m_uRevisionProcessed = 0;
  Vec3 m_vCentre{0.0f};
  float m_fRadius = 0.0f;
  // The world matrix as three rows of four (rotation-scale terms, then the translation): what the
  // GPU reads per instance.
  std::array<Vec4, 3> m_arrRows{Vec4(1.0f, 0.0f, 0.0f, 0.0f), Vec4(0.0f, 1.0f, 0.0f, 0.0f),
                                Vec4(0.0f, 0.0f, 1.0f, 0.0f)};
};

// The extra per-instance data of each category: kCategory, kSize bytes (the material's instance
// stride minus the 48 bytes of world rows).
struct InstanceDataAsset {
  static constexpr uint8_t kCategory = MaterialCategory_Asset;
  static constexpr uint32_t kSize = 48;
  std::array<float, 9> arrInverse{1, 0, 0, 0, 1, 0, 0, 0, 1}; // inverse of the upper 3 x 3, row by row
  uint32_t uColor = 0xFFFFFFFF;
  uint32_t arrZero[2] = {};
};
struct InstanceDataCharacters {
  static constexpr uint8_t kCategory = MaterialCategory_Characters;
  static constexpr uint32_t kSize = 0;
};
struct InstanceDataPartsFulltransform {
  static constexpr uint8_t kCategory = MaterialCategory_PartsFulltransform;
  static constexpr uint32_t kSize = 16;
  std::array<uint8_t, 16> arrBytes{}; // packed colour (red in the top byte) first
};
struct InstanceDataText {
  static constexpr uint8_t kCategory = MaterialCategory_Text;
  static constexpr uint32_t kSize = 8;
  std::array<uint8_t, 8> arrBytes{};
};
struct InstanceDataEffect {
  static constexpr uint8_t kCategory = MaterialCategory_SlantsFulltransform;
  static constexpr uint32_t kSize = 8;
  std::array<uint8_t, 8> arrBytes{};
};

// Flag bits of Renderable::m_uFlags.
enum RenderableFlag : uint16_t {
  RenderableFlag_Visible = 0x1,        // copied from m_bVisible each frame
  RenderableFlag_Pickable = 0x2,       // answers the scene's cone queries
  RenderableFlag_CullInstances = 0x4,  // copied from m_bCullInstances each frame
  RenderableFlag_InstanceBuffer = 0x8, // instances come from m_pInstanceBuffer: one draw per sub-mesh
  RenderableFlag_Occluder = 0x10,
};

inline constexpr uint64_t kVisualizationPassMask = 0x3FFC000000ull;

class Renderable {
public:
  using SubMesh = RenderableSubMesh;
  using Lod = RenderableLod;
  // Material categories by the names the builders use.
  enum Kind : uint8_t {
    Asset = MaterialCategory_Asset,
    Characters = MaterialCategory_Characters,
    Parts = MaterialCategory_Parts,
    PartsFulltransform = MaterialCategory_PartsFulltransform,
    Shapes = MaterialCategory_SlantsFulltransform,
    Lines = MaterialCategory_Lines,
  };
  // A renderable of the category with that many levels, each with that many default sub-meshes.
  explicit Renderable(uint8_t eCategory = MaterialCategory_Asset, uint32_t uLodCount = 0,
                      uint32_t uSubMeshCount = 0);
  ~Renderable();
  Renderable(const Renderable&) = delete;
  Renderable& operator=(const Renderable&) = delete;
  // Moves everything (builders that assemble one before placing it); the source is left empty.
  Renderable(Renderable&& other) noexcept;

  // Destroys the owned constant buffers (while the resource manager exists) and frees the rest.
  void destroy();
  // Whether every level has sub-meshes whose materials exist, are of the category and share one
  // instance stride, and whether the instances hold enough extra data for that stride.
  bool isValid() const;
  uint8_t getMaterialCategory() const { return m_eMaterialCategory; }
  // Named colour lists from a JSON object (keys in ascending order; the first is the default).
  void setDefaultColors(const Json::Value& value);
  // Marks every texture as used now, so that texture streaming keeps them.
  void touchTextures();
  // RenderableSubMesh::setConstantBuffer on every sub-mesh of every level.
  void setConstantBuffer(BufferResource* pBuffer);

  // Typed instances: the record's category must be the renderable's (else "ValidateInstanceData
  // <InstanceData>()" is reported and the operation goes on).
  template <typename Data> size_t addInstance(const Transform& transform, const Data& data) {
    validateInstanceData(Data::kCategory);
    m_vecInstances.emplace_back(transform);
    appendInstanceBytes(&data, Data::kSize);
    return m_vecInstances.size() - 1;
  }
  template <typename Data> void resizeInstances(size_t uCount) {
    validateInstanceData(Data::kCategory);
    resizeInstanceRecords(uCount, Data::kSize);
  }
  template <typename Data> bool setInstanceData(size_t uIndex, const Transform& transform, const Data&) {
    validateInstanceData(Data::kCategory);
    return setInstanceData(uIndex, transform);
  }
  // The transform of instance uIndex; an index past the list is reported and nothing is written.
  bool setInstanceData(size_t uIndex, const Transform& transform);
  // Null (after the report) for an index past the list.
  RenderableInstance* getInstanceData(size_t uIndex);
  // The extra data bytes of instance uIndex (size bytes from the category's record), or null.
  uint8_t* getInstanceBytes(size_t uIndex, uint32_t uSize);
  // Instance 0 set to the transform, or added when there is none.
  template <typename Data> void setSingleInstance(const Transform& transform, const Data& data) {
    if (m_vecInstances.empty())
      addInstance(transform, data);
    else
      setInstanceData(0, transform, data);
  }

  uint8_t m_eMaterialCategory = MaterialCategory_Asset;
  std::vector<RenderableLod> m_vecLods;
  std::vector<RenderableInstance> m_vecInstances;
  std::vector<uint8_t> m_instanceData; // capacity grows to 2^ceil(log2(size + 1))
  uint8_t m_bInList = 0;
  uint8_t m_bValid = 0;
  std::atomic<uint8_t> m_bSeenByCamera{0};
  uint32_t m_uInstanceCount = 0;               // with an instance buffer
  BufferResource* m_pInstanceBuffer = nullptr; // used with flag RenderableFlag_InstanceBuffer
  uint16_t m_uFlags = RenderableFlag_Visible;
  uint8_t m_bVisible = 1;
  // The rectangle its draws are clipped to, while enabled (previews in the 2D layers).
  ScissorRecord m_scissor;
  uint8_t m_bCullInstances = 0;
  uint16_t m_eScene = 0; // the scene its owner shows it in; 4 or more: none
  uint64_t m_uPassMask = 0;
  Vec4 m_vColor{1.0f};
  std::string m_sDefaultColorName;
  std::map<std::string, std::vector<uint32_t>> m_mapDefaultColors;
  std::vector<float> m_vecLodMinViewSize;
  float m_fImpostorThreshold = 0.0f;
  float m_fImpostorPush = 0.0f;
  float m_fSmallestVisibleSize = 18.0f;
  int32_t m_iImpostorIndex = -1;
  std::atomic<uint32_t> m_uImpostorRequests{0};
  std::string m_sName;
  // Ours beside the common fields: shape renderables carry their kind's value (debris and render
  // handles read it); the textures were asked for with streaming.
  uint32_t m_uKindValue = 0;
  bool m_bStreaming = true;
  // Drawn by the asset render system from the instances of its world (terrain assets,
  // harvestables, kinematics), not listed in a scene.
  bool m_bAsset = false;

private:
  void validateInstanceData(uint8_t eCategory) const;
  void appendInstanceBytes(const void* pData, uint32_t uSize);
  void resizeInstanceRecords(size_t uCount, uint32_t uSize);
};

} // namespace rend

using Renderable = rend::Renderable;
