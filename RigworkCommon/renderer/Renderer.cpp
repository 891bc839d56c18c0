/*
 * Turns drawing requests into calls on the D3D11 device and its context, from device creation
 * through camera upload, target and texture binding to the draws themselves. A device has to be
 * made by init or initHeadless first; binding and drawing calls return early without one. The draw
 * methods share a record of what is bound (shaders, input layout, topology, vertex and index
 * buffer) and skip binding what is already current, so code that changes the context behind it
 * must call forgetBoundState. Once a frame onPresented moves the clock with which bound textures
 * are stamped as used.
 */
#include "renderer/Renderer.h"
#include "renderer/Renderable.h"

#include "Resources/BufferResource.h"
#include "Resources/Material.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/ImpostorManager.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <cmath>
#include <cstring>

namespace rend {
namespace {

void logStartupError(const char* pMessage) {
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + pMessage, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error | UTILS::LogFlag::Render);
}

} // namespace

// Matrices are stored by column: index c * 4 + r is column c, row r. The result is pA times pB, so
// a column vector meets pB first and pA second.
void multiplyMatrices(const float* pA, const float* pB, float* pOut) {
  float arrResult[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float f = 0.0f;
      for (int k = 0; k < 4; ++k)
        f += pA[k * 4 + r] * pB[c * 4 + k];
      arrResult[c * 4 + r] = f;
    }
  // The sums are gathered in a local array and copied last, so pOut may be the same memory as pA
  // or pB.
  std::memcpy(pOut, arrResult, sizeof(arrResult));
}

// Builds the matrix of cofactors, already transposed, and divides it by the determinant. All of
// inv is ready before pOut is written, so inverting in place works.
bool invertMatrix(const float* m, float* pOut) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The determinant comes from the first four elements of m and the cofactors that belong to them,
  // so it costs four products instead of a second expansion.
  const float fDet = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact zero counts as singular. The output is then all zeros, not left unset, which
  // matters to computeCamera because it does not look at the return value.
  if (fDet == 0.0f) {
    std::memset(pOut, 0, sizeof(float) * 16);
    return false;
  }
  const float fInverse = 1.0f / fDet;
  for (int i = 0; i < 16; ++i)
    pOut[i] = inv[i] * fInverse;
  return true;
}

namespace {

void setIdentity(float* p) {
  std::memset(p, 0, sizeof(float) * 16);
  p[0] = p[5] = p[10] = p[15] = 1.0f;
}

// A difference that NaN never makes.
bool sameMatrix(const float* pA, const float* pB) {
  // Testing greater and less instead of "not equal" is what lets NaN pass as the same; 0 and -0
  // are the same here too.
  for (int i = 0; i < 16; ++i)
    if (pA[i] > pB[i] || pA[i] < pB[i]) return false;
  return true;
}

// Null until there is a device, so callers test the result before use. It goes through the
// device's global instance, not through a renderer's member.
gpu::Context* context() {
  D3D11Device* pDevice = D3D11Device::getInstance();
  return pDevice ? pDevice->getContext() : nullptr;
}

// Sixteen empty slots, for unbinding without filling a table on each call.
gpu::ShaderResourceView* const kNoViews[16] = {};

// Null at either step (no resource, or a resource without a texture) gives a null view, which
// leaves the slot empty when bound.
gpu::ShaderResourceView* viewOf(TextureResource* pTexture) {
  if (!pTexture) return nullptr;
  D3D11Texture* pCurrent = pTexture->getTexture();
  return pCurrent ? pCurrent->getSRV() : nullptr;
}

const D3D11Texture* depthOf(TextureResource* pDepth) { return pDepth ? pDepth->getTexture() : nullptr; }

} // namespace

