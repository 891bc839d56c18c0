#pragma once
// Vertex and constant buffers (D3D11Buffer) and index buffers (D3D11IndexBuffer): creation within
// the device's limits, whole writes, maps and constant-buffer binds. The resource manager's buffer
// resources own them.
#include "renderer/dx11/d3d11_resource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gpu {
class Buffer;
}

namespace resource {

enum BufferType : uint32_t { BufferType_Constant = 0, BufferType_Vertex = 1 };

enum BufferUsage : uint32_t {
  BufferUsage_Default = 0,
  BufferUsage_Dynamic = 1,
  BufferUsage_Immutable = 2,
  BufferUsage_Staging = 3,
};

} // namespace resource

namespace rend {

struct D3D11Limits {
  static constexpr uint64_t s_VertexBufferSize = 134217728; // vertex and index buffers
  static constexpr uint64_t s_CBufferSize = 65536;
  static constexpr uint32_t s_MaxVertexStride = 2047; // the largest stride a vertex buffer binds with
};

class D3D11Buffer final : public D3D11Resource {
public:
  ~D3D11Buffer() override;
  // False when the size breaks the type's limit (reported) or the device refused the buffer
  // (logged by the device).
  bool create(const void* pData, uint64_t uSize, uint32_t uStride, resource::BufferType eType,
              resource::BufferUsage eUsage);
  // Whole-buffer write of a default-usage buffer.
  void updateSubresource(const void* pData, uint64_t uSize);
  // Writes the first uSize bytes of a dynamic buffer; more than the buffer holds writes nothing. Up
  // to kWrittenCopyLimit bytes it is one upload without mapping (the rest keeps what it held), the
  // buffer keeps a copy of what it was last written, and the same bytes again send nothing; a
  // larger write maps the buffer with a discard (the rest is then undefined).
  // A constant buffer written whole keeps up to kConstantVersions native buffers, each with the
  // bytes it holds: bytes one of them holds make it the bound one without an upload, other bytes go
  // into the one longest unused (so a buffer rewritten for every pass of a frame is not rewritten
  // under the draws that still read it). The context's slots holding the old one take the new.
  void writeFront(const void* pData, uint64_t uSize);
  static constexpr uint64_t kWrittenCopyLimit = 4096;
  // writeFront, and a mark of the version it left current when that was a whole write of a constant
  // buffer (otherwise an empty one), for a caller that writes the very same bytes again later:
  // writeAgain(mark) then makes a version holding them current, as writeFront would, without
  // handing the bytes over, and is refused (false) once that version's bytes have changed.
  struct WrittenMark {
    uint64_t uStamp = 0;
    size_t uVersion = 0;
  };
  WrittenMark writeFrontMarked(const void* pData, uint64_t uSize);
  bool writeAgain(const WrittenMark& mark);
  static constexpr uint32_t kConstantVersions = 8;
  // Maps a dynamic buffer (the caller unmaps through the context). 1 or -15.
  int32_t map(void** ppData, uint32_t* pRowPitch, uint32_t uMapType);
  void unmap();
  void bindVertexShaderConstants(uint32_t uSlot);
  void bindPixelShaderConstants(uint32_t uSlot);

  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override;
  gpu::Buffer* getBuffer() const { return m_pBuffer.get(); }
  uint64_t getSize() const { return m_uSize; }
  uint32_t getStride() const { return m_uStride; }
  void setStride(uint32_t uStride) { m_uStride = uStride; }
  resource::BufferType getBufferType() const { return m_bufferType; }
  resource::BufferUsage getUsage() const { return m_usage; }

private:
  // The buffer binds and writes use: its own until a write makes another version current, then
  // pointing (without a share) at the buffer its version owns.
  std::shared_ptr<gpu::Buffer> m_pBuffer;
  uint64_t m_uSize = 0;
  uint32_t m_uStride = 0;
  resource::BufferType m_bufferType = resource::BufferType_Constant;
  resource::BufferUsage m_usage = resource::BufferUsage_Default;
  // The native buffers written through writeFront with the bytes each holds (empty when not
  // known); m_pBuffer is one of them. Empty until the first write.
  struct Version {
    std::shared_ptr<gpu::Buffer> pBuffer;
    std::vector<uint8_t> vecBytes;
    uint64_t uLastUse = 0;
    // The first 8 of vecBytes (0 when it holds fewer), beside the version so that the versions a
    // write's bytes differ from there are passed over without reading their bytes.
    uint64_t uHead = 0;
    // Taken afresh from a count shared by all buffers whenever vecBytes changes (0 while unknown),
    // so that a mark names these bytes in this buffer only.
    uint64_t uStamp = 0;
  };
  std::vector<Version> m_vecVersions;
  uint64_t m_uWrites = 0;
  // The write that last left a whole constant block current.
  uint64_t m_uLastWholeWrite = 0;
  // Where in m_vecVersions the current buffer's version was last seen (checked before use).
  size_t m_uCurrentVersion = 0;
  Version& currentVersion();
  Version& findCurrentVersion();
  void makeCurrent(Version& version);
};

class D3D11IndexBuffer final : public D3D11Resource {
public:
  ~D3D11IndexBuffer() override;
  // False for a buffer above the vertex-buffer limit (reported) or one the device refused; a zero
  // size is reported and tried.
  bool create(const void* pData, uint64_t uSize, bool b32Bit, resource::BufferUsage eUsage);
  // Writes bytes 0..uByteCount of a default-usage index buffer.
  void updateRange(const void* pData, uint32_t uByteCount);
  // Writes the whole data the way buffer resources do: a discard map for dynamic buffers, a
  // reported whole write for default ones, nothing otherwise.
  void writeData(const void* pData, uint32_t uSize);

  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override;
  gpu::Buffer* getBuffer() const { return m_pBuffer.get(); }
  uint64_t getSize() const { return m_uSize; }
  bool is32Bit() const { return m_b32Bit; }
  uint32_t getIndexCount() const { return static_cast<uint32_t>(m_uSize / (m_b32Bit ? 4u : 2u)); }
  resource::BufferUsage getUsage() const { return m_eUsage; }

private:
  std::shared_ptr<gpu::Buffer> m_pBuffer;
  uint64_t m_uSize = 0;
  bool m_b32Bit = false;
  resource::BufferUsage m_eUsage = resource::BufferUsage_Default;
};

// Native usage and CPU access of a buffer usage (any unknown value counts as default).
void describeBufferUsage(uint32_t uUsage, uint32_t& uNativeUsage, uint32_t& uCpuAccess);

} // namespace rend
