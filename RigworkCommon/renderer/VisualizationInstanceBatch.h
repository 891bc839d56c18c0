#pragma once
// Many copies of one mesh, read from a renderable file (".rend"), drawn as instances with their own
// matrix, colour and texture slice: the mesh counterpart of BillboardBatch, with the same pages of
// 1024 GPU transforms, the same per-frame hide, add and submit, and the same growth. Every page's
// sub-meshes whose materials read instance transforms (flag 0x200) bind that page's
// "CB_TRANSFORMS"; those drawing in a visualisation queue (bits 26 to 37) bind the render state
// manager's "CB_VISUALIZATION_COLOR" of the batch's colour index. A page holds at most
// kMaxInstances (128 MiB of records); instances past that are refused with a logged line, once a
// frame. The owner fills the four settings before the first add. Main thread only.
#include "renderer/InstancePages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BufferResource;
class TextureResource;

// The per-instance vertex data of the full-transform mesh programs.
struct VisualizationInstance {
  float arrRows[3][4];     // rows 0 to 2 of the world matrix: rotation-scale terms, then translation
  uint32_t uColor;         // as the mesh programs read it: red in the top byte
  uint16_t uTransformSlot; // given: the transform key (page in bits 10-15); stored: the slot alone
  uint16_t uTextureIndex;  // slice of the batch's texture
  uint32_t arrReserved[2];
};
static_assert(sizeof(VisualizationInstance) == 64, "visualisation instances are 64 bytes");

class VisualizationInstanceBatch {
public:
  static constexpr uint32_t kStride = sizeof(VisualizationInstance);
  static constexpr uint64_t kMaxBytes = 134217728;
  static constexpr uint32_t kMaxInstances = uint32_t(kMaxBytes / kStride); // 2,097,152
  static constexpr uint32_t kInitialCapacity = 8;
  static constexpr uint64_t kVisualizationQueues = 0x3FFC000000ull; // queues 26 to 37

  struct Batch : rend::InstancePage<VisualizationInstance, kMaxBytes> {
    bool add(const VisualizationInstance& instance);
  };

  VisualizationInstanceBatch() = default;
  ~VisualizationInstanceBatch();
  VisualizationInstanceBatch(const VisualizationInstanceBatch&) = delete;
  VisualizationInstanceBatch& operator=(const VisualizationInstanceBatch&) = delete;

  // Appends to the page of the record's key (key >> 10), made on first use; the stored key is the
  // slot alone (key & 1023). Whether it was kept.
  bool addInstance(const VisualizationInstance& instance);
  void hide();
  void submit();
  // Hides, then releases every page's renderable, array and buffer; the path is forgotten.
  void destroy();

  const std::vector<std::unique_ptr<Batch>>& getBatches() const { return m_vecBatches; }

  std::string m_strRenderable;
  // In place of the first texture of sub-mesh 0 of lod 0; null keeps the file's own textures.
  TextureResource* m_pTexture = nullptr;
  uint64_t m_uRenderQueueMask = 0;
  uint8_t m_uColorIndex = 0;

private:
  std::unique_ptr<Batch> makeBatch(uint32_t uPage) const;

  std::vector<std::unique_ptr<Batch>> m_vecBatches;
};
