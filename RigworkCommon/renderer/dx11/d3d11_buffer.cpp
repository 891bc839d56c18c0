/*
 * Creates native buffers from engine usages and types, and carries writes, maps and binds to them
 * through the device and its context. A constant buffer can own several native buffers, called
 * versions; m_pBuffer names the one in use, and writeFront picks or fills a version before
 * makeCurrent switches to it. The bytes remembered for a version must match what the native buffer
 * holds, so each path that changes the contents in a way not tracked forgets them. Index buffers
 * have a single native buffer and remember no bytes.
 */
#include "renderer/dx11/d3d11_buffer.h"

#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace rend {

void describeBufferUsage(uint32_t uUsage, uint32_t& uNativeUsage, uint32_t& uCpuAccess) {
  switch (uUsage) {
  case resource::BufferUsage_Dynamic:
    uNativeUsage = static_cast<uint32_t>(gpu::Usage::Dynamic);
    uCpuAccess = gpu::CpuAccess::Write;
    break;
  case resource::BufferUsage_Immutable:
    uNativeUsage = static_cast<uint32_t>(gpu::Usage::Immutable);
    uCpuAccess = 0;
    break;
  case resource::BufferUsage_Staging:
    uNativeUsage = static_cast<uint32_t>(gpu::Usage::Staging);
    uCpuAccess = gpu::CpuAccess::Write;
    break;
  default:
    uNativeUsage = static_cast<uint32_t>(gpu::Usage::Default);
    uCpuAccess = 0;
    break;
  }
}

