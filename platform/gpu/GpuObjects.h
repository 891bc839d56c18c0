#pragma once
// The device's objects. Each is created by gpu::Device, shared through std::shared_ptr, and must
// be released before the device. Views keep their resource alive; the context forgets an object
// that is destroyed while bound, so no bind outlives its object.
#include "platform/gpu/GpuShader.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gpu {

class Device;

class Object {
public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  Device& getDevice() const { return *m_pDevice; }

protected:
  explicit Object(Device& device) : m_pDevice(&device) {}
  Device* m_pDevice;
};

enum class ResourceKind : uint32_t { Buffer = 0, Texture2D = 1 };

class Resource : public Object {
public:
  ResourceKind getKind() const { return m_eKind; }
  uint32_t getNativeName() const { return m_uName; }

protected:
  Resource(Device& device, ResourceKind eKind) : Object(device), m_eKind(eKind) {}
  ResourceKind m_eKind;
  uint32_t m_uName = 0;
  std::vector<uint8_t> m_vecMapShadow; // textures: the mapped subresource's bytes
  uint32_t m_uMappedSubresource = 0xFFFFFFFFu;
  MapType m_eMapType = MapType::Read;
  friend class Device;
  friend class Context;
};

class Buffer final : public Resource {
public:
  Buffer(Device& device, const BufferDesc& desc) : Resource(device, ResourceKind::Buffer), m_desc(desc) {}
  ~Buffer() override;
  const BufferDesc& getDesc() const { return m_desc; }

private:
  BufferDesc m_desc;
  friend class Device;
  friend class Context;
};

class Texture2D final : public Resource {
public:
  Texture2D(Device& device, const Texture2DDesc& desc)
      : Resource(device, ResourceKind::Texture2D), m_desc(desc) {}
  ~Texture2D() override;
  const Texture2DDesc& getDesc() const { return m_desc; }
  uint32_t getTarget() const { return m_uTarget; }
  uint64_t getSerial() const { return m_uSerial; }
  uint32_t getMipWidth(uint32_t uMip) const;
  uint32_t getMipHeight(uint32_t uMip) const;
  // A block-compressed texture the device keeps uncompressed in GL, its blocks decoded as they are
  // written (on a software rasteriser); its format, sizes, pitches and written data stay the
  // description's.
  bool storesDecodedBlocks() const { return m_bDecodedBlocks; }

private:
  Texture2DDesc m_desc;
  uint32_t m_uTarget = 0;
  uint64_t m_uSerial = 0;
  bool m_bDecodedBlocks = false;
  friend class Device;
  friend class Context;
};

class RenderTargetView final : public Object {
public:
  RenderTargetView(Device& device, std::shared_ptr<Texture2D> pTexture, const RenderTargetViewDesc& desc)
      : Object(device), m_pTexture(std::move(pTexture)), m_desc(desc) {}
  ~RenderTargetView() override;
  const std::shared_ptr<Texture2D>& getTexture() const { return m_pTexture; }
  const RenderTargetViewDesc& getDesc() const { return m_desc; }
  // A view texture of the one mip and slice when the view's format differs from the storage's
  // (an sRGB view of a typeless texture); 0 when the texture is attached itself.
  uint32_t getFormatViewName() const { return m_uFormatView; }

private:
  std::shared_ptr<Texture2D> m_pTexture;
  RenderTargetViewDesc m_desc;
  uint32_t m_uFormatView = 0;
  friend class Device;
};

class DepthStencilView final : public Object {
public:
  DepthStencilView(Device& device, std::shared_ptr<Texture2D> pTexture, const DepthStencilViewDesc& desc)
      : Object(device), m_pTexture(std::move(pTexture)), m_desc(desc) {}
  ~DepthStencilView() override;
  const std::shared_ptr<Texture2D>& getTexture() const { return m_pTexture; }
  const DepthStencilViewDesc& getDesc() const { return m_desc; }

private:
  std::shared_ptr<Texture2D> m_pTexture;
  DepthStencilViewDesc m_desc;
};

class ShaderResourceView final : public Object {
public:
  ShaderResourceView(Device& device, std::shared_ptr<Texture2D> pTexture, const ShaderResourceViewDesc& desc)
      : Object(device), m_pTexture(std::move(pTexture)), m_desc(desc) {}
  ~ShaderResourceView() override;
  const std::shared_ptr<Texture2D>& getTexture() const { return m_pTexture; }
  const ShaderResourceViewDesc& getDesc() const { return m_desc; }
  uint32_t getNativeName() const { return m_uViewName; }

private:
  std::shared_ptr<Texture2D> m_pTexture;
  ShaderResourceViewDesc m_desc;
  uint32_t m_uViewName = 0;
  friend class Device;
};

