#pragma once
// Engine-side buffers: vertex, instance and constant buffers (BufferResource) and index buffers
// (IndexBufferResource). The resource manager creates, registers, lends and destroys them; these
// are their own operations: create the GPU buffer, name it, write it and bind it.
#include "renderer/dx11/d3d11_buffer.h"

#include <cstdint>
#include <memory>
#include <string>

struct Pipeline;

class BufferResource {
public:
  BufferResource() = default;
  ~BufferResource();
  BufferResource(const BufferResource&) = delete;
  BufferResource& operator=(const BufferResource&) = delete;

  // Creates the GPU buffer (stride 0: the size itself); false when the renderer refuses it.
  bool create(const void* pData, uint64_t uSize, uint32_t uStride, resource::BufferType eType,
              resource::BufferUsage eUsage);
  // Drops the GPU buffer (released at once on the main thread, else at the next present).
  void releaseGpuBuffer();
  void setName(const std::string& sName);

  // Whole-buffer write: a discard map for dynamic buffers, a reported whole write for default
  // ones, nothing (reported) for the others.
  void writeData(const void* pData, uint64_t uSize);
  // Constant buffers at the slot of each stage of the stage flags; vertex buffers at the input
  // slot with their stride (a stride above 2047 is refused with an error line).
  void bind(uint32_t uSlot);
  // At the slots the pipeline's shaders declare under this buffer's name; nothing when they do not.
  void bindToPipeline(const Pipeline* pPipeline);
  void unbind(uint32_t uSlot);

  rend::D3D11Buffer* getBuffer() const { return m_pBuffer.get(); }
  uint64_t getBufferSize() const { return m_uSize; }
  uint32_t getStride() const { return m_uStride; }
  void setStride(uint32_t uStride) { m_uStride = uStride; }
  resource::BufferType getBufferType() const { return static_cast<resource::BufferType>(m_uBufferType); }
  resource::BufferUsage getUsage() const;
  uint64_t getNameHash() const { return m_uNameHash; }
  const std::string& getName() const { return m_sName; }
  uint32_t getSerial() const { return m_uSerial; }

  uint8_t m_uStageFlags = 3; // bit 0 vertex shader, bit 1 pixel shader
  // How a vertex buffer's vertices join: 2 triangle strip, 3 line list, anything else triangles.
  uint32_t m_uPrimitiveKind = 0;

private:
  uint64_t m_uNameHash = 0;
  std::string m_sName;
  std::unique_ptr<rend::D3D11Buffer> m_pBuffer;
  uint64_t m_uSize = 0;
  uint32_t m_uStride = 0;
  uint32_t m_uBufferType = resource::BufferType_Constant;
  uint32_t m_uSerial = 0;
};

class IndexBufferResource {
public:
  IndexBufferResource() = default;
  ~IndexBufferResource();
  IndexBufferResource(const IndexBufferResource&) = delete;
  IndexBufferResource& operator=(const IndexBufferResource&) = delete;

  bool create(const void* pData, uint64_t uSize, bool b32Bit, resource::BufferUsage eUsage);
  void releaseGpuBuffer();
  void setName(const std::string& sName);
  void writeData(const void* pData, uint32_t uSize);

  rend::D3D11IndexBuffer* getBuffer() const { return m_pBuffer.get(); }
  uint64_t getBufferSize() const { return m_pBuffer ? m_pBuffer->getSize() : 0; }
  bool is32Bit() const { return m_pBuffer && m_pBuffer->is32Bit(); }
  uint32_t getIndexCount() const { return m_pBuffer ? m_pBuffer->getIndexCount() : 0; }
  const std::string& getName() const { return m_sName; }
  uint32_t getSerial() const { return m_uSerial; }

private:
  std::unique_ptr<rend::D3D11IndexBuffer> m_pBuffer;
  std::string m_sName;
  uint32_t m_uSerial = 0;
};