// The camera's near, far and derived sums stay zero; only the six matrices are set to identity.
Renderer::Renderer() {
  std::memset(&m_identityCamera, 0, sizeof(m_identityCamera));
  setIdentity(m_identityCamera.arrProjection);
  setIdentity(m_identityCamera.arrInverseProjection);
  setIdentity(m_identityCamera.arrView);
  setIdentity(m_identityCamera.arrInverseView);
  setIdentity(m_identityCamera.arrViewProjection);
  setIdentity(m_identityCamera.arrAxisInverseView);
}

Renderer::~Renderer() {
  // The instance batch goes back while the device still exists; the device is deleted after it.
  returnInstanceBatch();
  delete m_pDevice;
  m_pDevice = nullptr;
}

// Translates a device result into the renderer's own code and logs it. The four feature level
// results 9_1 to 10_0 return without a message here, so a caller that wants one must write it.
int32_t Renderer::resultForDevice(int32_t iDeviceResult) {
  switch (iDeviceResult) {
  case DeviceResult::Ok:
    UTILS::logText("Dx11 device created", UTILS::LogColour::Progress, UTILS::LogFlag::Render);
    return RendererResult::Ok;
  case DeviceResult::FactoryFailed:
    logStartupError("Adapter search failed");
    return RendererResult::AdapterSearchFailed;
  case DeviceResult::SdkComponentMissing:
    logStartupError("DirectX SDK missing");
    return RendererResult::SdkMissing;
  case DeviceResult::CreationFailed:
    logStartupError("Device creation failed");
    return RendererResult::DeviceCreationFailed;
  case DeviceResult::OutOfMemory:
    logStartupError("Device creation failed (Out of memory)");
    return RendererResult::OutOfMemory;
  case DeviceResult::Unsupported:
    logStartupError("Device creation failed (Feature level unsupported)");
    return RendererResult::FeatureLevelUnsupported;
  case DeviceResult::UnsupportedLevel91:
    return RendererResult::FeatureLevel91;
  case DeviceResult::UnsupportedLevel92:
    return RendererResult::FeatureLevel92;
  case DeviceResult::UnsupportedLevel93:
    return RendererResult::FeatureLevel93;
  case DeviceResult::UnsupportedLevel100:
    return RendererResult::FeatureLevel100;
  case DeviceResult::BackBufferMissing:
    logStartupError("Aquiring Backbuffer failed");
    return RendererResult::BackBufferMissing;
  case DeviceResult::BackBufferViewFailed:
    logStartupError("Creating backbuffer rendertarget failed");
    return RendererResult::BackBufferViewFailed;
  default:
    logStartupError("FAULTY ERROR ON CREATING DEVICE! SHUTDOWN");
    return RendererResult::Unknown;
  }
}

int32_t Renderer::init(platform::Window& window, int16_t iWidth, int16_t iHeight) {
  // A device left from an earlier call is kept and created again in place, so calling this after a
  // failure does not allocate a second one.
  if (!m_pDevice) m_pDevice = RW_NEW(D3D11Device);
  if (!m_pDevice) return resultForDevice(DeviceResult::OutOfMemory);
  return resultForDevice(m_pDevice->create(window, iWidth, iHeight));
}

int32_t Renderer::initHeadless(int16_t iWidth, int16_t iHeight) {
  if (!m_pDevice) m_pDevice = RW_NEW(D3D11Device);
  if (!m_pDevice) return resultForDevice(DeviceResult::OutOfMemory);
  return resultForDevice(m_pDevice->createHeadless(iWidth, iHeight));
}

void Renderer::setFullscreen(bool bOn) {
  if (!m_pDevice) return;
  const int32_t iResult = m_pDevice->setFullscreen(bOn);
  // The failure is only logged; the method returns nothing, so the caller cannot tell that the
  // mode did not change.
  if (iResult != DeviceResult::Ok)
    RW_LOG_ERROR("Failed to set renderer fullscreen state to: ", bOn ? "TRUE" : "FALSE", " code: ", iResult);
}

void Renderer::setViewport(float fX, float fY, float fWidth, float fHeight) {
  if (m_pDevice) m_pDevice->setViewport(fX, fY, fWidth, fHeight);
}

