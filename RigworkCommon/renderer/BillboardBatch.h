#pragma once
// Many small camera-facing quads (icons, markers, dots) of one billboard material and one texture
// array, drawn as instances of one shared quad mesh. The instances are kept on the CPU per page of
// 1024 GPU transforms (page = transform id / 1024) and uploaded into one instance buffer per page
// once a frame, so a material that reads instance transforms (flag 0x200) binds the one
// "CB_TRANSFORMS" page its instances refer to: one draw per page, never per billboard.
//
// An owner rebuilds its billboards every frame: hide, any number of adds, submit; destroy when it
// goes away. Arrays and buffers grow by doubling and never shrink. A page holds at most
// kMaxInstances (128 MiB of records); instances past that are refused with a logged line, once a
// frame. Main thread only: nothing here is locked.
#include "core/math/MathTypes.h"
#include "renderer/InstancePages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BufferResource;
class TextureResource;
struct Material;

// The per-instance vertex data of the billboard programs.
struct BillboardInstance {
  float vPosition[3];     // centre: world space, or in its transform's space for materials that read them
  uint32_t uTextureIndex; // slice of the batch's texture array; all bits set: untextured
  float arrColour[4];     // red, green, blue, alpha
  float vSize[2];         // width, height
  float fTransformSlot;   // 0 to 1023: the transform's slot within the batch's page
  uint32_t uReserved;
};
static_assert(sizeof(BillboardInstance) == 48, "billboard instances are 48 bytes");

class BillboardBatch {
public:
  static constexpr uint32_t kStride = sizeof(BillboardInstance);
  static constexpr uint64_t kMaxBytes = 134217728; // the vertex-buffer size limit
  static constexpr uint32_t kMaxInstances = uint32_t(kMaxBytes / kStride);
  static constexpr uint32_t kInitialCapacity = 8;
  static constexpr uint32_t kPageSize = 1024;
  static constexpr uint32_t kNoTexture = 0xFFFFFFFFu;

  // A page; add appends a copy with its slot reduced to the low 10 bits of its integer part,
  // refused (and logged once a frame) when the page holds kMaxInstances already. Whether it was kept.
  struct Batch : rend::InstancePage<BillboardInstance, kMaxBytes> {
    bool add(const BillboardInstance& instance);
  };

  BillboardBatch() = default;
  ~BillboardBatch();
  BillboardBatch(const BillboardBatch&) = delete;
  BillboardBatch& operator=(const BillboardBatch&) = delete;

  // The material of the billboard category by name ("m_pMaterial" reported when missing), the
  // render queue mask of every page's renderable, the texture array bound first (may be null) and
  // the quad drawn per instance. Makes no page yet.
  void init(const std::string& sMaterial, uint64_t uRenderQueueMask, TextureResource* pTexture,
            BufferResource* pMesh);
  // The page of the value's transform id (value >> 10), made on first use.
  Batch* getBatch(uint32_t uValue);
  // A billboard of page 0, slot 0.
  void addBillboard(const Vec3& position, const Vec2& size, const Vec4& colour, uint32_t uTextureIndex);
  // Every page out of its scene's list and emptied.
  void hide();
  // Uploads every page with instances and lists its renderable; an empty page stays hidden.
  void submit();
  // Hides, then releases every page's renderable, array and buffer.
  void destroy();

  const Material* getMaterial() const { return m_pMaterial; }
  uint64_t getRenderQueueMask() const { return m_uRenderQueueMask; }
  const std::vector<std::unique_ptr<Batch>>& getBatches() const { return m_vecBatches; }

private:
  std::unique_ptr<Batch> makeBatch(uint32_t uPage) const;

  const Material* m_pMaterial = nullptr;
  BufferResource* m_pMesh = nullptr;
  TextureResource* m_pTexture = nullptr;
  uint64_t m_uRenderQueueMask = 0;
  std::vector<std::unique_ptr<Batch>> m_vecBatches; // by page; null until used
};
