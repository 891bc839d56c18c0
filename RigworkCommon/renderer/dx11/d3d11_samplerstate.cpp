// The fixed pixel samplers: slots 0..12 bound once at creation; slot 3 follows the texture
// filtering setting.
#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"

namespace rend {

namespace {

using gpu::AddressMode;

// The common description for both sampler tables. The third axis wraps, anisotropy is off, and the
// level range runs from 0 to the largest float so that no mip level is cut off. Callers change
// what differs afterwards.
gpu::SamplerDesc sampler(uint32_t uFilter, AddressMode eU, AddressMode eV) {
  gpu::SamplerDesc desc;
  desc.uFilter = uFilter;
  desc.eAddressU = eU;
  desc.eAddressV = eV;
  desc.eAddressW = AddressMode::Wrap;
  desc.fMipLodBias = 0.0f;
  desc.uMaxAnisotropy = 1;
  desc.eComparison = gpu::Comparison::Greater;
  for (float& f : desc.arrBorderColor)
    f = 1.0f;
  desc.fMinLod = 0.0f;
  desc.fMaxLod = 3.402823466e+38f;
  return desc;
}

} // namespace

// Fills the two sampler tables and binds nothing itself. A sampler that cannot be made leaves its
// entry as it was, null on the first run.
int32_t D3D11Device::createSamplerStates() {
  constexpr uint32_t P = gpu::Filter::MinMagMipPoint, Lin = gpu::Filter::MinMagMipLinear;
  constexpr AddressMode W = AddressMode::Wrap, C = AddressMode::Clamp, M = AddressMode::Mirror;
  gpu::SamplerDesc arrFixed[kFixedSamplerSlots] = {
      sampler(P, W, W),
      sampler(P, C, C),
      sampler(P, M, M),
      {},
      sampler(Lin, W, C),
      sampler(Lin, W, M),
      sampler(Lin, C, C),
      sampler(Lin, C, W),
      sampler(Lin, C, M),
      sampler(Lin, M, W),
      sampler(Lin, M, C),
      sampler(Lin, M, M),
      sampler(gpu::Filter::ComparisonMinMagLinearMipPoint, C, C),
  };
  // The helper leaves the third axis wrapping; the comparison sampler clamps on all three.
  arrFixed[12].eAddressW = C;
  for (uint32_t uSlot = 0; uSlot < kFixedSamplerSlots; ++uSlot) {
    // The empty entry keeps each index equal to its slot number. Slot 3 is served from the
    // filtering table.
    if (uSlot == 3) continue;
    std::shared_ptr<gpu::SamplerState> pState;
    if (m_pDevice && m_pDevice->createSamplerState(arrFixed[uSlot], pState) == gpu::Result::Ok)
      m_arrFixedSamplers[uSlot] = std::move(pState);
  }
  static const uint32_t arrFilters[D3D11TextureFiltering_COUNT] = {
      gpu::Filter::MinMagLinearMipPoint, gpu::Filter::MinMagMipLinear, gpu::Filter::Anisotropic,
      gpu::Filter::Anisotropic,          gpu::Filter::Anisotropic,     gpu::Filter::Anisotropic};
  // Both tables are indexed by D3D11TextureFiltering and must keep its order: setting 4,
  // Anisotropic8x, takes the anisotropic filter with 8.
  static const uint32_t arrAnisotropy[D3D11TextureFiltering_COUNT] = {1, 1, 2, 4, 8, 16};
  for (uint32_t uFiltering = 0; uFiltering < D3D11TextureFiltering_COUNT; ++uFiltering) {
    gpu::SamplerDesc desc = sampler(arrFilters[uFiltering], W, W);
    desc.uMaxAnisotropy = arrAnisotropy[uFiltering];
    std::shared_ptr<gpu::SamplerState> pState;
    if (m_pDevice && m_pDevice->createSamplerState(desc, pState) == gpu::Result::Ok)
      m_arrFilteringSamplers[uFiltering] = std::move(pState);
  }
  return DeviceResult::Ok;
}

void D3D11Device::releaseSamplerStates() {
  for (auto& pState : m_arrFixedSamplers)
    pState.reset();
  for (auto& pState : m_arrFilteringSamplers)
    pState.reset();
}

gpu::SamplerState* D3D11Device::getSamplerStateObject(uint32_t uSlot) const {
  // Looked up at each call, so the answer for slot 3 changes with the filtering setting.
  if (uSlot == 3) return getFilteringSampler(m_uTextureFiltering);
  return uSlot < kFixedSamplerSlots ? m_arrFixedSamplers[uSlot].get() : nullptr;
}

gpu::SamplerState* D3D11Device::getFilteringSampler(uint32_t eTextureFiltering) const {
  return eTextureFiltering < D3D11TextureFiltering_COUNT ? m_arrFilteringSamplers[eTextureFiltering].get()
                                                         : nullptr;
}

int32_t D3D11Device::setTextureFiltering(uint32_t eTextureFiltering) {
  if (eTextureFiltering >= D3D11TextureFiltering_COUNT) {
    RW_ASSERT_TEXT("eTextureFiltering < D3D11TextureFiltering_COUNT");
    return DeviceResult::Ok;
  }
  // An unchanged setting binds nothing. The member starts at 1, so a first request for trilinear
  // also ends here.
  if (eTextureFiltering == m_uTextureFiltering) return DeviceResult::Ok;
  // Stored even when there is no context to bind on, so getSamplerStateObject follows the new
  // setting either way.
  m_uTextureFiltering = eTextureFiltering;
  if (gpu::Context* pContext = getContext()) {
    gpu::SamplerState* pState = m_arrFilteringSamplers[eTextureFiltering].get();
    pContext->setPixelSamplers(3, 1, &pState);
  }
  return DeviceResult::Ok;
}

} // namespace rend