void Renderer::onPresented(int64_t iNowSeconds) {
  // Returned once a frame, so that the manager retires it like any other once runs stop needing it.
  returnInstanceBatch();
  ++m_uFrameCounter;
  // The order matters: the old time is saved before it is overwritten. After presents at seconds
  // 100 and 101 the previous time is 100, and that is the stamp for textures bound in the next
  // frame.
  m_iPreviousPresentTime = m_iLastPresentTime;
  m_iLastPresentTime = iNowSeconds;
  // Textures drawn this frame are stamped with the previous present's second; streaming compares
  // against the same clock.
  if (g_rigworkResourceManager && m_iPreviousPresentTime > 0)
    g_rigworkResourceManager->setLastFrameTimestamp(uint64_t(m_iPreviousPresentTime));
}

// Makes the given camera current and binds its constant block. The work falls in three stages:
// leave if the matrices are already current, find or compute the block among the memos, then get
// it into the buffer as cheaply as the buffer allows.
void Renderer::setViewProjection(const float* pProjection, const float* pView, float fNear, float fFar) {
  if (sameMatrix(pProjection, m_pCamera->arrProjection) && sameMatrix(pView, m_pCamera->arrView)) return;
  // Bit for bit, so that a remembered block is exactly what the sums below would give: a memo keeps
  // the projection, view, near and far it was built from as copies, so they are its key, compared
  // where they lie. A key is kept only when no memo holds it, so the first memo that matches is the
  // only one.
  uint64_t uStart;
  // The first eight bytes, that is the first two floats of the projection, serve as a quick test:
  // most memos that differ there are dismissed without the longer memcmp calls.
  std::memcpy(&uStart, pProjection, sizeof(uStart));
  // kCameraMemos is one past the last slot and stands for "not found".
  uint32_t uSeen = kCameraMemos;
  for (uint32_t i = 0; i < m_uCameraMemoCount; ++i) {
    const CameraConstants& memo = m_arrCameraMemos[i];
    if (m_arrCameraKeyStarts[i] == uStart &&
        std::memcmp(memo.arrProjection, pProjection, sizeof(float) * 16) == 0 &&
        std::memcmp(memo.arrView, pView, sizeof(float) * 16) == 0 &&
        std::memcmp(&memo.fNear, &fNear, sizeof(float)) == 0 &&
        std::memcmp(&memo.fFar, &fFar, sizeof(float)) == 0) {
      uSeen = i;
      break;
    }
  }
  if (uSeen == kCameraMemos) {
    // The slot taken may hold the current block: it is left for the new one either way.
    const uint32_t uSlot = m_uNextCameraMemo;
    // Slots are reused in a ring, so the oldest computed block is replaced first, however recently
    // it was used.
    m_uNextCameraMemo = (m_uNextCameraMemo + 1) % kCameraMemos;
    // The count grows only while the ring fills for the first time: taking slot 2 raises it from 2
    // to 3, and taking slot 0 again later leaves it unchanged. The search above thus never reads
    // an unfilled slot.
    m_uCameraMemoCount = std::max(m_uCameraMemoCount, uSlot + 1);
    computeCamera(pProjection, pView, fNear, fFar, m_arrCameraMemos[uSlot]);
    m_arrCameraKeyStarts[uSlot] = uStart;
    // The old mark belongs to the block just overwritten. If it stayed, writeAgain could bring
    // back that earlier camera's bytes for the new one.
    m_arrCameraMarks[uSlot] = {};
    uSeen = uSlot;
  }
  // This points into the memo array, not to a copy, so its contents change when the slot is
  // reused; that happens only just before the pointer is set again.
  m_pCamera = &m_arrCameraMemos[uSeen];
  ++m_uCameraUploads;
  if (m_pProjectionViewBuffer) {
    // A block written before is made current again by its mark, while the buffer still holds it.
    D3D11Buffer* pBuffer = m_pProjectionViewBuffer->getBuffer();
    D3D11Buffer::WrittenMark& mark = m_arrCameraMarks[uSeen];
    // Marks are used only with a dynamic buffer large enough for the whole block; any other buffer
    // takes the plain writeData path below.
    if (pBuffer && pBuffer->getUsage() == resource::BufferUsage_Dynamic &&
        pBuffer->getSize() >= sizeof(CameraConstants)) {
      // When the marked bytes can no longer be made current, the block is written afresh and the
      // new mark is kept for the next return to this camera.
      if (!pBuffer->writeAgain(mark)) mark = pBuffer->writeFrontMarked(m_pCamera, sizeof(CameraConstants));
    } else {
      m_pProjectionViewBuffer->writeData(m_pCamera, sizeof(CameraConstants));
    }
    m_pProjectionViewBuffer->bind(kCameraConstantSlot);
  }
}

