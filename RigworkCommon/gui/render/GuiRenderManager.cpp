/*
 * Draws the MyGUI toolkit through the program's own graphics device. initialise builds the shaders
 * and states; after that drawOneFrame polls textures still loading, binds the GUI state and lets
 * the toolkit's layers call back into doRender with their vertex batches. Textures are owned by a
 * map keyed by name, and two flags remember which shader pair is bound so that it is switched just
 * when a batch needs another. Code that draws a batch with its own shaders goes through bindBatch
 * and drawBound, then calls rebindOwnState before normal drawing goes on.
 */
#include "gui/render/GuiRenderManager.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontCache.h"
#include "gui/GuiTextureSource.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Asks for four channels whatever the file holds, so the result is width * height * 4 bytes of
// RGBA. On failure it returns false and leaves the vector as it was.
bool decodeGuiImage(const std::string& sPath, std::vector<uint8_t>& vecRgba, int32_t& iWidth,
                    int32_t& iHeight) {
  int iChannels = 0;
  stbi_uc* pPixels = stbi_load(sPath.c_str(), &iWidth, &iHeight, &iChannels, 4);
  if (pPixels == nullptr) return false;
  vecRgba.assign(pPixels, pPixels + size_t(iWidth) * size_t(iHeight) * 4);
  stbi_image_free(pPixels);
  return true;
}

namespace {

// Positions arrive already in clip space, so they pass straight through; z is replaced by 0
// because the GUI draws without depth.
constexpr const char* kVertexShader = R"(#version 450
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec2 TEXCOORD;
layout(location = 2) in vec4 COLOR;
layout(location = 0) out vec2 vUv;
layout(location = 1) out vec4 vColour;
void main() {
  vUv = TEXCOORD;
  vColour = COLOR;
  gl_Position = vec4(POSITION.xy, 0.0, 1.0);
})";

// A texture the device rendered into keeps GL's row order (its row 0 is the picture's bottom), so it
// is read with its rows turned over.
constexpr const char* kRenderedVertexShader = R"(#version 450
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec2 TEXCOORD;
layout(location = 2) in vec4 COLOR;
layout(location = 0) out vec2 vUv;
layout(location = 1) out vec4 vColour;
void main() {
  vUv = vec2(TEXCOORD.x, 1.0 - TEXCOORD.y);
  vColour = COLOR;
  gl_Position = vec4(POSITION.xy, 0.0, 1.0);
})";

// The texel is multiplied by the vertex colour, which is how tint and fading of a widget reach the
// picture.
constexpr const char* kPixelShader = R"(#version 450
#pragma sampler guiTexture 0
layout(binding = 0) uniform sampler2D guiTexture;
layout(location = 0) in vec2 vUv;
layout(location = 1) in vec4 vColour;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(guiTexture, vUv) * vColour; })";

// One channel of coverage (the cached fonts' sheets): white, as transparent as the coverage says.
constexpr const char* kCoverageShader = R"(#version 450
#pragma sampler guiTexture 0
layout(binding = 0) uniform sampler2D guiTexture;
layout(location = 0) in vec2 vUv;
layout(location = 1) in vec4 vColour;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(1.0, 1.0, 1.0, texture(guiTexture, vUv).r) * vColour; })";

// A batch of the toolkit's vertices, uploaded to a dynamic buffer that grows as needed.
class GuiVertexBuffer : public MyGUI::IVertexBuffer {
public:
  explicit GuiVertexBuffer(gpu::Device& device) : m_device(device) {}

  // Changing the count does not mark the contents as changed; unlock does. After a new count the
  // vertices must therefore be locked, filled and unlocked before the next upload.
  void setVertexCount(size_t uCount) override {
    if (uCount != m_vecVertices.size()) m_vecVertices.resize(uCount);
  }
  size_t getVertexCount() const override { return m_vecVertices.size(); }
  MyGUI::Vertex* lock() override { return m_vecVertices.data(); }
  void unlock() override { m_bDirty = true; }