class Shader : public Object {
public:
  ~Shader() override;
  ShaderStage getStage() const { return m_eStage; }
  uint32_t getNativeName() const { return m_uProgram; }
  const ShaderReflection& getReflection() const { return m_reflection; }
  // The sampler slot each shader-resource slot samples with (pixel stage).
  const std::vector<std::pair<uint32_t, uint32_t>>& getTextureSamplers() const {
    return m_vecTextureSamplers;
  }
  // A bit per shader-resource slot the program reads (below kShaderResourceSlots).
  uint32_t getReadResourceSlots() const { return m_uReadResourceSlots; }

protected:
  Shader(Device& device, ShaderStage eStage) : Object(device), m_eStage(eStage) {}
  // What a draw reads of its shaders comes first, beside the object's head, so that a draw that
  // changes programs reads one cache line of each rather than three.
  ShaderStage m_eStage;
  uint32_t m_uProgram = 0;
  uint32_t m_uReadResourceSlots = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_vecTextureSamplers;
  ShaderReflection m_reflection;
  friend class Device;
};

class VertexShader final : public Shader {
public:
  explicit VertexShader(Device& device) : Shader(device, ShaderStage::Vertex) {}
};

class PixelShader final : public Shader {
public:
  explicit PixelShader(Device& device) : Shader(device, ShaderStage::Pixel) {}
};

class InputLayout final : public Object {
public:
  explicit InputLayout(Device& device) : Object(device) {}
  ~InputLayout() override;
  uint32_t getNativeName() const { return m_uVertexArray; }

private:
  uint32_t m_uVertexArray = 0;
  uint32_t m_uUsedSlots = 0; // bit per vertex-buffer slot
  friend class Device;
  friend class Context;
};

// One draw buffer's blend as GL takes it: its functions (source, destination, alpha source, alpha
// destination, then both equations; GL's blend enums all fit 16 bits), its enable and its write
// mask. Sixteen bytes without padding: eight of them span two cache lines, and a draw buffer's
// functions compare as one block.
struct GlBlendTarget {
  uint16_t arrFuncs[6] = {};
  bool bEnable = false;
  uint8_t uWriteMask = 0;
  uint16_t uUnused = 0;
};
static_assert(sizeof(GlBlendTarget) == 16);

// Every draw buffer's GL blend of a description (target 0 for all eight unless independent).
void resolveBlendTargets(const BlendDesc& desc, GlBlendTarget (&arrTargets)[kRenderTargetSlots]);

class BlendState final : public Object {
public:
  BlendState(Device& device, const BlendDesc& desc);
  ~BlendState() override;
  const BlendDesc& getDesc() const { return m_desc; }
  // Resolved once here, as a frame applies a few blend states hundreds of times.
  const GlBlendTarget (&getGlTargets() const)[kRenderTargetSlots] { return m_arrGlTargets; }
  // Every draw buffer blends alike (as without independent blend).
  bool hasUniformTargets() const { return m_bUniformTargets; }

private:
  // What an apply reads first, beside the object's head (the uniformity, then the description's
  // first member, the alpha-to-coverage switch, follow them on the line of the last targets).
  GlBlendTarget m_arrGlTargets[kRenderTargetSlots];
  bool m_bUniformTargets = false;
  BlendDesc m_desc;
};

class DepthStencilState final : public Object {
public:
  DepthStencilState(Device& device, const DepthStencilDesc& desc) : Object(device), m_desc(desc) {}
  ~DepthStencilState() override;
  const DepthStencilDesc& getDesc() const { return m_desc; }

private:
  DepthStencilDesc m_desc;
};

class RasterizerState final : public Object {
public:
  RasterizerState(Device& device, const RasterizerDesc& desc) : Object(device), m_desc(desc) {}
  ~RasterizerState() override;
  const RasterizerDesc& getDesc() const { return m_desc; }

private:
  RasterizerDesc m_desc;
};

class SamplerState final : public Object {
public:
  SamplerState(Device& device, const SamplerDesc& desc) : Object(device), m_desc(desc) {}
  ~SamplerState() override;
  const SamplerDesc& getDesc() const { return m_desc; }
  uint32_t getNativeName() const { return m_uSampler; }

private:
  SamplerDesc m_desc;
  uint32_t m_uSampler = 0;
  friend class Device;
};

using BufferPtr = std::shared_ptr<Buffer>;
using Texture2DPtr = std::shared_ptr<Texture2D>;
using RenderTargetViewPtr = std::shared_ptr<RenderTargetView>;
using DepthStencilViewPtr = std::shared_ptr<DepthStencilView>;
using ShaderResourceViewPtr = std::shared_ptr<ShaderResourceView>;
using VertexShaderPtr = std::shared_ptr<VertexShader>;
using PixelShaderPtr = std::shared_ptr<PixelShader>;
using InputLayoutPtr = std::shared_ptr<InputLayout>;
using BlendStatePtr = std::shared_ptr<BlendState>;
using DepthStencilStatePtr = std::shared_ptr<DepthStencilState>;
using RasterizerStatePtr = std::shared_ptr<RasterizerState>;
using SamplerStatePtr = std::shared_ptr<SamplerState>;

} // namespace gpu