// Fills every field of the block from the four inputs, so a reused memo slot keeps nothing of its
// former camera.
void Renderer::computeCamera(const float* pProjection, const float* pView, float fNear, float fFar,
                             CameraConstants& camera) {
  std::memcpy(camera.arrProjection, pProjection, sizeof(float) * 16);
  invertMatrix(pProjection, camera.arrInverseProjection);
  std::memcpy(camera.arrView, pView, sizeof(float) * 16);
  invertMatrix(pView, camera.arrInverseView);
  // Projection times view: a world position goes through the view first and then the projection.
  multiplyMatrices(pProjection, pView, camera.arrViewProjection);
  // Read by columns, this matrix takes (x, y, z) to (-x, -z, -y), so (1, 2, 3) becomes (-1, -3,
  // -2). It stands on the left of the product, so it changes the axes of what the inverse view
  // gives, not of its input.
  static const float arrAxes[16] = {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  multiplyMatrices(arrAxes, camera.arrInverseView, camera.arrAxisInverseView);
  camera.fNear = fNear;
  camera.fFar = fFar;
  // These two sums are the x and y that the inverse projection gives for the vector (1, 1, 0, 0).
  camera.fInverseProjectionSum0 = camera.arrInverseProjection[0] + camera.arrInverseProjection[4];
  camera.fInverseProjectionSum1 = camera.arrInverseProjection[1] + camera.arrInverseProjection[5];
  // fNear and fFar must differ. With 0.5 and 100.5 the range is 100 and its inverse 0.01.
  camera.fInverseRange = 1.0f / (fFar - fNear);
  camera.fRange = fFar - fNear;
  // The padding is part of the bytes sent to the buffer, so it is given a defined value too.
  camera.arrPad[0] = camera.arrPad[1] = 0.0f;
}

void Renderer::setRenderTarget(D3D11Resource* pTarget, TextureResource* pDepth) {
  if (m_pDevice) m_pDevice->setRenderTargets(&pTarget, 1, depthOf(pDepth), 0);
}

void Renderer::setRenderTargets(D3D11Resource* const* ppTargets, uint32_t uCount, TextureResource* pDepth,
                                uint32_t uSlice) {
  // Eight is the number of render targets D3D11 can bind at once; further entries are dropped
  // silently.
  if (m_pDevice)
    m_pDevice->setRenderTargets(ppTargets, std::min<uint32_t>(uCount, 8), depthOf(pDepth), uSlice);
}

// Changes the depth target alone. The context sets colour and depth views together, so the current
// colour views are read back and set again beside the new depth view.
void Renderer::setDepthTarget(TextureResource* pDepth) {
  gpu::Context* pContext = context();
  if (!pContext) return;
  gpu::RenderTargetView* arrViews[8] = {};
  gpu::DepthStencilView* pOldDepth = nullptr;
  pContext->getRenderTargets(8, arrViews, &pOldDepth);
  gpu::DepthStencilView* pDepthView = nullptr;
  // The first depth view of the texture is used. No resource, no texture or no depth view leaves
  // pDepthView null, which unbinds depth.
  if (const D3D11Texture* pTexture = depthOf(pDepth))
    if (!pTexture->getDepthStencilViews().empty()) pDepthView = pTexture->getDepthStencilViews()[0].get();
  pContext->setRenderTargets(8, arrViews, pDepthView);
}

// Binds the six faces of one cube map at once, without depth, so ppFaceTargets must hold six
// entries. A count of zero fails the check for each index and binds nothing; a count of 1 or more
// passes them all.
void Renderer::setCubeMapRenderTargets(D3D11Resource* const* ppFaceTargets, uint32_t uCubeMapCount) {
  for (uint32_t uIndex = 0; uIndex < 6; ++uIndex)
    if (!(uIndex < (uCubeMapCount * 6))) RW_ASSERT_TEXT("uIndex < ( m_uCubeMapCount * 6 )");
  if (m_pDevice && uCubeMapCount > 0) m_pDevice->setRenderTargets(ppFaceTargets, 6, nullptr, 0);
}

void Renderer::clearRenderTargets() {
  // D3D11 does not let a texture be written as a target and read by a shader at the same time, so
  // targets are unbound before they are sampled.
  if (gpu::Context* pContext = context()) pContext->setRenderTargets(0, nullptr, nullptr);
}

// Binds uCount textures to consecutive slots from uFirstSlot and stamps each as used. A null table
// clears the slots; a null entry clears just its own.
void Renderer::setPixelTextures(TextureResource* const* ppTextures, uint32_t uCount, uint32_t uFirstSlot) {
  gpu::Context* pContext = context();
  if (!pContext) return;
  // The cap matches the sixteen entries of kNoViews and arrViews, which are both indexed up to
  // uCount.
  uCount = std::min<uint32_t>(uCount, 16);
  if (!ppTextures) {
    pContext->setPixelShaderResources(uFirstSlot, uCount, kNoViews);
    return;
  }
  // Only the slots bound are written: most calls bind one or two textures.
  gpu::ShaderResourceView* arrViews[16];
  const uint64_t uStamp = static_cast<uint64_t>(m_iPreviousPresentTime);
  for (uint32_t i = 0; i < uCount; ++i) {
    TextureResource* pTexture = ppTextures[i];
    if (pTexture) pTexture->markUsed(uStamp);
    arrViews[i] = viewOf(pTexture);
  }
  pContext->setPixelShaderResources(uFirstSlot, uCount, arrViews);
}

void Renderer::setPixelTexture(TextureResource* pTexture, uint32_t uSlot) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice || !pDevice->getContext()) return;
  // The same stamp as in setPixelTextures: without it, streaming would see a texture bound only
  // through here as unused.
  if (pTexture) pTexture->markUsed(static_cast<uint64_t>(m_iPreviousPresentTime));
  gpu::ShaderResourceView* pView = viewOf(pTexture);
  pDevice->getContext()->setPixelShaderResources(uSlot, 1, &pView);
}

