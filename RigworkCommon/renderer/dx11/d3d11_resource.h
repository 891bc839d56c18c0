#pragma once
// Base of every GPU object wrapper: a name and one way to reach the native objects inside, so the
// device can create views into a wrapper and the renderer can bind one without knowing its class.
// Also the two view wrappers: a render target over one texture slice and a lone shader resource
// view.
#include <cstdint>
#include <memory>
#include <string>

namespace gpu {
class Object;
class Texture2D;
class RenderTargetView;
class ShaderResourceView;
} // namespace gpu

namespace rend {

enum NativeObjectKind : uint32_t {
  NativeObject_Resource = 1,
  NativeObject_TextureExtra = 2,
  NativeObject_PixelShader = 3,
  NativeObject_VertexShader = 4,
  NativeObject_DepthStencilViews = 8,
  NativeObject_RenderTargetView = 9,
  NativeObject_ShaderResourceView = 10,
};

class D3D11Resource {
public:
  D3D11Resource() = default;
  virtual ~D3D11Resource();
  D3D11Resource(const D3D11Resource&) = delete;
  D3D11Resource& operator=(const D3D11Resource&) = delete;

  // The native object of that kind, or null when the wrapper has none.
  virtual gpu::Object* getNativeObject(uint32_t uKind) const = 0;
  // The wrapper's main native object, or null.
  virtual gpu::Object* getResource() const = 0;
  virtual gpu::RenderTargetView* getRenderTargetView() const { return nullptr; }
  // Wrappers without the slot report the attempt and drop the view.
  virtual void setRenderTargetView(std::shared_ptr<gpu::RenderTargetView> pView);
  virtual gpu::ShaderResourceView* getShaderResourceView() const { return nullptr; }
  virtual void setShaderResourceView(std::shared_ptr<gpu::ShaderResourceView> pView);

  const std::string& getName() const { return m_sName; }
  void setName(const std::string& sName) { m_sName = sName; }

protected:
  std::string m_sName;
};

// One render-target view and one shader resource view over a slice of a texture.
class D3D11Rendertarget final : public D3D11Resource {
public:
  ~D3D11Rendertarget() override;
  // Views over slice uSlice (slice 0 when the texture has no such slice); with bCube the shader
  // resource view sees the cube starting there. The result of the shader-resource-view creation.
  int32_t create(const std::shared_ptr<gpu::Texture2D>& pTexture, uint32_t uSlice, bool bCube);

  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override;
  gpu::RenderTargetView* getRenderTargetView() const override { return m_pRenderTargetView.get(); }
  void setRenderTargetView(std::shared_ptr<gpu::RenderTargetView> pView) override;
  gpu::ShaderResourceView* getShaderResourceView() const override { return m_pShaderResourceView.get(); }
  void setShaderResourceView(std::shared_ptr<gpu::ShaderResourceView> pView) override;
  const std::shared_ptr<gpu::Texture2D>& getTexture() const { return m_pTexture; }

private:
  std::shared_ptr<gpu::Texture2D> m_pTexture;
  std::shared_ptr<gpu::RenderTargetView> m_pRenderTargetView;
  std::shared_ptr<gpu::ShaderResourceView> m_pShaderResourceView;
};

// One shader resource view over a texture.
class D3D11ResourceView final : public D3D11Resource {
public:
  ~D3D11ResourceView() override;
  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override { return nullptr; }
  gpu::ShaderResourceView* getShaderResourceView() const override { return m_pShaderResourceView.get(); }
  void setShaderResourceView(std::shared_ptr<gpu::ShaderResourceView> pView) override;
  void setTexture(std::shared_ptr<gpu::Texture2D> pTexture) { m_pTexture = std::move(pTexture); }
  const std::shared_ptr<gpu::Texture2D>& getTexture() const { return m_pTexture; }

private:
  std::shared_ptr<gpu::Texture2D> m_pTexture;
  std::shared_ptr<gpu::ShaderResourceView> m_pShaderResourceView;
};

} // namespace rend
