/*
 * Hands the terrain layer a stateless table of buffer operations and forwards each of them to
 * g_rigworkResourceManager, which is looked up anew on every call. Registration stores the address
 * of one file-level object, and unregistering withdraws that same address. The vertex layouts are
 * translated separately, once per variant, and then shared by reference.
 */
#include "Resources/VoxelTerrainResources.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "terrain/VoxelTerrainBuffers.h"
#include "terrain/VoxelTerrainWorld.h"

namespace {

std::vector<InputElement> toInputElements(const std::vector<terrain::VoxelVertexElement>& vecLayout) {
  std::vector<InputElement> vecElements;
  // The semantic index is narrowed to 8 bits; the order of the elements is kept.
  for (const terrain::VoxelVertexElement& element : vecLayout)
    vecElements.push_back({element.szSemantic, uint8_t(element.uSemanticIndex), element.uFormat, 0, true});
  return vecElements;
}

class ResourceVoxelBuffers final : public terrain::IVoxelTerrainBuffers {
public:
  BufferResource* uploadVertices(BufferResource* pBuffer, const void* pData, uint64_t uBytes,
                                 uint32_t uStride) const override {
    ResourceManager* pManager = g_rigworkResourceManager;
    if (!pManager || uStride == 0) return nullptr;
    // Only whole vertices are uploaded: 50 bytes at a stride of 16 become 48. The zero stride has
    // to be turned away first, since it would divide by zero here.
    const uint64_t uSize = uBytes / uStride * uStride;
    if (pBuffer) {
      // A failed recreation leaves the buffer registered and empty; it is still ours to free.
      pManager->recreateBuffer(pBuffer, pData, uSize, uStride, 0, resource::BufferUsage_Default);
      return pBuffer;
    }
    return pManager->createBuffer(pData, uSize, uStride, resource::BufferType_Vertex,
                                  "VoxelTerrainVertexBuffer", resource::BufferUsage_Default);
  }

  IndexBufferResource* uploadIndices(IndexBufferResource* pBuffer, const uint16_t* pData,
                                     uint64_t uBytes) const override {
    ResourceManager* pManager = g_rigworkResourceManager;
    if (!pManager) return nullptr;
    // Indices are 16 bits wide, so an odd byte count loses its last byte: 7 becomes 6.
    const uint64_t uSize = uBytes & ~uint64_t(1);
    if (pBuffer) {
      pManager->recreateIndexBuffer(pBuffer, pData, uSize, 0, resource::BufferUsage_Default);
      return pBuffer;
    }
    return pManager->createIndexBuffer(pData, uSize, false, "VoxelTerrainIndexBuffer",
                                       resource::BufferUsage_Default);
  }

  void destroyVertices(BufferResource* pBuffer) const override {
    if (g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(pBuffer);
  }
  void destroyIndices(IndexBufferResource* pBuffer) const override {
    if (g_rigworkResourceManager) g_rigworkResourceManager->destroyIndexBuffer(pBuffer);
  }

  bool canUploadFromWorkers() const override {
    const rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    // Without a device the answer is no, which keeps uploads off the workers.
    return pDevice && pDevice->supportsConcurrentCreates();
  }
};

const ResourceVoxelBuffers s_buffers;

} // namespace

const std::vector<InputElement>& voxelTerrainInputElements(bool bWithLod) {
  // Both lists are built on the first call, whichever is asked for, and live until the program
  // ends, so callers may keep the reference.
  static const std::vector<InputElement> s_leaf = toInputElements(terrain::VoxelTerrainWorld::vertexLayout());
  static const std::vector<InputElement> s_lod =
      toInputElements(terrain::VoxelTerrainWorld::vertexLayoutWithLod());
  return bWithLod ? s_lod : s_leaf;
}

void registerVoxelTerrainBuffers() { terrain::VoxelTerrainBuffers::set(&s_buffers); }

void unregisterVoxelTerrainBuffers() {
  // Clears the registration only while it is still this one; a table set later by someone else
  // stays in place.
  if (terrain::VoxelTerrainBuffers::get() == &s_buffers) terrain::VoxelTerrainBuffers::set(nullptr);
}