void Renderer::clearPixelTextures(uint32_t uCount, uint32_t uFirstSlot) {
  if (gpu::Context* pContext = context())
    pContext->setPixelShaderResources(uFirstSlot, std::min<uint32_t>(uCount, 16), kNoViews);
}

void Renderer::clearPixelTexture(uint32_t uSlot) { clearPixelTextures(1, uSlot); }

void Renderer::generateMips(TextureResource* pTarget) {
  gpu::Context* pContext = context();
  if (gpu::ShaderResourceView* pView = viewOf(pTarget); pContext && pView) pContext->generateMips(pView);
}

// Copies the whole resource on the GPU. D3D11 requires both textures to have the same type and
// dimensions and compatible formats; that is not checked here, while a missing texture on either
// side just skips the copy.
void Renderer::copyTexture(TextureResource* pDestination, TextureResource* pSource) {
  gpu::Context* pContext = context();
  if (!pContext || !pDestination || !pSource) return;
  D3D11Texture* pTo = pDestination->getTexture();
  D3D11Texture* pFrom = pSource->getTexture();
  if (pTo && pFrom && pTo->getTexture() && pFrom->getTexture())
    pContext->copyResource(pTo->getTexture().get(), pFrom->getTexture().get());
}

void Renderer::setTopology(uint32_t uPrimitiveKind) {
  // Kind 2 is a strip and 3 a line list; every other value, 0 included, draws a triangle list.
  const uint32_t uTopology = uPrimitiveKind == 2   ? static_cast<uint32_t>(gpu::Topology::TriangleStrip)
                             : uPrimitiveKind == 3 ? static_cast<uint32_t>(gpu::Topology::LineList)
                                                   : static_cast<uint32_t>(gpu::Topology::TriangleList);
  if (!m_pDevice || m_pDevice->m_uTopology == uTopology) return;
  m_pDevice->m_uTopology = uTopology;
  m_pDevice->getContext()->setPrimitiveTopology(static_cast<gpu::Topology>(uTopology));
}