namespace {

// Only a quick filter: equal heads still need a full comparison. Fewer than 8 bytes give 0.
uint64_t headOf(const uint8_t* pBytes, uint64_t uSize) {
  uint64_t uHead = 0;
  if (uSize >= sizeof(uHead)) std::memcpy(&uHead, pBytes, sizeof(uHead));
  return uHead;
}

// Counting starts at 1 because 0 means unknown bytes or an empty mark. Relaxed order is enough, as
// only the uniqueness of the number matters.
uint64_t nextByteStamp() {
  static std::atomic<uint64_t> s_uStamps{0};
  return s_uStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Hands this share to the device when there is one and drops it otherwise; the pointer is empty
// afterwards in both cases.
void releaseBuffer(std::shared_ptr<gpu::Buffer>& pBuffer) {
  if (!pBuffer) return;
  if (D3D11Device* pDevice = D3D11Device::getInstance()) pDevice->releaseObject(std::move(pBuffer));
  pBuffer.reset();
}

} // namespace

D3D11Buffer::~D3D11Buffer() {
  // A current buffer that only points at its version's is let go of; the versions release them all.
  if (m_pBuffer && m_pBuffer.use_count() == 0) m_pBuffer.reset();
  // A version equal to m_pBuffer here shares ownership with it, so it is skipped and the buffer is
  // released once, through m_pBuffer below. After the reset above, m_pBuffer is null and no
  // version with a buffer is skipped.
  for (Version& version : m_vecVersions)
    if (version.pBuffer != m_pBuffer) releaseBuffer(version.pBuffer);
  m_vecVersions.clear();
  releaseBuffer(m_pBuffer);
}

gpu::Object* D3D11Buffer::getNativeObject(uint32_t) const { return m_pBuffer.get(); }
gpu::Object* D3D11Buffer::getResource() const { return m_pBuffer.get(); }

bool D3D11Buffer::create(const void* pData, uint64_t uSize, uint32_t uStride, resource::BufferType eType,
                         resource::BufferUsage eUsage) {
  if (uSize == 0) RW_ASSERT_TEXT("uSize != 0u");
  uint64_t uNativeSize = uSize;
  uint32_t uBind = 0;
  if (eType == resource::BufferType_Constant) {
    // Constant buffers are sized in 16-byte steps: 20 becomes (20 + 15) & ~15 = 32. An uneven size
    // is reported, then rounded.
    const uint64_t uAlignedSize = (uSize + 15u) & ~uint64_t(15u);
    if (uAlignedSize != uSize) RW_ASSERT_TEXT("uAlignedSize == uSize");
    // The limit is itself a multiple of 16, so a size that passes cannot exceed it after rounding.
    if (uSize > D3D11Limits::s_CBufferSize) {
      RW_ASSERT_TEXT("uSize <= rend::D3D11Limits::s_CBufferSize");
      return false;
    }
    uNativeSize = uAlignedSize;
    uBind = gpu::BindFlag::ConstantBuffer;
  } else if (eType == resource::BufferType_Vertex) {
    if (uSize > D3D11Limits::s_VertexBufferSize) {
      RW_ASSERT_TEXT("uSize <= rend::D3D11Limits::s_VertexBufferSize");
      return false;
    }
    uBind = gpu::BindFlag::VertexBuffer;
  }
  gpu::BufferDesc desc;
  desc.uByteWidth = static_cast<uint32_t>(uNativeSize);
  uint32_t uUsage = 0, uCpu = 0;
  describeBufferUsage(eUsage, uUsage, uCpu);
  desc.eUsage = static_cast<gpu::Usage>(uUsage);
  desc.uCpuAccessFlags = uCpu;
  desc.uBindFlags = uBind;
  // A size that needed rounding goes up zero-filled, so the tail never holds stale bytes.
  std::vector<uint8_t> vecPadded;
  const void* pInitial = pData;
  if (uNativeSize != uSize) {
    vecPadded.assign(uNativeSize, 0);
    if (pData) std::memcpy(vecPadded.data(), pData, uSize);
    pInitial = vecPadded.data();
  }
  // A buffer the device refused is no buffer: the caller must not count or bind it.
  if (D3D11Device* pDevice = D3D11Device::getInstance();
      pDevice && pDevice->createBuffer(desc, pInitial, m_pBuffer) != DeviceResult::Ok)
    return false;
  // Set only once creation has gone through. m_uSize is the rounded size, and it is what
  // writeFront compares with to recognise a whole write. Without a device this point is reached
  // with a null buffer, which the write and map methods check for.
  m_usage = eUsage;
  m_uStride = uStride;
  m_uSize = uNativeSize;
  m_bufferType = eType;
  return true;
}

void D3D11Buffer::updateSubresource(const void* pData, uint64_t uSize) {
  RW_ASSERT(m_usage == resource::BufferUsage_Default);
  RW_ASSERT(uSize == m_uSize);
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice || !m_pBuffer || uSize > m_uSize) return;
  pDevice->updateSubresource(pData, static_cast<uint32_t>(uSize), 0, 0, m_pBuffer.get());
}

// The remembered index is only a hint: it is used if that version still holds m_pBuffer, otherwise
// the list is searched.
inline D3D11Buffer::Version& D3D11Buffer::currentVersion() {
  if (m_uCurrentVersion < m_vecVersions.size() && m_vecVersions[m_uCurrentVersion].pBuffer == m_pBuffer)
    return m_vecVersions[m_uCurrentVersion];
  return findCurrentVersion();
}

D3D11Buffer::Version& D3D11Buffer::findCurrentVersion() {
  for (size_t i = 0; i < m_vecVersions.size(); ++i)
    if (m_vecVersions[i].pBuffer == m_pBuffer) {
      m_uCurrentVersion = i;
      return m_vecVersions[i];
    }
  // The first call adds the buffer made by create, with its bytes unknown, sharing ownership with
  // m_pBuffer. The push may move the list, so references to versions taken earlier must not be
  // used after it.
  m_vecVersions.push_back(Version{m_pBuffer, {}, m_uWrites});
  m_uCurrentVersion = m_vecVersions.size() - 1;
  return m_vecVersions.back();
}

