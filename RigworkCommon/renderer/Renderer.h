#pragma once
// The front through which the frame code draws: it creates the device for the game window with
// the start-up result codes, keeps the camera constants of the current pass, binds render
// targets, textures, pipelines and buffers, and draws sub-meshes, full-screen passes and render
// queues. Binds that would not change the context are skipped. Main thread only.
#include "renderer/RenderQueue.h"
#include "renderer/dx11/d3d11_buffer.h"

#include <cstdint>
#include <vector>

namespace platform {
class Window;
}

class BufferResource;
class ImpostorManager;
class IndexBufferResource;
class ResourceManager;
class TextureResource;
struct Pipeline;
struct ShaderDesc;

namespace rend {

class D3D11Device;
class D3D11Resource;

// The block uploaded to the camera buffer (416 bytes, matrices column by column).
struct CameraConstants {
  float arrProjection[16];
  float arrInverseProjection[16];
  float arrView[16];
  float arrInverseView[16];
  float arrViewProjection[16];
  float arrAxisInverseView[16];
  float fNear, fFar;
  float fInverseProjectionSum0, fInverseProjectionSum1;
  float fInverseRange, fRange;
  float arrPad[2];
};
static_assert(sizeof(CameraConstants) == 416);

inline constexpr uint32_t kCameraConstantSlot = 5;

// 4 x 4 column-major helpers of the camera block.
void multiplyMatrices(const float* pA, const float* pB, float* pOut);
bool invertMatrix(const float* pIn, float* pOut);

// Start-up results of Renderer::init (0 success); the program entry shows a message per code.
namespace RendererResult {
enum : int32_t {
  Ok = 0,
  AdapterSearchFailed = 6,
  SdkMissing = 7,
  DeviceCreationFailed = 8,
  OutOfMemory = 9,
  FeatureLevelUnsupported = 10,
  FeatureLevel91 = 11,
  FeatureLevel92 = 12,
  FeatureLevel93 = 13,
  FeatureLevel100 = 14,
  BackBufferMissing = 15,
  BackBufferViewFailed = 16,
  Unknown = 17,
};
}

class Renderer {
public:
  Renderer();
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the device and swap chain for the window; the result and its log line follow the
  // device's result.
  int32_t init(platform::Window& window, int16_t iWidth, int16_t iHeight);
  // The same on a hidden window of the device's own (tools, tests).
  int32_t initHeadless(int16_t iWidth, int16_t iHeight);
  // Maps a device result to the start-up result, logging its message.
  static int32_t resultForDevice(int32_t iDeviceResult);

  void setFullscreen(bool bOn);
  void setViewport(float fX, float fY, float fWidth, float fHeight);

  D3D11Device* getDevice() const { return m_pDevice; }

  // Camera. Uploads and binds the block at slot 5 only when a matrix changed (NaN never counts as
  // a change); a new near or far plane alone is not uploaded.
  void setViewProjection(const float* pProjection, const float* pView, float fNear, float fFar);
  // The current block; a later view may point the renderer at another, so read it at once.
  const CameraConstants& getCameraConstants() const { return *m_pCamera; }
  void setProjectionViewBuffer(BufferResource* pBuffer) { m_pProjectionViewBuffer = pBuffer; }
  BufferResource* getProjectionViewBuffer() const { return m_pProjectionViewBuffer; }
  uint32_t getCameraUploadCount() const { return m_uCameraUploads; }

  // Render targets. A depth texture means its current texture (the fallback while loading).
  void setRenderTarget(D3D11Resource* pTarget, TextureResource* pDepth);
  void setRenderTargets(D3D11Resource* const* ppTargets, uint32_t uCount, TextureResource* pDepth,
                        uint32_t uSlice);
  void setDepthTarget(TextureResource* pDepth);
  void setCubeMapRenderTargets(D3D11Resource* const* ppFaceTargets, uint32_t uCubeMapCount);
  void clearRenderTargets();

  // Textures: each is stamped as used at the previous present time; at most 16 per call.
  void setPixelTextures(TextureResource* const* ppTextures, uint32_t uCount, uint32_t uFirstSlot);
  void setPixelTexture(TextureResource* pTexture, uint32_t uSlot);
  void clearPixelTextures(uint32_t uCount, uint32_t uFirstSlot);
  void clearPixelTexture(uint32_t uSlot);
  void generateMips(TextureResource* pTarget);
  void copyTexture(TextureResource* pDestination, TextureResource* pSource);