  // The buffer holding the vertices, uploaded when they changed; null when empty or refused.
  gpu::Buffer* upload() {
    if (m_vecVertices.empty()) return nullptr;
    const uint32_t uBytes = uint32_t(m_vecVertices.size() * sizeof(MyGUI::Vertex));
    // The device buffer grows but does not shrink: one made for 600 vertices also serves a batch
    // of 100, while 601 vertices replace it.
    if (!m_pBuffer || m_pBuffer->getDesc().uByteWidth < uBytes) {
      gpu::BufferDesc desc;
      desc.uByteWidth = uBytes;
      desc.eUsage = gpu::Usage::Dynamic;
      desc.uBindFlags = gpu::BindFlag::VertexBuffer;
      desc.uCpuAccessFlags = gpu::CpuAccess::Write;
      m_pBuffer.reset();
      if (m_device.createBuffer(desc, nullptr, m_pBuffer) != gpu::Result::Ok) return nullptr;
      // A fresh buffer holds nothing yet, so the vertices must be copied even if they did not
      // change since the last upload.
      m_bDirty = true;
    }
    if (m_bDirty) {
      gpu::MappedSubresource mapped;
      gpu::Context& context = m_device.getImmediateContext();
      // The whole batch is rewritten after a discarding map. If the map fails the dirty flag stays
      // set, so the next upload tries again.
      if (context.map(m_pBuffer.get(), 0, gpu::MapType::WriteDiscard, &mapped) != gpu::Result::Ok)
        return nullptr;
      std::memcpy(mapped.pData, m_vecVertices.data(), uBytes);
      context.unmap(m_pBuffer.get(), 0);
      m_bDirty = false;
    }
    return m_pBuffer.get();
  }

private:
  gpu::Device& m_device;
  std::vector<MyGUI::Vertex> m_vecVertices;
  gpu::BufferPtr m_pBuffer;
  // Starts true so that the first upload copies the vertices.
  bool m_bDirty = true;
};

// The target of a texture the device draws into (a preview canvas's): begin binds the texture as
// the one colour target over its whole size, cleared to transparent; end puts back the targets
// bound before and the view's viewport.
class GuiTextureTarget : public MyGUI::IRenderTarget {
public:
  GuiTextureTarget(gpu::Device& device, GuiRenderManager& manager, gpu::RenderTargetViewPtr pView, int iWidth,
                   int iHeight)
      : m_device(device), m_manager(manager), m_pView(std::move(pView)), m_iWidth(iWidth),
        m_iHeight(iHeight) {
    // The toolkit turns pixels into clip space with these scales, here those of the texture and
    // not of the view: 256 x 128 gives an aspect of 0.5 and scales of 1/256 and 1/128. Both sizes
    // must be above zero, which createTarget checks before making a target.
    m_info.maximumDepth = 0.0f;
    m_info.aspectCoef = float(iHeight) / float(iWidth);
    m_info.pixScaleX = 1.0f / float(iWidth);
    m_info.pixScaleY = 1.0f / float(iHeight);
  }

  void begin() override {
    gpu::Context& context = m_device.getImmediateContext();
    // The bound targets must be read before they are replaced. There is one place to save them, so
    // begin and end have to come in pairs and cannot be nested on the same target.
    context.getRenderTargets(1, &m_pSavedView, &m_pSavedDepth);
    gpu::RenderTargetView* pView = m_pView.get();
    context.setRenderTargets(1, &pView, nullptr);
    const gpu::Viewport viewport{0, 0, float(m_iWidth), float(m_iHeight), 0, 1};
    context.setViewports(1, &viewport);
    const float arrClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    context.clearRenderTargetView(pView, arrClear);
  }

  void end() override {
    gpu::Context& context = m_device.getImmediateContext();
    context.setRenderTargets(1, &m_pSavedView, m_pSavedDepth);
    // The previous viewport is not saved; it is rebuilt from the manager's view size, which suits
    // a target drawn from within the normal GUI pass.
    const MyGUI::IntSize& size = m_manager.getViewSize();
    const gpu::Viewport viewport{0, 0, float(size.width), float(size.height), 0, 1};
    context.setViewports(1, &viewport);
    m_pSavedView = nullptr;
    m_pSavedDepth = nullptr;
  }

  // Goes through the manager so that shader switching and the draw count stay in one place,
  // whichever target is bound.
  void doRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) override {
    m_manager.doRender(pBuffer, pTexture, uCount);
  }
  const MyGUI::RenderTargetInfo& getInfo() const override { return m_info; }

private:
  gpu::Device& m_device;
  GuiRenderManager& m_manager;
  gpu::RenderTargetViewPtr m_pView;
  int m_iWidth, m_iHeight;
  MyGUI::RenderTargetInfo m_info;
  gpu::RenderTargetView* m_pSavedView = nullptr;
  gpu::DepthStencilView* m_pSavedDepth = nullptr;
};

// A texture of the toolkit: RGBA or BGRA texels kept on the CPU while locked, uploaded on unlock;
// or, made with the render-target usage, a texture the device draws into.
class GuiTexture : public MyGUI::ITexture {
public:
  GuiTexture(gpu::Device& device, GuiRenderManager& manager, std::string sName)
      : m_device(device), m_manager(manager), m_sName(std::move(sName)) {}
  ~GuiTexture() override { destroy(); }

  const std::string& getName() const override { return m_sName; }

