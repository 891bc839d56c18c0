// The fixed blend table. Entry 1 stays empty: binding it binds the default state (no blending,
// every channel written).
#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"

namespace rend {

namespace {

using gpu::Blend;
using gpu::BlendOp;

// Arguments run colour source, colour destination and operation, then the same for alpha, then the
// write mask, whose bits 1, 2, 4 and 8 are red, green, blue and alpha.
gpu::RenderTargetBlendDesc target(bool bOn, Blend eSrc, Blend eDest, BlendOp eOp, Blend eSrcAlpha,
                                  Blend eDestAlpha, BlendOp eOpAlpha, uint8_t uMask) {
  gpu::RenderTargetBlendDesc desc;
  desc.bBlendEnable = bOn;
  desc.eSrcBlend = eSrc;
  desc.eDestBlend = eDest;
  desc.eBlendOp = eOp;
  desc.eSrcBlendAlpha = eSrcAlpha;
  desc.eDestBlendAlpha = eDestAlpha;
  desc.eBlendOpAlpha = eOpAlpha;
  desc.uWriteMask = uMask;
  return desc;
}

// A target the table does not list: blending off and nothing written.
gpu::RenderTargetBlendDesc zeroTarget() {
  gpu::RenderTargetBlendDesc desc;
  desc.bBlendEnable = false;
  desc.eSrcBlend = desc.eDestBlend = desc.eSrcBlendAlpha = desc.eDestBlendAlpha = static_cast<Blend>(0);
  desc.eBlendOp = desc.eBlendOpAlpha = static_cast<BlendOp>(0);
  desc.uWriteMask = 0;
  return desc;
}

// With independent blending off, target 0's description serves all eight targets. An entry that
// turns it on afterwards writes only to the targets it fills in, since the others have a zero
// mask.
gpu::BlendDesc shared(const gpu::RenderTargetBlendDesc& first) {
  gpu::BlendDesc desc;
  desc.bIndependentBlend = false;
  desc.arrTargets[0] = first;
  for (int i = 1; i < 8; ++i)
    desc.arrTargets[i] = zeroTarget();
  return desc;
}

} // namespace

bool D3D11Device::createBlendStates() {
  gpu::BlendDesc arrDescs[kBlendStateCount];
  // The zero mask, not the factors, is what keeps colour from being written here.
  arrDescs[0] =
      shared(target(false, Blend::One, Blend::Zero, BlendOp::Add, Blend::One, Blend::Zero, BlendOp::Add, 0));
  arrDescs[2] = shared(
      target(true, Blend::DestColor, Blend::Zero, BlendOp::Add, Blend::One, Blend::Zero, BlendOp::Add, 0xF));
  // Gives dest * (1 + source): a source of 0.5 over 0.4 gives 0.6.
  arrDescs[3] = shared(
      target(true, Blend::DestColor, Blend::One, BlendOp::Add, Blend::One, Blend::Zero, BlendOp::Add, 0xF));
  // Multiplies colour as entry 2 does, but leaves the target's alpha alone, both by its factors
  // and by the mask.
  arrDescs[4] = shared(
      target(true, Blend::DestColor, Blend::Zero, BlendOp::Add, Blend::Zero, Blend::One, BlendOp::Add, 0x7));
  arrDescs[5] = shared(
      target(true, Blend::SrcAlpha, Blend::One, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0xF));
  // Darkens by dest * (1 - source); entry 7 does the same to colour but replaces alpha where this
  // one adds it.
  arrDescs[6] = shared(
      target(true, Blend::Zero, Blend::InvSrcColor, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0xF));
  arrDescs[7] = shared(target(true, Blend::Zero, Blend::InvSrcColor, BlendOp::Add, Blend::One, Blend::Zero,
                              BlendOp::Add, 0xF));
  arrDescs[8] = shared(target(true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::One,
                              Blend::Zero, BlendOp::Add, 0xF));
  // Expects colour already multiplied by its alpha, as the source is added unscaled.
  arrDescs[9] = shared(
      target(true, Blend::One, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0xF));
  arrDescs[10] = shared(target(true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::One,
                               Blend::One, BlendOp::Max, 0xF));
  // Max compares the unscaled values, so the factors have no effect on it.
  arrDescs[11] =
      shared(target(true, Blend::One, Blend::One, BlendOp::Max, Blend::One, Blend::One, BlendOp::Max, 0xF));
  arrDescs[12] =
      shared(target(true, Blend::One, Blend::One, BlendOp::Max, Blend::One, Blend::One, BlendOp::Max, 0x7));
  // Target 0 keeps the larger colour while target 1 sums into red alone, which needs separate
  // descriptions.
  arrDescs[12].bIndependentBlend = true;
  arrDescs[12].arrTargets[1] =
      target(true, Blend::One, Blend::One, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0x1);
  // The alpha written depends on the blend factor handed to setBlendState, so a caller binding
  // this entry has to choose that factor.
  arrDescs[13] = shared(target(true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::BlendFactor,
                               Blend::InvSrcAlpha, BlendOp::Add, 0xF));
  arrDescs[13].bIndependentBlend = true;
  // Blending is off, so the factors listed are not used: red and green are overwritten as they
  // are.
  arrDescs[13].arrTargets[1] = target(false, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero,
                                      Blend::One, BlendOp::Add, 0x3);
  arrDescs[13].arrTargets[2] = target(true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::Zero,
                                      Blend::One, BlendOp::Add, 0x3);

  // Lists every entry but 1, whose description is left unused. Each state is stored under its own
  // number, so this order does not change what a mode means.
  static const uint8_t arrOrder[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12};
  for (uint8_t uState : arrOrder) {
    if (m_arrBlendStates[uState] != nullptr) RW_ASSERT_TEXT("s_arrStates[u8(eState)] == nullptr");
    std::shared_ptr<gpu::BlendState> pState;
    // A missing device counts as a failed creation: it is reported and the entry stays null.
    const gpu::Result eResult =
        m_pDevice ? m_pDevice->createBlendState(arrDescs[uState], pState) : gpu::Result::Fail;
    if (eResult != gpu::Result::Ok) RW_ASSERT_TEXT("hr == ((HRESULT)0L)");
    if (pState) m_arrBlendStates[uState] = std::move(pState);
  }
  for (uint32_t i = 0; i < kBlendStateCount; ++i) {
    if (i == 1) {
      if (m_arrBlendStates[i] != nullptr) RW_ASSERT_TEXT("s_arrStates[i] == nullptr");
    } else if (m_arrBlendStates[i] == nullptr) {
      RW_ASSERT_TEXT("s_arrStates[i] != nullptr");
    }
  }
  // Failures show in the assertions above, not in this result.
  return true;
}

// A mode outside the table binds null, as entry 1 does, and so gets the default state. The sample
// mask has every bit set, so no sample is left out. Without a context nothing is bound.
bool D3D11Device::setBlendState(uint8_t eMode, const float* pBlendFactor) {
  if (gpu::Context* pContext = getContext())
    pContext->setBlendState(eMode < kBlendStateCount ? m_arrBlendStates[eMode].get() : nullptr, pBlendFactor,
                            0xFFFFFFFFu);
  return true;
}

} // namespace rend