// Sets the layout and the two shaders of a pipeline, each only when it differs from the last one
// set. bForce sets them regardless of the record. A null pixel shader is bound as such, which
// D3D11 accepts for passes that write depth alone.
void Renderer::bindShaders(const Pipeline* pPipeline, bool bForce) {
  if (!pPipeline) {
    RW_ASSERT_TEXT("pPipeline");
    return;
  }
  if (!m_pDevice) return;
  gpu::Context& ctx = *m_pDevice->getContext();
  gpu::InputLayout* pLayout = pPipeline->pLayout ? pPipeline->pLayout->m_pDxLayout.get() : nullptr;
  gpu::VertexShader* pVertex = pPipeline->pProgram ? pPipeline->pProgram->m_pVertexShader.get() : nullptr;
  gpu::PixelShader* pPixel = pPipeline->pProgram ? pPipeline->pProgram->m_pPixelShader.get() : nullptr;
  if (!pVertex) RW_ASSERT_TEXT("pDxVertexShader");
  if (bForce || m_pDevice->m_pBoundInputLayout != pLayout) {
    ctx.setInputLayout(pLayout);
    m_pDevice->m_pBoundInputLayout = pLayout;
  }
  if (bForce || m_pDevice->m_pBoundVertexShader != pVertex) {
    ctx.setVertexShader(pVertex);
    m_pDevice->m_pBoundVertexShader = pVertex;
  }
  if (bForce || m_pDevice->m_pBoundPixelShader != pPixel) {
    ctx.setPixelShader(pPixel);
    m_pDevice->m_pBoundPixelShader = pPixel;
  }
}

void Renderer::forgetBoundState() {
  forgetBoundBuffers();
  if (!m_pDevice) return;
  m_pDevice->m_pBoundInputLayout = m_pDevice->m_pBoundVertexShader = m_pDevice->m_pBoundPixelShader = nullptr;
  // No topology has this value, so the next setTopology is sure to reach the context.
  m_pDevice->m_uTopology = ~0u;
}

void Renderer::drawFullscreen(const Pipeline* pPipeline, uint32_t uBlend, uint32_t uDepth,
                              uint32_t uStencilRef) {
  if (!pPipeline) {
    RW_ASSERT_TEXT("pPipeline");
    return;
  }
  if (!m_pDevice || !m_pDevice->getContext()) return;
  gpu::Context& ctx = *m_pDevice->getContext();
  m_pDevice->setBlendState(static_cast<uint8_t>(uBlend), nullptr);
  m_pDevice->setDepthStencilState(static_cast<uint8_t>(uDepth), static_cast<uint8_t>(uStencilRef));
  m_pDevice->setRasterizerState(1);
  bindShaders(pPipeline, false);
  gpu::Buffer* pNull = nullptr;
  const uint32_t uZero = 0;
  // The three vertices are drawn with no vertex buffer in slot 0, so the vertex shader has to make
  // their positions from the vertex index.
  ctx.setVertexBuffers(0, 1, &pNull, &uZero, &uZero);
  // Keeps the record in step with the emptied slot; otherwise the next draw with the former buffer
  // would skip its binding.
  m_pBoundVertexBuffer = nullptr;
  ctx.draw(3, 0);
  ++m_uDrawCalls;
}