  // Replaces whatever the object held before. Size, usage and format are stored first because
  // createTarget, create and bytesPerTexel read them from the members.
  void createManual(int iWidth, int iHeight, MyGUI::TextureUsage usage, MyGUI::PixelFormat format) override {
    destroy();
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    m_usage = usage;
    m_format = format;
    // A render target is filled by the device, so no CPU texels are set up for it.
    if (usage.isValue(MyGUI::TextureUsage::RenderTarget)) {
      createTarget();
      return;
    }
    m_vecTexels.assign(size_t(iWidth) * size_t(iHeight) * bytesPerTexel(), 0);
    // A font sheet rendered for the font cache is read back from these texels and dropped.
    if (FontCache::isRenderingSheets()) return;
    // The toolkit may still write the texels of a format the device cannot take, so the buffer
    // stays sized for them; the texture itself is never made.
    if (!m_manager.isFormatSupported(format, usage)) {
      RW_LOG_ERROR("GUI texture '", m_sName, "' asks for a pixel format the GUI cannot draw (",
                   format.getValue(), ")");
      return;
    }
    create(false);
  }

  MyGUI::IRenderTarget* getRenderTarget() override { return m_pTarget.get(); }
  bool isRendered() const { return m_pTarget != nullptr; }
  const gpu::Texture2DPtr& getGpuTexture() const { return m_pTexture; }

  // Keeps both the name asked for and the resolved path: reloadTexturesOfFile finds the texture by
  // the path and loads it again by the name. If loading fails there is no view, and doRender skips
  // batches that use this texture.
  void loadFromFile(const std::string& sFileName) override {
    destroy();
    m_sSourceName = sFileName;
    m_sSourcePath = MyGUI::DataManager::getInstance().getDataPath(sFileName);
    if (GuiTextureSource* pSource = m_manager.getTextureSource()) {
      const std::string sFound = MyGUI::DataManager::getInstance().getDataPath(sFileName);
      // A name that the data manager cannot resolve is handed to the source unchanged.
      GuiTextureSource::Result result = pSource->createTexture(sFound.empty() ? sFileName : sFound, m_sName);
      // The size is taken at once, even if the picture is still to come, so widgets can be laid
      // out before it arrives.
      m_iWidth = result.iWidth;
      m_iHeight = result.iHeight;
      m_usage = MyGUI::TextureUsage::Static;
      m_format = MyGUI::PixelFormat::R8G8B8A8;
      setTexture(std::move(result.pTexture));
      // When the source has not finished, the manager polls this callback at the start of each
      // frame and passes the finished picture to setTexture.
      if (result.fnPending) m_manager.addPendingTexture(m_sName, std::move(result.fnPending));
      return;
    }
    const std::string sPath = MyGUI::DataManager::getInstance().getDataPath(sFileName);
    int iWidth = 0, iHeight = 0, iChannels = 0;
    // Without a texture source the file is decoded here, at once and on the calling thread. An
    // unresolved path takes the same failure branch as an unreadable file.
    stbi_uc* pPixels = sPath.empty() ? nullptr : stbi_load(sPath.c_str(), &iWidth, &iHeight, &iChannels, 4);
    if (pPixels == nullptr) {
      RW_LOG_ERROR("Failed to load GUI texture '", sFileName, "'");
      return;
    }
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    m_usage = MyGUI::TextureUsage::Static | MyGUI::TextureUsage::Write;
    m_format = MyGUI::PixelFormat::R8G8B8A8;
    m_vecTexels.assign(pPixels, pPixels + size_t(iWidth) * size_t(iHeight) * 4);
    stbi_image_free(pPixels);
    create(true);
  }

  void saveToFile(const std::string& /*sFileName*/) override {}
  void setShader(const std::string& /*sShaderName*/) override {}

  // Lets go of the target and the view before the texture they refer to. Size, format and CPU
  // texels stay, so this also serves to clear up after a half-finished creation.
  void destroy() override {
    m_pTarget.reset();
    m_pView.reset();
    m_pTexture.reset();
    m_bLocked = false;
  }

  // Hands out the whole CPU copy whatever access is asked for; nothing reaches the device until
  // unlock.
  void* lock(MyGUI::TextureUsage /*access*/) override {
    m_bLocked = true;
    return m_vecTexels.data();
  }

  void unlock() override {
    m_bLocked = false;
    // Uploads the full picture, with a row pitch of width times bytes per texel: 100 texels wide
    // is 400 bytes in a four-byte format and 100 in L8. If no device texture was made, just the
    // lock flag is cleared.
    if (m_pTexture && !m_vecTexels.empty())
      m_device.getImmediateContext().updateSubresource(m_pTexture.get(), 0, nullptr, m_vecTexels.data(),
                                                       uint32_t(m_iWidth) * uint32_t(bytesPerTexel()), 0);
  }

  bool isLocked() const override { return m_bLocked; }
  int getWidth() const override { return m_iWidth; }
  int getHeight() const override { return m_iHeight; }
  MyGUI::PixelFormat getFormat() const override { return m_format; }
  MyGUI::TextureUsage getUsage() const override { return m_usage; }
  size_t getNumElemBytes() const override { return bytesPerTexel(); }

