/*
 * Wraps the renderer's vertex, constant and index buffers with what the engine keeps around them:
 * a name, a stride, a stage mask and a serial number. A successful create makes the GPU object and
 * takes the next serial; before it, and after releaseGpuBuffer, writes and binds return without
 * touching the device. Binding goes either to a slot the caller gives or, through the hash of the
 * name, to the slots a pipeline's shader program lists. The two serial counters are shared by the
 * instances of each class.
 */
#include "Resources/BufferResource.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"

#include <xxhash.h>

#include <atomic>

namespace {

// fetch_add gives the value before the addition, so the first buffer gets serial 0, which is also
// what a resource holds before its first create. The two counts are separate: a vertex buffer and
// an index buffer can carry the same serial.
std::atomic<uint32_t> s_uBufferSerial{0};
std::atomic<uint32_t> s_uIndexBufferSerial{0};

// Out of line: the message's stream would otherwise give every bind a large stack frame and the
// saving of every register, and a bind is one of the most frequent calls of a frame.
[[gnu::cold, gnu::noinline]] void reportStrideTooLarge(uint32_t uStride) {
  RW_LOG_ERROR("D3D11Device::bindVertexBuffer failed uStride was too large! uStride '", uStride, "'");
}

} // namespace

BufferResource::~BufferResource() = default;

resource::BufferUsage BufferResource::getUsage() const {
  return m_pBuffer ? m_pBuffer->getUsage() : resource::BufferUsage_Default;
}

bool BufferResource::create(const void* pData, uint64_t uSize, uint32_t uStride, resource::BufferType eType,
                            resource::BufferUsage eUsage) {
  if (m_pBuffer != nullptr) RW_ASSERT_TEXT("m_pBuffer == nullptr");
  m_pBuffer = std::make_unique<rend::D3D11Buffer>();
  // A name set before create had no GPU buffer to go to, so it is passed on here.
  m_pBuffer->setName(m_sName);
  m_uBufferType = eType;
  // Stride 0 with a size of 256 reaches the renderer as stride 256, while m_uStride keeps the
  // caller's 0.
  if (!m_pBuffer->create(pData, uSize, uStride != 0 ? uStride : static_cast<uint32_t>(uSize), eType, eUsage))
    return false;
  m_uSize = m_pBuffer->getSize();
  m_uStride = uStride;
  m_uSerial = s_uBufferSerial.fetch_add(1);
  return true;
}

// Name, stride, type and serial stay, so create can run again on the same object; its assertion
// wants m_pBuffer to be null.
void BufferResource::releaseGpuBuffer() {
  m_pBuffer.reset();
  m_uSize = 0;
}

void BufferResource::setName(const std::string& sName) {
  m_sName = sName;
  // This hash is what bindToPipeline looks up in the program's slot maps, so the name has to match
  // the one the shader declares.
  m_uNameHash = sName.empty() ? 0 : XXH3_64bits(sName.data(), sName.size());
  if (m_pBuffer) m_pBuffer->setName(sName);
}

void BufferResource::writeData(const void* pData, uint64_t uSize) {
  if (!m_pBuffer) return;
  const resource::BufferUsage eUsage = m_pBuffer->getUsage();
  if (eUsage == resource::BufferUsage_Dynamic) {
    // One upload of what is written: mapping with a discard makes the driver find new storage for
    // every write, and the frame writes its constant buffers many times.
    if (uSize > m_pBuffer->getSize()) RW_ASSERT_TEXT("uRowPitch >= uSize");
    m_pBuffer->writeFront(pData, std::min<uint64_t>(uSize, m_pBuffer->getSize()));
  } else if (eUsage == resource::BufferUsage_Default) {
    RW_ASSERT_TEXT("false && \"Called writeData on a BufferUsage_Default buffer.\"");
    m_pBuffer->updateSubresource(pData, uSize);
  } else {
    RW_ASSERT_TEXT("m_usage == resource::BufferUsage_Dynamic || m_usage == resource::BufferUsage_Default && "
                   "\"Write data is only supported by Dynamic and Default usage\"");
  }
}