// The version must be an element of m_vecVersions, since its index comes from its address.
void D3D11Buffer::makeCurrent(Version& version) {
  version.uLastUse = m_uWrites;
  if (version.pBuffer == m_pBuffer) return;
  m_uCurrentVersion = size_t(&version - m_vecVersions.data());
  // Must run before m_pBuffer changes, as the context needs the old buffer to find the slots that
  // hold it.
  if (D3D11Device* pDevice = D3D11Device::getInstance())
    pDevice->getContext()->replaceConstantBuffer(m_pBuffer.get(), version.pBuffer.get());
  // The version owns its buffer; the current one points at it without a share of its own, so that
  // a switch between versions counts no references.
  m_pBuffer = std::shared_ptr<gpu::Buffer>(std::shared_ptr<gpu::Buffer>(), version.pBuffer.get());
}

// Small whole writes of constant buffers look for a version with the same bytes, then for one to
// fill; other small writes go to the current version, and large ones are mapped. For blocks A, B,
// A the first two upload into new buffers and the third only switches back.
void D3D11Buffer::writeFront(const void* pData, uint64_t uSize) {
  RW_ASSERT(m_usage == resource::BufferUsage_Dynamic);
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice || !m_pBuffer || !pData || uSize == 0 || uSize > m_uSize) return;
  // Counted only after the checks, so writeFrontMarked can tell a refused write by an unchanged
  // count. The count also serves as the clock for uLastUse.
  ++m_uWrites;
  const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
  const bool bKept = uSize <= kWrittenCopyLimit;
  if (!bKept) {
    // A large write maps the buffer with a discard, which lets the driver give it new storage
    // rather than copy the bytes aside for the draws still reading the old.
    Version& current = currentVersion();
    // Forgotten before the map, so later writes are not compared with bytes this one replaces.
    current.vecBytes.clear();
    current.uStamp = 0;
    void* pMapped = nullptr;
    uint32_t uRowPitch = 0;
    if (pDevice->map(&pMapped, &uRowPitch, m_pBuffer.get(),
                     static_cast<uint32_t>(gpu::MapType::WriteDiscard)) != DeviceResult::Ok)
      return;
    std::memcpy(pMapped, pData, size_t(std::min<uint64_t>(uSize, uRowPitch)));
    unmap();
    return;
  }
  // Another version only for a whole write: a part write leaves the rest as the current one has it.
  const bool bVersions = m_bufferType == resource::BufferType_Constant && uSize == m_uSize;
  Version* pTarget = &currentVersion();
  if (bVersions) {
    const uint64_t uHead = headOf(pBytes, uSize);
    // Size and head rule out most versions cheaply; memcmp decides. A match needs no upload, only
    // the switch.
    for (Version& version : m_vecVersions)
      if (version.vecBytes.size() == uSize && version.uHead == uHead &&
          std::memcmp(version.vecBytes.data(), pBytes, size_t(uSize)) == 0) {
        makeCurrent(version);
        m_uLastWholeWrite = m_uWrites;
        return;
      }
    if (m_vecVersions.size() < kConstantVersions) {
      std::shared_ptr<gpu::Buffer> pNew;
      if (pDevice->createBuffer(m_pBuffer->getDesc(), nullptr, pNew) == DeviceResult::Ok && pNew) {
        // The push may move the versions, so pTarget is taken anew. If the device refuses the
        // buffer, pTarget stays on the current version and the bytes go there.
        m_vecVersions.push_back(Version{std::move(pNew), {}, 0});
        pTarget = &m_vecVersions.back();
      }
    } else {
      // Once all eight exist, the one with the smallest uLastUse is overwritten. When eight
      // different blocks are written in a row to a fresh buffer, the first seven get new buffers
      // and the eighth goes into the one create made, whose last use is the oldest.
      pTarget =
          &*std::min_element(m_vecVersions.begin(), m_vecVersions.end(),
                             [](const Version& a, const Version& b) { return a.uLastUse < b.uLastUse; });
    }
  } else if (pTarget->vecBytes.size() >= uSize &&
             std::memcmp(pTarget->vecBytes.data(), pBytes, size_t(uSize)) == 0) {
    // The buffer already starts with these bytes, so nothing is sent and its stamp stays valid.
    return;
  }
  pDevice->updateBufferRange(pData, static_cast<uint32_t>(uSize), 0, static_cast<uint32_t>(uSize),
                             pTarget->pBuffer.get());
  // With 64 bytes known, a 16-byte write replaces the first 16 and all 64 stay known.
  if (bVersions || pTarget->vecBytes.size() >= uSize) {
    // A whole write, or a part of bytes already known: what the buffer holds stays known.
    if (pTarget->vecBytes.size() < uSize) pTarget->vecBytes.resize(size_t(uSize));
    std::copy(pBytes, pBytes + uSize, pTarget->vecBytes.begin());
  } else {
    // The write reaches past what was known, so exactly its own bytes are known now.
    pTarget->vecBytes.assign(pBytes, pBytes + uSize);
  }
  pTarget->uHead = headOf(pTarget->vecBytes.data(), pTarget->vecBytes.size());
  // The new stamp makes writeAgain refuse marks taken for the bytes just replaced.
  pTarget->uStamp = nextByteStamp();
  // Comes after the upload, so the slots move to a buffer that already has the new bytes.
  makeCurrent(*pTarget);
  if (bVersions) m_uLastWholeWrite = m_uWrites;
}