  gpu::ShaderResourceView* getView() const { return m_pView.get(); }
  // The L8 format decides two things that must agree: create makes a one-channel texture, and
  // doRender picks the shader that reads coverage from red.
  bool isCoverage() const { return m_format == MyGUI::PixelFormat::L8; }
  const std::string& getSourcePath() const { return m_sSourcePath; }
  const std::string& getSourceName() const { return m_sSourceName; }
  // A format that reports no size counts as four bytes, so that the buffer handed out by lock is
  // never sized by zero.
  size_t bytesPerTexel() const {
    const int iBytes = m_format.getBytesPerPixel();
    return iBytes > 0 ? size_t(iBytes) : 4;
  }

  // Draws a texture made elsewhere (shared, never written by the GUI).
  void setTexture(std::shared_ptr<gpu::Texture2D> pTexture) {
    // The old view goes first since it belongs to the old texture. A null texture is allowed and
    // leaves nothing to draw; if the new view is refused the texture is dropped too, so the two
    // are present or absent together.
    m_pView.reset();
    m_pTexture = std::move(pTexture);
    if (m_pTexture && m_device.createShaderResourceView(m_pTexture, nullptr, m_pView) != gpu::Result::Ok) {
      RW_LOG_ERROR("Failed to create GUI texture view '", m_sName, "'");
      m_pTexture.reset();
    }
  }

private:
  // Makes one texture with two views: the shader view lets the GUI show the picture, the target
  // view lets the device draw into it. If one of the three steps fails, destroy removes what was
  // already made.
  void createTarget() {
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    gpu::Texture2DDesc desc;
    desc.uWidth = uint32_t(m_iWidth);
    desc.uHeight = uint32_t(m_iHeight);
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::ShaderResource | gpu::BindFlag::RenderTarget;
    gpu::RenderTargetViewPtr pTargetView;
    if (m_device.createTexture2D(desc, nullptr, m_pTexture) != gpu::Result::Ok ||
        m_device.createShaderResourceView(m_pTexture, nullptr, m_pView) != gpu::Result::Ok ||
        m_device.createRenderTargetView(m_pTexture, nullptr, pTargetView) != gpu::Result::Ok) {
      RW_LOG_ERROR("Failed to create GUI render target '", m_sName, "' of ", m_iWidth, "x", m_iHeight);
      destroy();
      return;
    }
    // The target takes over the target view, and its presence is what isRendered reports, which in
    // turn selects the vertex shader that turns the rows over.
    m_pTarget =
        std::make_unique<GuiTextureTarget>(m_device, m_manager, std::move(pTargetView), m_iWidth, m_iHeight);
  }

  // The texels must be filled before this call, as they are the texture's initial contents. A size
  // of zero or less makes no texture.
  void create(bool bFromFile) {
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    gpu::Texture2DDesc desc;
    desc.uWidth = uint32_t(m_iWidth);
    desc.uHeight = uint32_t(m_iHeight);
    // Files decode to RGBA; the toolkit writes its own textures as BGRA, coverage as one channel.
    desc.eFormat = isCoverage() ? gpu::Format::R8_UNorm
                   : bFromFile  ? gpu::Format::R8G8B8A8_UNorm
                                : gpu::Format::B8G8R8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    // The row pitch must match the layout of the texel buffer, which has no padding between rows.
    const gpu::SubresourceData data{m_vecTexels.data(), uint32_t(m_iWidth) * uint32_t(bytesPerTexel()), 0};
    if (m_device.createTexture2D(desc, &data, m_pTexture) != gpu::Result::Ok ||
        m_device.createShaderResourceView(m_pTexture, nullptr, m_pView) != gpu::Result::Ok) {
      RW_LOG_ERROR("Failed to create GUI texture '", m_sName, "' of ", m_iWidth, "x", m_iHeight);
      destroy();
    }
  }

  gpu::Device& m_device;
  GuiRenderManager& m_manager;
  std::string m_sName;
  int m_iWidth = 0;
  int m_iHeight = 0;
  MyGUI::TextureUsage m_usage = MyGUI::TextureUsage::Default;
  MyGUI::PixelFormat m_format = MyGUI::PixelFormat::R8G8B8A8;
  std::vector<uint8_t> m_vecTexels;
  std::string m_sSourceName;
  std::string m_sSourcePath;
  bool m_bLocked = false;
  gpu::Texture2DPtr m_pTexture;
  gpu::ShaderResourceViewPtr m_pView;
  std::unique_ptr<GuiTextureTarget> m_pTarget;
};

} // namespace

// The device objects shared by all batches. They are made together, so a non-null pointer to this
// struct means that each of them exists; the drawing methods test just that.
struct GuiRenderManager::DeviceObjects {
  gpu::VertexShaderPtr pVertexShader;
  gpu::VertexShaderPtr pRenderedVertexShader;
  gpu::PixelShaderPtr pPixelShader;
  gpu::PixelShaderPtr pCoverageShader;
  gpu::InputLayoutPtr pInputLayout;
  gpu::BlendStatePtr pBlend;
  gpu::BlendStatePtr pOpaqueBlend;
  gpu::DepthStencilStatePtr pDepth;
  gpu::RasterizerStatePtr pRaster;
  gpu::SamplerStatePtr pSampler;
};