  // Pipelines and draws.
  // 2 triangle strip, 3 line list, anything else triangle list.
  void setTopology(uint32_t uPrimitiveKind);
  void bindShaders(const Pipeline* pPipeline, bool bForce);
  void drawFullscreen(const Pipeline* pPipeline, uint32_t uBlend, uint32_t uDepth, uint32_t uStencilRef);
  void drawFullscreenShader(const ShaderDesc& desc, uint32_t uBlend, uint32_t uDepth, uint32_t uStencilRef);
  void drawSubMesh(const RenderableSubMesh& subMesh, BufferResource* pInstanceBuffer, uint32_t uInstanceCount,
                   uint32_t uStartInstance, bool bAltIndices, uint32_t uPermutation, uint32_t uVariant,
                   uint32_t uQuality, const ScissorRecord* pScissor);
  // Draws the queues of the mask in ascending bit order.
  void drawRenderQueue(const RenderQueueSet& set, const QueueDrawParams& params);
  void drawTerrainTiles(RenderQueueSet& set, bool bDepthPass);
  void drawEditorTerrainSurface(const RenderQueueSet& set, bool bDepthPass);
  // Binds a vertex buffer at slot 0 (with its topology) unless it is bound already.
  void setVertexBuffer(BufferResource* pBuffer);
  // One draw of vertices from the bound vertex buffer, one instance.
  void drawVertices(uint32_t uCount, uint32_t uStart);
  // Runs of vertices (first, count) of the bound vertex buffer, one instance each, as one draw.
  void drawVertexRuns(const int32_t* pFirsts, const int32_t* pCounts, uint32_t uRuns);
  // One indexed draw from the bound vertex buffer; the index buffer is bound unless it is already.
  void drawIndexed(IndexBufferResource* pIndexBuffer, uint32_t uCount, uint32_t uStart, int32_t iBaseVertex,
                   uint32_t uInstanceCount, uint32_t uStartInstance);
  // So nothing bound by other code is taken for current.
  void forgetBoundBuffers() {
    m_pBoundVertexBuffer = nullptr;
    m_pBoundIndexBuffer = nullptr;
  }
  // The same for the device's shaders, input layout and topology: after code that binds its own
  // (the GUI's) and before the renderer draws again.
  void forgetBoundState();
  uint32_t getDrawCallCount() const { return m_uDrawCalls; }
  void setImpostorManager(ImpostorManager* pManager) { m_pImpostorManager = pManager; }

  // Called by the shell after each successful present with the calendar time in seconds.
  void onPresented(int64_t iNowSeconds);
  uint32_t getFrameCounter() const { return m_uFrameCounter; }
  int64_t getPreviousPresentTime() const { return m_iPreviousPresentTime; }
  int64_t getLastPresentTime() const { return m_iLastPresentTime; }

private:
  // The camera block of these matrices and planes, worked out in full.
  static void computeCamera(const float* pProjection, const float* pView, float fNear, float fFar,
                            CameraConstants& camera);
  void drawSortedItems(const RenderQueueSet& set, const RenderQueueBucket& bucket,
                       const QueueDrawParams& params);
  void drawStaticInstances(const RenderQueueBucket& bucket, const QueueDrawParams& params);
  void drawImpostors(const RenderQueueSet& set, const QueueDrawParams& params);
  void drawClutter(const RenderQueueSet& set);
  // The instance buffer for a run of uSize bytes: the one kept from an earlier run while it is the
  // size a borrow would lend for the run, else a newly borrowed one (nullptr when none).
  BufferResource* takeInstanceBatch(ResourceManager& manager, uint64_t uSize, uint32_t uStride);
  void returnInstanceBatch();

  // The camera block of the last few views set, by their exact matrices and planes (the copies each
  // block keeps of them are its key): a frame goes back and forth between its camera and the shadow
  // views, and a view seen before is not inverted again. The current block is one of them (or the
  // identity block before the first view), so going back to a view copies nothing. The first two
  // floats of every key sit together in one line, so that the keys that differ there are turned
  // away without reading them.
  static constexpr uint32_t kCameraMemos = 8;
  uint64_t m_arrCameraKeyStarts[kCameraMemos] = {};
  CameraConstants m_arrCameraMemos[kCameraMemos] = {};
  // Where the camera buffer was last given each memo's block.
  D3D11Buffer::WrittenMark m_arrCameraMarks[kCameraMemos] = {};
  CameraConstants m_identityCamera;
  const CameraConstants* m_pCamera = &m_identityCamera;
  uint32_t m_uCameraMemoCount = 0;
  uint32_t m_uNextCameraMemo = 0;
  BufferResource* m_pBoundVertexBuffer = nullptr;
  IndexBufferResource* m_pBoundIndexBuffer = nullptr;
  uint32_t m_uCameraUploads = 0;
  // The instance rows of the run being batched, uploaded in one write when the run is drawn; kept
  // from frame to frame so that a frame allocates nothing for them.
  std::vector<uint8_t> m_vecBatchRows;
  // The buffer those rows go to, kept borrowed from run to run until the next present (a borrow
  // takes the manager's lock, and every pass of a frame draws its runs), with the manager and the
  // buffer generation it was borrowed under.
  BufferResource* m_pInstanceBatch = nullptr;
  ResourceManager* m_pInstanceBatchManager = nullptr;
  uint64_t m_uInstanceBatchGeneration = 0;
  uint32_t m_uDrawCalls = 0;
  uint32_t m_uFrameCounter = 0;
  int64_t m_iPreviousPresentTime = 0;
  int64_t m_iLastPresentTime = 0;
  D3D11Device* m_pDevice = nullptr;
  BufferResource* m_pProjectionViewBuffer = nullptr;
  ImpostorManager* m_pImpostorManager = nullptr;
};

// Allocates the renderer the render state manager keeps; null when the allocation failed (logged).
Renderer* createRenderer();

} // namespace rend