D3D11Buffer::WrittenMark D3D11Buffer::writeFrontMarked(const void* pData, uint64_t uSize) {
  const uint64_t uBefore = m_uWrites;
  writeFront(pData, uSize);
  // A mark is given only if the write was accepted and was a whole one; a part, large or refused
  // write leaves one of these counts behind.
  if (m_uWrites != uBefore + 1 || m_uLastWholeWrite != m_uWrites) return {};
  // Braces evaluate left to right, so currentVersion has corrected m_uCurrentVersion before it is
  // read as the index.
  return {currentVersion().uStamp, m_uCurrentVersion};
}

bool D3D11Buffer::writeAgain(const WrittenMark& mark) {
  // Versions stay at their index until the buffer is destroyed, so the index remains good and only
  // the stamp has to be compared.
  if (mark.uStamp == 0 || mark.uVersion >= m_vecVersions.size()) return false;
  Version& version = m_vecVersions[mark.uVersion];
  if (version.uStamp != mark.uStamp) return false;
  // Counts as a write so that the version is marked as recently used and is not the next to be
  // overwritten.
  ++m_uWrites;
  makeCurrent(version);
  return true;
}

int32_t D3D11Buffer::map(void** ppData, uint32_t* pRowPitch, uint32_t uMapType) {
  RW_ASSERT(m_usage == resource::BufferUsage_Dynamic);
  // No-overwrite maps are meant for vertex buffers only; constant buffers are expected to use
  // another map type.
  if (uMapType == static_cast<uint32_t>(gpu::MapType::WriteNoOverwrite))
    RW_ASSERT(m_bufferType == resource::BufferType::BufferType_Vertex);
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice || !m_pBuffer) return DeviceResult::MapFailed;
  // What the mapper writes is not known here.
  if (!m_vecVersions.empty()) {
    // Only the current version is mapped, so the others keep their known bytes. Clearing these
    // makes the next writeFront upload even if its data equals what was there before.
    Version& current = currentVersion();
    current.vecBytes.clear();
    current.uStamp = 0;
  }
  return pDevice->map(ppData, pRowPitch, m_pBuffer.get(), uMapType);
}

void D3D11Buffer::unmap() {
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (pDevice && m_pBuffer) pDevice->getContext()->unmap(m_pBuffer.get(), 0);
}

