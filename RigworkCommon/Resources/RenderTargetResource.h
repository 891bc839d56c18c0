#pragma once
// Render targets: a SYSTEM texture of the resource manager with the render-target object that draws
// into it. RenderTargetResource is one 2D target; CubeMapRenderTargetResource is a set of 128 x 128
// cube maps drawn face by face. Main thread.
#include <cstdint>
#include <memory>
#include <string>

class TextureResource;
namespace rend {
class D3D11Rendertarget;
class D3D11ResourceView;
} // namespace rend

class RenderTargetResource {
public:
  RenderTargetResource() = default;
  ~RenderTargetResource();
  RenderTargetResource(const RenderTargetResource&) = delete;
  RenderTargetResource& operator=(const RenderTargetResource&) = delete;

  // Creates the GPU side, or after a release recreates it at the new size (the layout stays the
  // texture's first one).
  void create(uint32_t uWidth, uint32_t uHeight, uint32_t eLayout, const std::string& sName);
  // Drops the GPU objects; the texture record stays for the next create.
  void release();
  // Drops the GPU objects and hands the texture record back to the resource manager. A target
  // must not outlive the records it points at: the resource manager's destroyAllResources deletes
  // every system texture, so a shutdown destroys its targets before that.
  void destroy();

  rend::D3D11Rendertarget* getRenderTarget() const { return m_pRenderTarget.get(); }
  TextureResource* getTextureResource() const { return m_pTextureResource; }

private:
  std::unique_ptr<rend::D3D11Rendertarget> m_pRenderTarget;
  TextureResource* m_pTextureResource = nullptr; // through the resource manager
};

class CubeMapRenderTargetResource {
public:
  CubeMapRenderTargetResource();
  ~CubeMapRenderTargetResource();
  CubeMapRenderTargetResource(const CubeMapRenderTargetResource&) = delete;
  CubeMapRenderTargetResource& operator=(const CubeMapRenderTargetResource&) = delete;

  void create(uint32_t uCubeMapCount, const std::string& sName);
  // Target i draws into face i mod 6 of cube i div 6; null past the last face.
  rend::D3D11Rendertarget* getRenderTarget(uint32_t uIndex) const;
  // The cube view of one cube map; null past the last.
  rend::D3D11ResourceView* getView(uint32_t uCubeMapIndex) const;
  void destroy();

  uint32_t getCubeMapCount() const { return m_uCubeMapCount; }
  TextureResource* getTextureResource() const { return m_pTextureResource; }

private:
  uint32_t m_uCubeMapCount = 0;
  TextureResource* m_pTextureResource = nullptr;
  std::unique_ptr<rend::D3D11Rendertarget[]> m_pRenderTargets;
  std::unique_ptr<rend::D3D11ResourceView[]> m_pViews;
};
