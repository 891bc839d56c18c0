#pragma once
// The GPU object behind every texture: 2D textures, arrays, cube maps and cube arrays, colour or
// depth, with the shader resource view and one depth-stencil view per slice of a depth texture.
// The pixel data of all slices and mips is one block: slice 0 with its mips, then slice 1, ...
#include "renderer/dx11/d3d11_resource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gpu {
class DepthStencilView;
}

namespace resource {

enum TextureResourceLayout : int32_t {
  TextureResourceLayout_BC1 = 0,
  TextureResourceLayout_BC2 = 1,
  TextureResourceLayout_BC3 = 2,
  TextureResourceLayout_BC4 = 3,
  TextureResourceLayout_BC5 = 4,
  TextureResourceLayout_None = 5,
  TextureResourceLayout_R11G11B10 = 6,
  TextureResourceLayout_RGBA8 = 7,
  TextureResourceLayout_RG16 = 8,
  TextureResourceLayout_R16 = 9,
  TextureResourceLayout_R32 = 10,
  TextureResourceLayout_R32G8 = 11,
  TextureResourceLayout_R24G8 = 12,
  TextureResourceLayout_R8 = 13,
  TextureResourceLayout_COUNT = 14,
};

// One row per layout: bits per pixel, bytes per block, block width, block height, two flags.
struct BlockInfo {
  uint32_t uBitsPerPixel, uBytesPerBlock, uBlockWidth, uBlockHeight, uUsed0, uUsed1;
};
extern const BlockInfo s_blockInfo[TextureResourceLayout_COUNT];

bool isBlockCompressed(int32_t eLayout);
// Native format of a layout; 0 (reported) for no layout.
uint32_t layoutFormat(int32_t eLayout);
// The layout's name in the texture cache ("BC1" ... "R8"; "" for none).
const char* layoutName(int32_t eLayout);
// Bytes of one mip of that size.
uint64_t mipByteSize(int32_t eLayout, uint32_t uWidth, uint32_t uHeight);

enum TextureUsage : uint32_t {
  IMMUTABLE_TEXTURE = 1,
  DEFAULT_TEXTURE = 2,
  DYNAMIC_TEXTURE = 4,
  RENDERTARGET_TEXTURE = 8,
  DEPTH_TEXTURE = 16,
  CUBEMAP_TEXTURE = 64,
  CUBEMAP_RENDERTARGET_TEXTURE = 128,
};

enum TextureType : int32_t { TextureType_Colour = 1, TextureType_Depth = 3 };

} // namespace resource

namespace rend {

struct TextureDescription {
  int32_t eType = resource::TextureType_Colour;
  int32_t eLayout = resource::TextureResourceLayout_None;
  uint32_t eUsage = resource::DEFAULT_TEXTURE;
  uint16_t uWidth = 0;
  uint16_t uHeight = 0;
  uint16_t uArraySize = 1;
  uint16_t uNumMips = 1;
  const void* pData = nullptr;
  uint8_t bArray = 0;
};

class D3D11Texture final : public D3D11Resource {
public:
  D3D11Texture() = default;
  ~D3D11Texture() override;

  // Creates the texture and, with bCreateView (the main thread), its views. uDebugSize, when not
  // 0, is checked against the bytes the layout needs. A failed creation gives its negative
  // device result; otherwise 0 without views (and for an unknown usage), else the views' result:
  // 1, or the first view that failed.
  int32_t create(const TextureDescription& params, bool bCreateView, uint64_t uDebugSize = 0);
  int32_t createViews();

  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override;

  const std::shared_ptr<gpu::Texture2D>& getTexture() const { return m_pTexture; }
  gpu::ShaderResourceView* getSRV() const { return m_pSRV.get(); }
  const std::vector<std::shared_ptr<gpu::DepthStencilView>>& getDepthStencilViews() const {
    return m_pDepthStencilViews;
  }
  const TextureDescription& getDescription() const { return m_textureDescription; }

  // Set by the device's creation calls.
  std::shared_ptr<gpu::Texture2D>& textureSlot() { return m_pTexture; }
  std::shared_ptr<gpu::ShaderResourceView>& srvSlot() { return m_pSRV; }
  std::vector<std::shared_ptr<gpu::DepthStencilView>>& depthStencilViewSlots() {
    return m_pDepthStencilViews;
  }

private:
  std::shared_ptr<gpu::Texture2D> m_pTexture;
  std::shared_ptr<gpu::Object> m_pExtra;
  std::vector<std::shared_ptr<gpu::DepthStencilView>> m_pDepthStencilViews;
  std::shared_ptr<gpu::ShaderResourceView> m_pSRV;
  TextureDescription m_textureDescription;
};

} // namespace rend