void BufferResource::bind(uint32_t uSlot) {
  if (!m_pBuffer) return;
  // setStride on this class changes m_uStride alone; the GPU buffer's own copy is brought in line
  // here, at the next bind.
  if (m_pBuffer->getStride() != m_uStride) m_pBuffer->setStride(m_uStride);
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (m_uBufferType == resource::BufferType_Constant) {
    if (!pDevice) return;
    // Straight to the context: a bind is one of the most frequent calls of a frame.
    gpu::Context& context = *pDevice->getContext();
    gpu::Buffer* pBuffer = m_pBuffer->getBuffer();
    if (m_uStageFlags & 1) context.setVertexConstantBuffers(uSlot, 1, &pBuffer);
    if (m_uStageFlags & 2) context.setPixelConstantBuffers(uSlot, 1, &pBuffer);
    return;
  }
  if (m_uStride > rend::D3D11Limits::s_MaxVertexStride) {
    reportStrideTooLarge(m_uStride);
    return;
  }
  if (!pDevice) return;
  gpu::Buffer* pBuffer = m_pBuffer->getBuffer();
  const uint32_t uStride = m_uStride, uOffset = 0;
  pDevice->getContext()->setVertexBuffers(uSlot, 1, &pBuffer, &uStride, &uOffset);
}

// The program's maps from name hash to slot decide which stages get the buffer; m_uStageFlags is
// not consulted on this path.
void BufferResource::bindToPipeline(const Pipeline* pPipeline) {
  if (!m_pBuffer || !pPipeline || !pPipeline->pProgram) return;
  const rend::D3D11ShaderProgram& program = *pPipeline->pProgram;
  if (auto found = program.m_mapVertexConstantSlots.find(m_uNameHash);
      found != program.m_mapVertexConstantSlots.end())
    m_pBuffer->bindVertexShaderConstants(found->second);
  // A pipeline with an empty pixel entry, such as a depth-only one, has no pixel stage to bind to.
  if (pPipeline->desc.sPixelShader.empty()) return;
  if (auto found = program.m_mapPixelConstantSlots.find(m_uNameHash);
      found != program.m_mapPixelConstantSlots.end())
    m_pBuffer->bindPixelShaderConstants(found->second);
}

// Works without a GPU buffer, so a slot can still be cleared after releaseGpuBuffer. The slot and
// the stage flags must be those of the bind, or a stage keeps the old buffer.
void BufferResource::unbind(uint32_t uSlot) {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (!pDevice) return;
  gpu::Context& context = *pDevice->getContext();
  gpu::Buffer* pNull = nullptr;
  if (m_uBufferType == resource::BufferType_Constant) {
    if (m_uStageFlags & 1) context.setVertexConstantBuffers(uSlot, 1, &pNull);
    if (m_uStageFlags & 2) context.setPixelConstantBuffers(uSlot, 1, &pNull);
    return;
  }
  const uint32_t uZero = 0;
  context.setVertexBuffers(uSlot, 1, &pNull, &uZero, &uZero);
}

IndexBufferResource::~IndexBufferResource() = default;

// Unlike BufferResource::create, this may be called while a buffer is held: the assignment
// destroys the old one. Each success takes a new serial.
bool IndexBufferResource::create(const void* pData, uint64_t uSize, bool b32Bit,
                                 resource::BufferUsage eUsage) {
  m_pBuffer = std::make_unique<rend::D3D11IndexBuffer>();
  m_pBuffer->setName(m_sName);
  if (!m_pBuffer->create(pData, uSize, b32Bit, eUsage)) return false;
  m_uSerial = s_uIndexBufferSerial.fetch_add(1);
  return true;
}

void IndexBufferResource::releaseGpuBuffer() { m_pBuffer.reset(); }

void IndexBufferResource::setName(const std::string& sName) {
  m_sName = sName;
  if (m_pBuffer) m_pBuffer->setName(sName);
}

void IndexBufferResource::writeData(const void* pData, uint32_t uSize) {
  if (m_pBuffer) m_pBuffer->writeData(pData, uSize);
}