void D3D11Buffer::bindVertexShaderConstants(uint32_t uSlot) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice) return;
  gpu::Buffer* pBuffer = m_pBuffer.get();
  // Binds the version current now; if a later write switches versions, makeCurrent moves the slot
  // along.
  pDevice->getContext()->setVertexConstantBuffers(uSlot, 1, &pBuffer);
}

void D3D11Buffer::bindPixelShaderConstants(uint32_t uSlot) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice) return;
  gpu::Buffer* pBuffer = m_pBuffer.get();
  pDevice->getContext()->setPixelConstantBuffers(uSlot, 1, &pBuffer);
}

D3D11IndexBuffer::~D3D11IndexBuffer() { releaseBuffer(m_pBuffer); }

gpu::Object* D3D11IndexBuffer::getNativeObject(uint32_t) const { return m_pBuffer.get(); }
gpu::Object* D3D11IndexBuffer::getResource() const { return m_pBuffer.get(); }

bool D3D11IndexBuffer::create(const void* pData, uint64_t uSize, bool b32Bit, resource::BufferUsage eUsage) {
  if (uSize == 0) RW_ASSERT_TEXT("uSize != 0u");
  if (uSize > D3D11Limits::s_VertexBufferSize) {
    RW_ASSERT_TEXT("uSize <= rend::D3D11Limits::s_VertexBufferSize");
    return false;
  }
  gpu::BufferDesc desc;
  // The limit checked above is 2^27, so the size fits in 32 bits. Unlike constant buffers, index
  // buffers are not rounded.
  desc.uByteWidth = static_cast<uint32_t>(uSize);
  uint32_t uUsage = 0, uCpu = 0;
  describeBufferUsage(eUsage, uUsage, uCpu);
  desc.eUsage = static_cast<gpu::Usage>(uUsage);
  desc.uCpuAccessFlags = uCpu;
  desc.uBindFlags = gpu::BindFlag::IndexBuffer;
  if (D3D11Device* pDevice = D3D11Device::getInstance();
      pDevice && pDevice->createBuffer(desc, pData, m_pBuffer) != DeviceResult::Ok)
    return false;
  m_eUsage = eUsage;
  m_uSize = uSize;
  m_b32Bit = b32Bit;
  return true;
}

void D3D11IndexBuffer::updateRange(const void* pData, uint32_t uByteCount) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  // A count above the buffer's size writes nothing rather than a shortened range.
  if (!pDevice || !m_pBuffer || uByteCount > m_uSize) return;
  pDevice->updateBufferRange(pData, static_cast<uint32_t>(m_uSize), 0, uByteCount, m_pBuffer.get());
}

void D3D11IndexBuffer::writeData(const void* pData, uint32_t uSize) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice || !m_pBuffer) return;
  if (m_eUsage == resource::BufferUsage_Dynamic) {
    void* pMapped = nullptr;
    uint32_t uRowPitch = 0;
    if (pDevice->map(&pMapped, &uRowPitch, m_pBuffer.get(),
                     static_cast<uint32_t>(gpu::MapType::WriteDiscard)) != DeviceResult::Ok)
      return;
    RW_ASSERT(uRowPitch >= uSize);
    // The copy stops at the mapped row's size, so longer data is cut there after being reported.
    std::memcpy(pMapped, pData, std::min<uint64_t>(uSize, uRowPitch));
    pDevice->getContext()->unmap(m_pBuffer.get(), 0);
  } else if (m_eUsage == resource::BufferUsage_Default) {
    ::UTILS::reportAssert("false && \"Called writeData on a BufferUsage_Default buffer.\"", __FILE__,
                          __LINE__);
    // The write still happens after the report, provided the data fits the buffer.
    updateRange(pData, uSize);
  } else {
    ::UTILS::reportAssert(
        "m_eUsage == resource::BufferUsage_Dynamic || m_eUsage == resource::BufferUsage_Default "
        "&& \"Write data is only supported by Dynamic and Default usage\"",
        __FILE__, __LINE__);
  }
}

} // namespace rend