void Renderer::drawFullscreenShader(const ShaderDesc& desc, uint32_t uBlend, uint32_t uDepth,
                                    uint32_t uStencilRef) {
  drawFullscreen(PipelineCache::findPipeline(desc), uBlend, uDepth, uStencilRef);
}

// The topology travels with the buffer, so the two are set together. Null binds nothing and only
// clears the record, so that the next buffer is bound even if it is the same as before.
void Renderer::setVertexBuffer(BufferResource* pBuffer) {
  if (!m_pDevice || pBuffer == m_pBoundVertexBuffer) return;
  if (pBuffer) {
    setTopology(pBuffer->m_uPrimitiveKind);
    pBuffer->bind(0);
  }
  m_pBoundVertexBuffer = pBuffer;
}

void Renderer::drawVertices(uint32_t uCount, uint32_t uStart) {
  if (!m_pDevice || uCount == 0) return;
  m_pDevice->getContext()->drawInstanced(uCount, 1, uStart, 0);
  ++m_uDrawCalls;
}

// Both arrays hold uRuns entries: the first vertex and the vertex count of each run. However many
// runs there are, the draw counter goes up by one.
void Renderer::drawVertexRuns(const int32_t* pFirsts, const int32_t* pCounts, uint32_t uRuns) {
  if (!m_pDevice || uRuns == 0) return;
  if (uRuns == 1)
    m_pDevice->getContext()->drawInstanced(uint32_t(pCounts[0]), 1, uint32_t(pFirsts[0]), 0);
  else
    m_pDevice->getContext()->multiDraw(pFirsts, pCounts, uRuns);
  ++m_uDrawCalls;
}

void Renderer::drawIndexed(IndexBufferResource* pIndexBuffer, uint32_t uCount, uint32_t uStart,
                           int32_t iBaseVertex, uint32_t uInstanceCount, uint32_t uStartInstance) {
  if (!m_pDevice || !pIndexBuffer) return;
  gpu::Context& ctx = *m_pDevice->getContext();
  if (m_pBoundIndexBuffer != pIndexBuffer) {
    // The index width belongs to the buffer, so the format is chosen with it and never changes
    // separately.
    ctx.setIndexBuffer(pIndexBuffer->getBuffer() ? pIndexBuffer->getBuffer()->getBuffer() : nullptr,
                       pIndexBuffer->is32Bit() ? gpu::Format::R32_UInt : gpu::Format::R16_UInt, 0);
    m_pBoundIndexBuffer = pIndexBuffer;
  }
  // iBaseVertex is added to each index read: index 5 with a base of 100 fetches vertex 105.
  ctx.drawIndexedInstanced(uCount, uInstanceCount, uStart, iBaseVertex, uStartInstance);
  ++m_uDrawCalls;
}

