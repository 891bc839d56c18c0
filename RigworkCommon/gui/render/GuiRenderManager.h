#pragma once
// The GUI toolkit's render manager over the graphics device: textures (loaded from image files
// or written by the toolkit, such as the font atlas), vertex buffers and the draw of each batch
// into the bound render target. Main thread, with the device's context.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <functional>
#include <vector>

#include <MyGUI_IRenderTarget.h>
#include <MyGUI_RenderManager.h>
#include <MyGUI_RenderTargetInfo.h>

class GuiTextureSource;
namespace gpu {
class Device;
class Texture2D;
} // namespace gpu

// Decodes a PNG or TGA file into RGBA pixels, top row first; false when it cannot be read.
bool decodeGuiImage(const std::string& sPath, std::vector<uint8_t>& vecRgba, int32_t& iWidth,
                    int32_t& iHeight);

class GuiRenderManager : public MyGUI::RenderManager, public MyGUI::IRenderTarget {
public:
  // pTextureSource, when given, supplies the textures of image files.
  explicit GuiRenderManager(gpu::Device& device, GuiTextureSource* pTextureSource = nullptr);
  ~GuiRenderManager() override;

  // False when the device refuses the shaders or states (logged).
  bool initialise();
  void shutdown();

  // RenderManager
  MyGUI::IVertexBuffer* createVertexBuffer() override;
  void destroyVertexBuffer(MyGUI::IVertexBuffer* pBuffer) override;
  MyGUI::ITexture* createTexture(const std::string& sName) override;
  void destroyTexture(MyGUI::ITexture* pTexture) override;
  MyGUI::ITexture* getTexture(const std::string& sName) override;
  const MyGUI::IntSize& getViewSize() const override { return m_viewSize; }
  MyGUI::VertexColourType getVertexFormat() const override { return MyGUI::VertexColourType::ColourABGR; }
  bool isFormatSupported(MyGUI::PixelFormat format, MyGUI::TextureUsage usage) override;
  void setViewSize(int iWidth, int iHeight) override;
  // One shader draws every texture.
  void registerShader(const std::string& /*sName*/, const std::string& /*sVertexFile*/,
                      const std::string& /*sFragmentFile*/) override {}

  // IRenderTarget
  void begin() override;
  void end() override;
  void doRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) override;
  const MyGUI::RenderTargetInfo& getInfo() const override { return m_info; }

  // Advances the toolkit by fDt and draws every layer into the bound render target.
  void drawOneFrame(float fDt);
  uint32_t getDrawCount() const { return m_uDrawCount; }
  GuiTextureSource* getTextureSource() const { return m_pTextureSource; }
  // A texture whose image is still loading: fnPending is asked at every begin until it gives the
  // texture, which the GUI texture of that name then draws.
  void addPendingTexture(const std::string& sName,
                         std::function<std::shared_ptr<gpu::Texture2D>()> fnPending);
  size_t getPendingTextureCount() const { return m_vecPending.size(); }
  void updatePendingTextures();
  // Loads every texture made from the file again (the texture source reads the file again first);
  // false when none was.
  bool reloadTexturesOfFile(const std::string& sPath);
  // The device texture of a GUI texture made with the render-target usage; null for any other.
  static std::shared_ptr<gpu::Texture2D> getRenderedTexture(MyGUI::ITexture* pTexture);

  // A batch drawn through another program (a sub-skin that renders itself): bindBatch uploads and
  // binds the batch's vertices and binds its texture (when it has one) at pixel slot 0 with the
  // GUI's sampler (false, nothing bound, without vertices or with a texture that has no image);
  // the caller binds its program and resources (bindOwnShaders: the GUI's plain textured program;
  // bindOpaqueBlend: the quad replaces what is under it) and draws with drawBound; rebindOwnState
  // then puts the GUI's own blend, depth, rasteriser, sampler, layout and shaders back for the
  // next batch (and after a caller drew something of its own between batches).
  bool bindBatch(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture);
  void bindOwnShaders();
  void bindOpaqueBlend();
  void drawBound(size_t uCount);
  void rebindOwnState();

private:
  void dropPending(const std::string& sName);
  struct DeviceObjects;
  gpu::Device& m_device;
  GuiTextureSource* m_pTextureSource = nullptr;
  struct Pending {
    std::string sName;
    std::function<std::shared_ptr<gpu::Texture2D>()> fnPending;
  };
  std::vector<Pending> m_vecPending;
  std::unique_ptr<DeviceObjects> m_pObjects;
  std::map<std::string, MyGUI::ITexture*> m_mapTextures;
  MyGUI::IntSize m_viewSize;
  MyGUI::RenderTargetInfo m_info;
  bool m_bUpdate = true;
  bool m_bCoverageBound = false;
  bool m_bRenderedBound = false;
  uint32_t m_uDrawCount = 0;
};
