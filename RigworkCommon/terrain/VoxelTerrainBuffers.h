#pragma once
// The GPU buffers of voxel terrain meshes. The terrain layer sits below the resource manager, so it
// owns this question and the resource side answers it: the program registers its implementation
// at start-up (and takes it back at shutdown). Without one, meshes are made and counted but no
// buffer holds them, which is what a program without rendering wants.
#include <cstdint>

class BufferResource;
class IndexBufferResource;

namespace terrain {

class IVoxelTerrainBuffers {
public:
  virtual ~IVoxelTerrainBuffers() = default;
  // The vertex buffer holding the bytes: pBuffer recreated with them, or, without one, a new buffer
  // named "VoxelTerrainVertexBuffer" with the stride. Null when the buffer could not be made (the
  // old one is then kept by the caller).
  virtual BufferResource* uploadVertices(BufferResource* pBuffer, const void* pData, uint64_t uBytes,
                                         uint32_t uStride) const = 0;
  // The same for 16-bit indices and "VoxelTerrainIndexBuffer".
  virtual IndexBufferResource* uploadIndices(IndexBufferResource* pBuffer, const uint16_t* pData,
                                             uint64_t uBytes) const = 0;
  virtual void destroyVertices(BufferResource* pBuffer) const = 0;
  virtual void destroyIndices(IndexBufferResource* pBuffer) const = 0;
  // Whether buffers may be made on the meshing workers; otherwise uploads wait for the meshing
  // thread.
  virtual bool canUploadFromWorkers() const = 0;
};

namespace VoxelTerrainBuffers {
// Null unregisters. The implementation must stay alive until it unregisters; buffers made through
// it are freed through it.
void set(const IVoxelTerrainBuffers* pBuffers);
const IVoxelTerrainBuffers* get();
} // namespace VoxelTerrainBuffers

} // namespace terrain