// Stores its arguments and makes nothing on the device; until initialise succeeds the drawing
// methods return without drawing.
GuiRenderManager::GuiRenderManager(gpu::Device& device, GuiTextureSource* pTextureSource)
    : m_device(device), m_pTextureSource(pTextureSource) {}

GuiRenderManager::~GuiRenderManager() { shutdown(); }

// Builds into a local set and hands it over at the very end, so a failure on the way leaves the
// manager's current objects untouched.
bool GuiRenderManager::initialise() {
  auto pObjects = std::make_unique<DeviceObjects>();
  gpu::ShaderBlob vertexBlob, pixelBlob;
  std::string sErrors;
  // One request is reused for all four shaders, so source, name and stage must be right again
  // before each compile.
  gpu::ShaderCompileRequest request;
  request.sSource = kVertexShader;
  request.sFileName = "gui_vs.glsl";
  request.eStage = gpu::ShaderStage::Vertex;
  if (gpu::compileShader(m_device, request, vertexBlob, &sErrors) != gpu::Result::Ok) {
    RW_LOG_ERROR("GUI vertex shader: ", sErrors);
    return false;
  }
  request.sSource = kPixelShader;
  request.sFileName = "gui_ps.glsl";
  request.eStage = gpu::ShaderStage::Pixel;
  if (gpu::compileShader(m_device, request, pixelBlob, &sErrors) != gpu::Result::Ok) {
    RW_LOG_ERROR("GUI pixel shader: ", sErrors);
    return false;
  }
  gpu::ShaderBlob renderedBlob;
  request.sSource = kRenderedVertexShader;
  request.sFileName = "gui_rendered_vs.glsl";
  request.eStage = gpu::ShaderStage::Vertex;
  if (gpu::compileShader(m_device, request, renderedBlob, &sErrors) != gpu::Result::Ok) {
    RW_LOG_ERROR("GUI vertex shader of rendered textures: ", sErrors);
    return false;
  }
  request.eStage = gpu::ShaderStage::Pixel;
  gpu::ShaderBlob coverageBlob;
  request.sSource = kCoverageShader;
  request.sFileName = "gui_coverage_ps.glsl";
  if (gpu::compileShader(m_device, request, coverageBlob, &sErrors) != gpu::Result::Ok) {
    RW_LOG_ERROR("GUI coverage shader: ", sErrors);
    return false;
  }
  // Offsets come from the toolkit's vertex struct, so the layout follows its fields. It is made
  // from the first vertex shader but serves the second too, because both declare the same inputs.
  const gpu::InputElementDesc arrElements[] = {
      {"POSITION", 0, gpu::Format::R32G32B32_Float, 0, uint32_t(offsetof(MyGUI::Vertex, x)), false, 0},
      {"TEXCOORD", 0, gpu::Format::R32G32_Float, 0, uint32_t(offsetof(MyGUI::Vertex, u)), false, 0},
      {"COLOR", 0, gpu::Format::R8G8B8A8_UNorm, 0, uint32_t(offsetof(MyGUI::Vertex, colour)), false, 0},
  };
  gpu::BlendDesc blend;
  blend.arrTargets[0].bBlendEnable = true;
  blend.arrTargets[0].eSrcBlend = gpu::Blend::SrcAlpha;
  blend.arrTargets[0].eDestBlend = gpu::Blend::InvSrcAlpha;
  // Source alpha is added whole, so a target cleared to transparent ends up with the right
  // coverage: 0.5 drawn over 0 gives 0.5, where a factor of SrcAlpha would give 0.25.
  blend.arrTargets[0].eSrcBlendAlpha = gpu::Blend::One;
  blend.arrTargets[0].eDestBlendAlpha = gpu::Blend::InvSrcAlpha;
  gpu::BlendDesc opaque;
  opaque.arrTargets[0].bBlendEnable = false;
  gpu::DepthStencilDesc depth;
  // Without depth, the order of drawing alone decides what lies on top.
  depth.bDepthEnable = false;
  depth.bDepthWrite = false;
  gpu::RasterizerDesc raster;
  raster.eCullMode = gpu::CullMode::None;
  gpu::SamplerDesc sampler;
  sampler.uFilter = gpu::Filter::MinMagMipLinear;
  // The chain stops at the first refusal; what was made until then is released with the local set.
  if (m_device.createVertexShader(vertexBlob, pObjects->pVertexShader) != gpu::Result::Ok ||
      m_device.createVertexShader(renderedBlob, pObjects->pRenderedVertexShader) != gpu::Result::Ok ||
      m_device.createPixelShader(pixelBlob, pObjects->pPixelShader) != gpu::Result::Ok ||
      m_device.createPixelShader(coverageBlob, pObjects->pCoverageShader) != gpu::Result::Ok ||
      m_device.createInputLayout(arrElements, 3, vertexBlob, pObjects->pInputLayout) != gpu::Result::Ok ||
      m_device.createBlendState(blend, pObjects->pBlend) != gpu::Result::Ok ||
      m_device.createBlendState(opaque, pObjects->pOpaqueBlend) != gpu::Result::Ok ||
      m_device.createDepthStencilState(depth, pObjects->pDepth) != gpu::Result::Ok ||
      m_device.createRasterizerState(raster, pObjects->pRaster) != gpu::Result::Ok ||
      m_device.createSamplerState(sampler, pObjects->pSampler) != gpu::Result::Ok) {
    RW_LOG_ERROR("The graphics device refused the GUI's shaders or states");
    return false;
  }
  m_pObjects = std::move(pObjects);
  return true;
}