// Draws one sub-mesh with all it needs: the pipeline picked from its material, then textures,
// constant buffers, pose streams, scissor and vertex data. Anything missing on the way ends the
// call without a draw, though what was bound until then stays bound and recorded.
void Renderer::drawSubMesh(const RenderableSubMesh& subMesh, BufferResource* pInstanceBuffer,
                           uint32_t uInstanceCount, uint32_t uStartInstance, bool bAltIndices,
                           uint32_t uPermutation, uint32_t uVariant, uint32_t uQuality,
                           const ScissorRecord* pScissor) {
  if (uInstanceCount == 0 || !subMesh.m_pMaterial || !m_pDevice) return;
  // The ranges are checked before they form an index into the material's pipelines: variants 0 to
  // 3 and qualities 0 to 2.
  if (uVariant > 3 || uQuality > 2 || uPermutation >= kMaterialPermutations) return;
  const Pipeline* pPipeline =
      subMesh.m_pMaterial->arrPipelines[materialPipelineIndex(uPermutation, uVariant, uQuality)];
  if (!pPipeline) return;
  bindShaders(pPipeline, false);
  // A pipeline without a pixel shader reads no pixel textures, so they are neither bound nor
  // stamped as used.
  if (!pPipeline->desc.sPixelShader.empty() && !subMesh.m_vecTextures.empty())
    setPixelTextures(subMesh.m_vecTextures.data(), static_cast<uint32_t>(subMesh.m_vecTextures.size()), 0);
  for (BufferResource* pBuffer : subMesh.m_vecOwnedConstantBuffers) {
    if (!pBuffer) {
      RW_ASSERT_TEXT("false");
      return;
    }
    pBuffer->bindToPipeline(pPipeline);
  }
  for (BufferResource* pBuffer : subMesh.m_vecConstantBuffers) {
    if (!pBuffer) {
      RW_ASSERT_TEXT("false");
      return;
    }
    pBuffer->bindToPipeline(pPipeline);
  }
  // Slot 0 holds the vertices and slot 1 the instances, so up to three pose streams take slots 2
  // to 4. A missing stream that the material asks for cancels the draw.
  for (uint32_t k = 0; k < std::min<uint32_t>(subMesh.m_pMaterial->uPoseCount, 3); ++k) {
    if (!subMesh.m_arrPoseBuffers[k]) return;
    subMesh.m_arrPoseBuffers[k]->bind(k + 2);
  }
  gpu::Context& ctx = *m_pDevice->getContext();
  const bool bScissor = pScissor && pScissor->bEnabled;
  if (bScissor) {
    const gpu::Rect rect{pScissor->iLeft, pScissor->iTop, pScissor->iRight, pScissor->iBottom};
    // Set only after the last early return, so that the reset at the end is always reached and the
    // rectangle cannot leak into later draws.
    ctx.setScissorRects(1, &rect);
  }
  if (subMesh.m_pVertexBuffer != m_pBoundVertexBuffer) {
    if (subMesh.m_pVertexBuffer) {
      setTopology(subMesh.m_pVertexBuffer->m_uPrimitiveKind);
      subMesh.m_pVertexBuffer->bind(0);
    } else {
      // Without a vertex buffer there is no primitive kind to read, so a triangle list is assumed.
      setTopology(0);
    }
    m_pBoundVertexBuffer = subMesh.m_pVertexBuffer;
  }
  if (pInstanceBuffer) pInstanceBuffer->bind(1);
  // The vertex start is the base added to each index in the indexed draws, and the first vertex in
  // the plain draw.
  const int32_t iBase = static_cast<int32_t>(subMesh.m_uVertexStart);
  // A sub-mesh without alternative indices falls back to its normal ones even when they are asked
  // for.
  if (bAltIndices && subMesh.m_pAltIndexBuffer) {
    drawIndexed(subMesh.m_pAltIndexBuffer, subMesh.m_uAltIndexCount, subMesh.m_uAltIndexStart, iBase,
                uInstanceCount, uStartInstance);
  } else if (subMesh.m_pIndexBuffer) {
    drawIndexed(subMesh.m_pIndexBuffer, subMesh.m_uIndexCount, subMesh.m_uIndexStart, iBase, uInstanceCount,
                uStartInstance);
  } else if (subMesh.m_uVertexCount != 0) {
    ctx.drawInstanced(subMesh.m_uVertexCount, uInstanceCount, subMesh.m_uVertexStart, uStartInstance);
    ++m_uDrawCalls;
  }
  if (bScissor) m_pDevice->setScissorRect();
}

// The caller owns the result and must still call init or initHeadless before anything can be
// drawn.
Renderer* createRenderer() { return RW_NEW(Renderer); }

} // namespace rend
