#pragma once
// Decals: the catalogue of decal descriptions read once at start-up from the decal sets (each set
// a JSON file naming its diffuse, normal and AGS sheets and its decals, each decal a rectangle of a
// 16 x 16 grid over its 2048 x 2048 sheets, the G-buffer channels it writes and its glow), the
// three sheet texture arrays, and the drawing of the decals submitted for a frame: culled against
// the camera, the nearest 400 sorted by draw order and state, written into one constant buffer and
// drawn as instances of a unit box whose pixel shader projects the sheets onto the G-buffer
// surfaces inside it (those whose stencil marks them as decal receivers). Owned by the render state
// manager; main thread only: writers, prepare and render must not overlap.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}
namespace rend {
class Renderer;
}
class BufferResource;
class TextureResource;
struct Frustum;
struct Pipeline;

enum DecalMaterial : uint32_t {
  DecalMaterial_Dif = 1,
  DecalMaterial_Nor = 2,
  DecalMaterial_Ags = 4,
  DecalMaterial_Ao = 8,
};

struct DecalDescription {
  Vec2 vUvOffset{0.0f};
  Vec2 vUvSize{0.0f};
  uint32_t uMaterialId = 0;
  uint32_t uDifSlice = 0, uNorSlice = 0, uAgsSlice = 0;
  uint32_t uStencilRef = 0;
  uint32_t uGlow = 0;
};

// One decal submitted for the frame: the box it projects within, its colour (red in bits 0 to 7),
// its decal id and its draw order (low 10 bits, lower drawn first).
struct CPUDecal {
  Transform transform;
  uint32_t uColor = 0;
  uint32_t uDecalId = 0;
  uint32_t uOrder = 0;
};

// The pixel-shader define lists of material ids 1 to 11 (index id - 1); an empty list is an
// invalid id.
const std::array<std::vector<std::string>, 11>& getDecalShaderDefines();

class DecalManager {
public:
  static constexpr const char* kDecalSetsFile = "$SURVIVAL_DATA/Decals/decalsets.json";
  static constexpr uint32_t kSheetSize = 2048;
  static constexpr uint32_t kMaxSubmitted = 1024;
  static constexpr uint32_t kMaxVisible = 400;
  static constexpr uint32_t kGpuDecalBytes = 128;
  // Decal list and set files larger than this are refused unread.
  static constexpr uint64_t kMaxFileBytes = 4u << 20;

  struct Category {
    std::string sName;
    uint32_t uSetIndex = 0;
  };
  struct ListEntry {
    std::string sName;
    uint32_t uPosition = 0;
  };

  DecalManager();
  ~DecalManager();
  DecalManager(const DecalManager&) = delete;
  DecalManager& operator=(const DecalManager&) = delete;

  // Reads the list file, every set file it names and the sheets. A missing or malformed file is
  // logged by name; bad entries are skipped and reading goes on.
  void loadDecalSets() { loadDecalSets(kDecalSetsFile); }
  void loadDecalSets(const std::string& sListPath);
  // The id of the decal with that uuid; 0 (logged) when none has it.
  uint32_t findDecal(const Uuid& uuid) const;
  const std::vector<ListEntry>& getDecalList(uint32_t uIndex) const;
  uint32_t getDecalOffset(uint32_t uIndex) const;

  // Appends a decal for this frame; false (nothing added) once kMaxSubmitted are submitted.
  bool submit(const CPUDecal& decal);
  // Culls, sorts and writes the constant buffer for one camera; bNormalsNeeded becomes true when a
  // visible decal writes normals (the caller then copies the normal target before render).
  void prepare(const Frustum& frustum, const Mat4& view, bool& bNormalsNeeded);
  // Draws the visible decals of the last prepare into the caller's bound G-buffer targets, with the
  // depth copy at pixel slot 0 and the normal copy at slot 1 bound by the caller.
  void render(rend::Renderer& renderer);
  // Called by the frame's end: the next frame submits afresh.
  void endFrame() { m_uCPUDecalCount = 0; }

  // The catalogue.
  Uuid* m_pDecalUuids = nullptr;
  DecalDescription* m_pDecalDescriptions = nullptr;
  uint32_t m_uDecalsSize = 0;
  uint32_t m_uDecalsCapacity = 0;
  std::vector<Category> m_vecDecalCategories;
  std::vector<std::vector<ListEntry>> m_vecDecalLists;
  std::vector<uint32_t> m_vecDecalOffsets;
  std::array<TextureResource*, 3> m_vecTextureArrays{};

  // Drawing.
  BufferResource* m_pDecalBox = nullptr;
  BufferResource* m_pDecalConstantBuffer = nullptr;
  BufferResource* m_pDecalOffsetConstantBuffer = nullptr;
  std::array<const Pipeline*, 11> m_vecDecalPipelines{};
  std::array<CPUDecal, kMaxSubmitted> m_arrCPUDecals{};
  uint32_t m_uCPUDecalCount = 0;
  std::array<std::pair<float, uint32_t>, kMaxSubmitted> m_arrDecalDistances{};
  std::array<std::pair<uint32_t, uint32_t>, kMaxVisible> m_arrVisibleDecals{};
  uint32_t m_uVisibleDecalCount = 0;
  // What the last render did, for tests: draw calls made and the first index of each.
  std::vector<uint32_t> m_vecLastBatchFirsts;

  // The parts of loading, for tests.
  static bool readDecalDescription(const Json::Value& object, const std::array<uint32_t, 3>& arrSheetCounts,
                                   DecalDescription& out, Uuid& outUuid);
  static uint32_t sortKey(const CPUDecal& decal, const DecalDescription& description, bool bNearPlane);

private:
  void createDrawingResources();
  void readDecalSetList(const std::string& sListPath, std::array<std::vector<std::string>, 3>& arrSheets);
  bool readDecalSet(const std::string& sPath, std::array<std::vector<std::string>, 3>& arrSheets);
  void appendDecal(const Uuid& uuid, const DecalDescription& description);
  void freeCatalogue();
};