// Deletes the textures that are still registered, so pointers got from createTexture or getTexture
// end here. It can run again, as the destructor does after an explicit call, because the
// containers are then empty.
void GuiRenderManager::shutdown() {
  m_vecPending.clear();
  for (auto& [sName, pTexture] : m_mapTextures)
    delete pTexture;
  m_mapTextures.clear();
  m_pObjects.reset();
}

// The caller owns the buffer and gives it back through destroyVertexBuffer.
MyGUI::IVertexBuffer* GuiRenderManager::createVertexBuffer() { return new GuiVertexBuffer(m_device); }

void GuiRenderManager::destroyVertexBuffer(MyGUI::IVertexBuffer* pBuffer) { delete pBuffer; }

MyGUI::ITexture* GuiRenderManager::createTexture(const std::string& sName) {
  // A load still under way for an earlier texture of this name must be forgotten, or its picture
  // would later land in the new one.
  dropPending(sName);
  auto it = m_mapTextures.find(sName);
  if (it != m_mapTextures.end()) {
    // A second request for a name replaces the first: the old object is deleted and pointers to it
    // are no longer valid.
    delete it->second;
    m_mapTextures.erase(it);
  }
  auto* pTexture = new GuiTexture(m_device, *this, sName);
  m_mapTextures[sName] = pTexture;
  return pTexture;
}

void GuiRenderManager::destroyTexture(MyGUI::ITexture* pTexture) {
  if (pTexture == nullptr) return;
  dropPending(pTexture->getName());
  const auto it = m_mapTextures.find(pTexture->getName());
  // The entry is erased only if it holds this very object, so a different texture registered under
  // the same name stays in the map.
  if (it != m_mapTextures.end() && it->second == pTexture) m_mapTextures.erase(it);
  delete pTexture;
}

// A pure lookup: an unknown name gives null and starts no load.
MyGUI::ITexture* GuiRenderManager::getTexture(const std::string& sName) {
  const auto it = m_mapTextures.find(sName);
  return it == m_mapTextures.end() ? nullptr : it->second;
}

// createManual asks this before making a device texture; other formats keep just their CPU texels
// and are not drawn.
bool GuiRenderManager::isFormatSupported(MyGUI::PixelFormat format, MyGUI::TextureUsage /*usage*/) {
  return format == MyGUI::PixelFormat::R8G8B8A8 || format == MyGUI::PixelFormat::L8;
}

// Paths are compared as exact strings, so the path must be spelled as the data manager returns it.
// The result tells whether a GUI texture uses the file, not whether the new load succeeded.
bool GuiRenderManager::reloadTexturesOfFile(const std::string& sPath) {
  std::vector<GuiTexture*> vecFound;
  for (auto& [sName, pTexture] : m_mapTextures) {
    auto* pGuiTexture = static_cast<GuiTexture*>(pTexture);
    if (!pGuiTexture->getSourcePath().empty() && pGuiTexture->getSourcePath() == sPath)
      vecFound.push_back(pGuiTexture);
  }
  // The image source keeps a file's first load for everyone who asks for it: it reads the file
  // again first, also when no GUI texture shows it now (one made later would get the old picture).
  if (m_pTextureSource != nullptr) m_pTextureSource->reloadFile(sPath);
  for (GuiTexture* pTexture : vecFound) {
    // The same texture object takes the new image, so every skin that holds it draws it.
    dropPending(pTexture->getName());
    // A copy, since loadFromFile assigns the member this name comes from while it still reads its
    // argument.
    const std::string sSource = pTexture->getSourceName();
    pTexture->loadFromFile(sSource);
  }
  return !vecFound.empty();
}

// Null for a null pointer, for a texture of another class and for one that is not a render target.
// The shared pointer keeps the picture alive even if the GUI texture is destroyed afterwards.
std::shared_ptr<gpu::Texture2D> GuiRenderManager::getRenderedTexture(MyGUI::ITexture* pTexture) {
  auto* pGuiTexture = dynamic_cast<GuiTexture*>(pTexture);
  return pGuiTexture != nullptr && pGuiTexture->isRendered() ? pGuiTexture->getGpuTexture() : nullptr;
}

void GuiRenderManager::setViewSize(int iWidth, int iHeight) {
  // A size of zero would divide by zero below, so the last good size is kept.
  if (iWidth <= 0 || iHeight <= 0) return;
  m_viewSize.set(iWidth, iHeight);
  m_info.maximumDepth = 0.0f;
  m_info.hOffset = 0.0f;
  m_info.vOffset = 0.0f;
  m_info.aspectCoef = float(iHeight) / float(iWidth);
  m_info.pixScaleX = 1.0f / float(iWidth);
  m_info.pixScaleY = 1.0f / float(iHeight);
  // The scales are set before the toolkit is told, so whatever reacts to the resize already reads
  // the new ones. For 1920 x 1080 the aspect is 0.5625.
  onResizeView(m_viewSize);
  // Makes the next frame tell the layers to rebuild their vertices, which were computed for the
  // old size.
  m_bUpdate = true;
}

void GuiRenderManager::addPendingTexture(const std::string& sName,
                                         std::function<std::shared_ptr<gpu::Texture2D>()> fnPending) {
  m_vecPending.push_back({sName, std::move(fnPending)});
}

void GuiRenderManager::dropPending(const std::string& sName) {
  m_vecPending.erase(std::remove_if(m_vecPending.begin(), m_vecPending.end(),
                                    [&](const Pending& pending) { return pending.sName == sName; }),
                     m_vecPending.end());
}

// Polls the loads and closes the gaps in one pass. With A finished, B loading and C finished, B
// moves from slot 1 to slot 0, one entry is kept and the resize cuts off the rest.
void GuiRenderManager::updatePendingTextures() {
  size_t uKept = 0;
  for (size_t u = 0; u < m_vecPending.size(); ++u) {
    Pending& pending = m_vecPending[u];
    // The callback must not add or drop pending entries, because the reference above points into
    // the vector.
    std::shared_ptr<gpu::Texture2D> pTexture = pending.fnPending();
    const auto it = m_mapTextures.find(pending.sName);
    if (it == m_mapTextures.end()) continue; // the GUI texture went meanwhile
    if (!pTexture) {
      // Still loading: kept, moved down over the finished ones. Never moved onto itself: a
      // string moved onto itself may come out empty, and a nameless entry finds no texture.
      if (uKept != u) m_vecPending[uKept] = std::move(pending);
      ++uKept;
      continue;
    }
    static_cast<GuiTexture*>(it->second)->setTexture(std::move(pTexture));
  }
  m_vecPending.resize(uKept);
}

// Sets the full state anew each time, since other drawing may have changed it since the last
// frame. Pending textures are polled first, so a picture that has just arrived is already used in
// this frame.
void GuiRenderManager::begin() {
  updatePendingTextures();
  if (!m_pObjects) return;
  gpu::Context& context = m_device.getImmediateContext();
  const gpu::Viewport viewport{0, 0, float(m_viewSize.width), float(m_viewSize.height), 0, 1};
  context.setViewports(1, &viewport);
  context.setBlendState(m_pObjects->pBlend.get(), nullptr, 0xFFFFFFFFu);
  context.setDepthStencilState(m_pObjects->pDepth.get(), 0);
  context.setRasterizerState(m_pObjects->pRaster.get());
  context.setInputLayout(m_pObjects->pInputLayout.get());
  context.setPrimitiveTopology(gpu::Topology::TriangleList);
  context.setVertexShader(m_pObjects->pVertexShader.get());
  context.setPixelShader(m_pObjects->pPixelShader.get());
  // The flags must describe the shaders bound just above; doRender trusts them and skips the
  // switch when they match.
  m_bCoverageBound = false;
  m_bRenderedBound = false;
  gpu::SamplerState* pSampler = m_pObjects->pSampler.get();
  context.setPixelSamplers(0, 1, &pSampler);
}

// Nothing is restored: the GUI's states stay bound, and whatever draws next sets its own.
void GuiRenderManager::end() {}

// Draws uCount vertices as a triangle list. A texture without a view, for instance one still
// loading, makes the batch drop out silently.
void GuiRenderManager::doRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) {
  if (!m_pObjects || pBuffer == nullptr || pTexture == nullptr || uCount == 0) return;
  auto* pGuiTexture = static_cast<GuiTexture*>(pTexture);
  gpu::ShaderResourceView* pView = pGuiTexture->getView();
  gpu::Buffer* pVertices = static_cast<GuiVertexBuffer*>(pBuffer)->upload();
  if (pView == nullptr || pVertices == nullptr) return;
  gpu::Context& context = m_device.getImmediateContext();
  const bool bCoverage = pGuiTexture->isCoverage();
  // Batches with the same kind of texture share the binding: text, text, picture changes the pixel
  // shader twice, once before the first text and once before the picture.
  if (bCoverage != m_bCoverageBound) {
    context.setPixelShader(bCoverage ? m_pObjects->pCoverageShader.get() : m_pObjects->pPixelShader.get());
    m_bCoverageBound = bCoverage;
  }
  // Chosen apart from the pixel shader, because row order and channel layout are independent of
  // each other.
  const bool bRendered = pGuiTexture->isRendered();
  if (bRendered != m_bRenderedBound) {
    context.setVertexShader(bRendered ? m_pObjects->pRenderedVertexShader.get()
                                      : m_pObjects->pVertexShader.get());
    m_bRenderedBound = bRendered;
  }
  const uint32_t uStride = sizeof(MyGUI::Vertex), uOffset = 0;
  context.setVertexBuffers(0, 1, &pVertices, &uStride, &uOffset);
  context.setPixelShaderResources(0, 1, &pView);
  context.draw(uint32_t(uCount), 0);
  ++m_uDrawCount;
}

// Prepares a batch for a caller that brings its own shaders: it binds vertices, texture and
// sampler and leaves the shaders alone. On false the caller should not go on to drawBound.
bool GuiRenderManager::bindBatch(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture) {
  if (!m_pObjects || pBuffer == nullptr) return false;
  gpu::ShaderResourceView* pView =
      pTexture != nullptr ? static_cast<GuiTexture*>(pTexture)->getView() : nullptr;
  // No texture at all is accepted and leaves the texture slot as it is, while a texture that has
  // no view yet is refused.
  if (pTexture != nullptr && pView == nullptr) return false;
  gpu::Buffer* pVertices = static_cast<GuiVertexBuffer*>(pBuffer)->upload();
  if (pVertices == nullptr) return false;
  gpu::Context& context = m_device.getImmediateContext();
  const uint32_t uStride = sizeof(MyGUI::Vertex), uOffset = 0;
  context.setVertexBuffers(0, 1, &pVertices, &uStride, &uOffset);
  if (pView != nullptr) context.setPixelShaderResources(0, 1, &pView);
  gpu::SamplerState* pSampler = m_pObjects->pSampler.get();
  context.setPixelSamplers(0, 1, &pSampler);
  return true;
}

// Binds the plain pair without touching the two flags, so rebindOwnState has to follow before
// doRender is used again.
void GuiRenderManager::bindOwnShaders() {
  if (!m_pObjects) return;
  gpu::Context& context = m_device.getImmediateContext();
  context.setInputLayout(m_pObjects->pInputLayout.get());
  context.setVertexShader(m_pObjects->pVertexShader.get());
  context.setPixelShader(m_pObjects->pPixelShader.get());
}

// Stays in force until rebindOwnState or the next begin puts the blending state back.
void GuiRenderManager::bindOpaqueBlend() {
  if (!m_pObjects) return;
  m_device.getImmediateContext().setBlendState(m_pObjects->pOpaqueBlend.get(), nullptr, 0xFFFFFFFFu);
}

// Relies on the vertices bound by a successful bindBatch and on whatever shaders are bound now;
// counted together with the draws of doRender.
void GuiRenderManager::drawBound(size_t uCount) {
  if (!m_pObjects || uCount == 0) return;
  m_device.getImmediateContext().draw(uint32_t(uCount), 0);
  ++m_uDrawCount;
}

// Puts back everything begin sets except the viewport, for use in the middle of a frame after
// foreign drawing.
void GuiRenderManager::rebindOwnState() {
  if (!m_pObjects) return;
  gpu::Context& context = m_device.getImmediateContext();
  context.setBlendState(m_pObjects->pBlend.get(), nullptr, 0xFFFFFFFFu);
  context.setDepthStencilState(m_pObjects->pDepth.get(), 0);
  context.setRasterizerState(m_pObjects->pRaster.get());
  gpu::SamplerState* pSampler = m_pObjects->pSampler.get();
  context.setPixelSamplers(0, 1, &pSampler);
  context.setInputLayout(m_pObjects->pInputLayout.get());
  context.setPrimitiveTopology(gpu::Topology::TriangleList);
  // Follows the flags instead of falling back to the plain pair. If the plain shader were bound
  // while the coverage flag is set, the next text batch would skip the switch and be drawn as an
  // ordinary picture.
  context.setVertexShader(m_bRenderedBound ? m_pObjects->pRenderedVertexShader.get()
                                           : m_pObjects->pVertexShader.get());
  context.setPixelShader(m_bCoverageBound ? m_pObjects->pCoverageShader.get()
                                          : m_pObjects->pPixelShader.get());
}

void GuiRenderManager::drawOneFrame(float fDt) {
  // Runs before drawing so that widgets changed by the frame event show their new state in this
  // same frame.
  onFrameEvent(fDt);
  begin();
  onRenderToTarget(this, m_bUpdate);
  end();
  // Cleared after the layers have run, so they all see the same value during the frame.
  m_bUpdate = false;
}
