// The fixed blend, depth-stencil, rasteriser and sampler tables the device makes at creation, and
// binding them by number.
#include "DeviceFixture.h"
#include "platform/gpu/GpuObjects.h"

namespace state_tables_test {

namespace {

using gpu::Blend;
using gpu::BlendOp;
using gpu::Comparison;

// Adds nothing to DeviceTest; it exists so these tests form their own suite. The fixture has
// already created the device and its tables when a test body starts, so the tests read the tables
// without building them first.
class StateTablesTest : public DeviceTest {};

TEST_F(StateTablesTest, BlendTableHasItsEntriesAndLeavesEntryOneAsTheDefault) {
  // Entry 1 is deliberately a null object: binding null gives the context's default, which is
  // unblended and writes every channel. The loop therefore skips it while requiring an object for
  // each other number.
  EXPECT_EQ(m_pDevice->getBlendStateObject(1), nullptr);
  for (uint32_t i = 0; i < rend::kBlendStateCount; ++i) {
    if (i != 1) {
      EXPECT_NE(m_pDevice->getBlendStateObject(i), nullptr) << i;
    }
  }

  // 12: target 0 keeps the maximum of red, green and blue; target 1 adds red only; the rest write nothing.
  const gpu::BlendDesc& max = m_pDevice->getBlendStateObject(12)->getDesc();
  // Without independent blending, target 0's settings would apply to the other targets too, and
  // the separate operations and masks checked below would have no effect.
  EXPECT_TRUE(max.bIndependentBlend);
  EXPECT_EQ(max.arrTargets[0].eBlendOp, BlendOp::Max);
  // Write masks hold one bit per channel, red lowest: 0x7 is 1 + 2 + 4, so red, green and blue are
  // written and alpha is kept.
  EXPECT_EQ(max.arrTargets[0].uWriteMask, 0x7);
  EXPECT_EQ(max.arrTargets[1].eBlendOp, BlendOp::Add);
  EXPECT_EQ(max.arrTargets[1].uWriteMask, 0x1);
  for (int t = 2; t < 8; ++t)
    EXPECT_EQ(max.arrTargets[t].uWriteMask, 0) << t;

  // 13: target 0's alpha uses the blend factor; target 1 is unblended, target 2 blended, both red and green.
  const gpu::BlendDesc& glass = m_pDevice->getBlendStateObject(13)->getDesc();
  EXPECT_EQ(glass.arrTargets[0].eSrcBlendAlpha, Blend::BlendFactor);
  EXPECT_FALSE(glass.arrTargets[1].bBlendEnable);
  EXPECT_TRUE(glass.arrTargets[2].bBlendEnable);
  // 0x3 is 1 + 2, red and green, for the unblended target and the blended one alike.
  EXPECT_EQ(glass.arrTargets[1].uWriteMask, 0x3);
  EXPECT_EQ(glass.arrTargets[2].uWriteMask, 0x3);

  // Ordinary transparency: source times its alpha plus destination times one minus that alpha.
  // Independent blending is off, so target 0's entry speaks for the other targets and is the one
  // worth checking.
  const gpu::BlendDesc& alpha = m_pDevice->getBlendStateObject(8)->getDesc();
  EXPECT_FALSE(alpha.bIndependentBlend);
  EXPECT_EQ(alpha.arrTargets[0].eSrcBlend, Blend::SrcAlpha);
  EXPECT_EQ(alpha.arrTargets[0].eDestBlend, Blend::InvSrcAlpha);
  EXPECT_EQ(m_pDevice->getBlendStateObject(0)->getDesc().arrTargets[0].uWriteMask, 0);
}

TEST_F(StateTablesTest, DepthStencilRowsMatchTheirPurpose) {
  // One expected row: the state's number, then the depth test, the stencil switch with its read
  // and write masks, the operation on a pass and the stencil comparison.
  struct Row {
    uint32_t uMode;
    bool bDepth, bWrite;
    Comparison eDepth;
    bool bStencil;
    uint8_t uRead, uWrite;
    gpu::StencilOp ePass;
    Comparison eStencil;
  };
  // A sample of the table, not the whole of it. Masks decide which stencil bits take part: state 7
  // compares the upper four bits (0xF0) but replaces the lower four (0x0F), while state 30
  // compares the lowest three and, with a write mask of 0, cannot change the stencil at all.
  const Row arrRows[] = {
      {0, false, false, Comparison::Always, false, 0xFF, 0xFF, gpu::StencilOp::Keep, Comparison::Always},
      {3, true, true, Comparison::Greater, false, 0xFF, 0xFF, gpu::StencilOp::Replace,
       Comparison::GreaterEqual},
      {7, true, true, Comparison::Greater, true, 0xF0, 0x0F, gpu::StencilOp::Replace,
       Comparison::GreaterEqual},
      {20, true, false, Comparison::Equal, true, 0xF0, 0xF0, gpu::StencilOp::Keep, Comparison::Equal},
      {26, false, false, Comparison::Equal, true, 0x08, 0x08, gpu::StencilOp::Keep, Comparison::Equal},
      {28, true, false, Comparison::LessEqual, false, 0xFF, 0xFF, gpu::StencilOp::Keep, Comparison::Less},
      {30, true, false, Comparison::LessEqual, true, 0x07, 0x00, gpu::StencilOp::Keep, Comparison::Equal},
  };
  // ASSERT rather than EXPECT, because the row loop below dereferences these objects and a null
  // one would crash the test instead of failing it.
  for (uint32_t i = 0; i < rend::kDepthStencilStateCount; ++i)
    ASSERT_NE(m_pDevice->getDepthStencilStateObject(i), nullptr) << i;
  for (const Row& row : arrRows) {
    const gpu::DepthStencilDesc& desc = m_pDevice->getDepthStencilStateObject(row.uMode)->getDesc();
    EXPECT_EQ(desc.bDepthEnable, row.bDepth) << row.uMode;
    EXPECT_EQ(desc.bDepthWrite, row.bWrite) << row.uMode;
    EXPECT_EQ(desc.eDepthFunc, row.eDepth) << row.uMode;
    EXPECT_EQ(desc.bStencilEnable, row.bStencil) << row.uMode;
    EXPECT_EQ(desc.uStencilReadMask, row.uRead) << row.uMode;
    EXPECT_EQ(desc.uStencilWriteMask, row.uWrite) << row.uMode;
    EXPECT_EQ(desc.frontFace.ePassOp, row.ePass) << row.uMode;
    EXPECT_EQ(desc.frontFace.eFunc, row.eStencil) << row.uMode;
    // Both faces must use the same comparison, so the winding of a triangle does not alter the
    // stencil test.
    EXPECT_EQ(desc.backFace.eFunc, row.eStencil) << row.uMode;
  }
}

TEST_F(StateTablesTest, RasterizerModesAboveFifteenActAsModeThree) {
  struct Row {
    uint32_t uMode;
    gpu::FillMode eFill;
    gpu::CullMode eCull;
    int32_t iBias;
    float fClamp, fSlope;
  };
  // Row 13 is the biased one: its constant, clamp and slope values are negative, so the clamp acts
  // as a lower bound on the bias. Rows 16 and 200 lie past the last mode, one just over the edge
  // and one far beyond, and repeat the values of row 3.
  const Row arrRows[] = {
      {0, gpu::FillMode::Wireframe, gpu::CullMode::None, 0, 0, 0},
      {1, gpu::FillMode::Solid, gpu::CullMode::Back, 0, 0, 0},
      {3, gpu::FillMode::Solid, gpu::CullMode::None, 0, 0, 0},
      {13, gpu::FillMode::Solid, gpu::CullMode::Back, -100, -6.0f, -3.5f},
      {16, gpu::FillMode::Solid, gpu::CullMode::None, 0, 0, 0},
      {200, gpu::FillMode::Solid, gpu::CullMode::None, 0, 0, 0},
  };
  for (const Row& row : arrRows) {
    const gpu::RasterizerDesc& desc = m_pDevice->getRasterizerStateObject(row.uMode)->getDesc();
    EXPECT_EQ(desc.eFillMode, row.eFill) << row.uMode;
    EXPECT_EQ(desc.eCullMode, row.eCull) << row.uMode;
    EXPECT_EQ(desc.iDepthBias, row.iBias) << row.uMode;
    EXPECT_FLOAT_EQ(desc.fDepthBiasClamp, row.fClamp) << row.uMode;
    EXPECT_FLOAT_EQ(desc.fSlopeScaledDepthBias, row.fSlope) << row.uMode;
    EXPECT_TRUE(desc.bScissor);
    EXPECT_TRUE(desc.bFrontCounterClockwise);
  }
  // Comparing pointers proves that mode 16 hands out mode 3's own object and not a second one with
  // equal values.
  EXPECT_EQ(m_pDevice->getRasterizerStateObject(16), m_pDevice->getRasterizerStateObject(3));
}

TEST_F(StateTablesTest, SamplerSlotsAndTheFilteringSetting) {
  // Slot 3 is the one that follows the filtering setting; before any change it holds the trilinear
  // sampler.
  EXPECT_EQ(m_pDevice->getSamplerStateObject(3),
            m_pDevice->getFilteringSampler(rend::D3D11TextureFiltering_Trilinear));
  // Slots 13 to 15 are valid to ask for but hold no sampler, so callers get null from them.
  for (uint32_t uSlot = 13; uSlot < 16; ++uSlot)
    EXPECT_EQ(m_pDevice->getSamplerStateObject(uSlot), nullptr);
  const gpu::SamplerDesc& comparison = m_pDevice->getSamplerStateObject(12)->getDesc();
  EXPECT_EQ(comparison.uFilter, gpu::Filter::ComparisonMinMagLinearMipPoint);
  EXPECT_EQ(comparison.eComparison, Comparison::Greater);
  EXPECT_EQ(comparison.eAddressW, gpu::AddressMode::Clamp);
  EXPECT_EQ(m_pDevice->getSamplerStateObject(4)->getDesc().eAddressV, gpu::AddressMode::Clamp);
  EXPECT_EQ(m_pDevice->getSamplerStateObject(0)->getDesc().uFilter, gpu::Filter::MinMagMipPoint);

  EXPECT_EQ(m_pDevice->setTextureFiltering(rend::D3D11TextureFiltering_Anisotropic8x),
            rend::DeviceResult::Ok);
  // Slot 3 is fetched again after the change, since the setting swaps which sampler the slot
  // returns. Setting the same value once more must still report Ok.
  EXPECT_EQ(m_pDevice->getSamplerStateObject(3)->getDesc().uMaxAnisotropy, 8u);
  EXPECT_EQ(m_pDevice->setTextureFiltering(rend::D3D11TextureFiltering_Anisotropic8x),
            rend::DeviceResult::Ok);

  AssertCapture asserts;
  // 6 is out of range: the call asserts yet returns Ok, and the previous 8x setting stays in slot
  // 3. A caller cannot recognise a rejected value from the result alone.
  EXPECT_EQ(m_pDevice->setTextureFiltering(6), rend::DeviceResult::Ok);
  EXPECT_TRUE(asserts.saw("eTextureFiltering < D3D11TextureFiltering_COUNT"));
  EXPECT_EQ(m_pDevice->getSamplerStateObject(3)->getDesc().uMaxAnisotropy, 8u);
}

TEST_F(StateTablesTest, ASecondCreationWithoutReleaseTripsTheEmptySlotCheckPerEntry) {
  AssertCapture asserts;
  m_pDevice->createBlendStates();
  m_pDevice->createDepthStencilStates();
  // The fixture already filled both tables, so each entry created again finds its slot occupied
  // and asserts once: 13 blend entries (the null entry 1 is not created) plus 31 depth-stencil
  // entries, 44 in total.
  EXPECT_EQ(asserts.exactCount("s_arrStates[u8(eState)] == nullptr"), 13u + 31u);
}

// Proves by pixels that the number reaches the context: the same pipeline is drawn into the same
// target three times with only the blend number changed, each draw building on what the one before
// left there.
TEST_F(StateTablesTest, BindingByNumberReachesTheContext) {
  const auto pTarget = bindTarget();
  Pipeline* pPipeline = makePipeline(kFullscreenVertex, R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.25, 0.5, 1.0, 0.5); })");
  // Blend 0 writes nothing; blend 1 (null) writes everything.
  m_pRenderer->drawFullscreen(pPipeline, 0, 0, 0);
  EXPECT_EQ(readPixels(pTarget)[0], (Rgba{0, 0, 0, 0}));
  m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
  const Rgba written = readPixels(pTarget)[0];
  // The shader writes 0.25 and 1.0, which an 8-bit channel stores as about 64 (0.25 * 255 = 63.75)
  // and 255. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(written[0], 64, 1);
  EXPECT_NEAR(written[2], 255, 1);
  // Blend 2 multiplies by the destination colour.
  m_pRenderer->drawFullscreen(pPipeline, 2, 0, 0);
  // Red already holds 64, so multiplying by the shader's 0.25 gives 16. Seeing 64 again would mean
  // the previous state was still bound.
  EXPECT_NEAR(readPixels(pTarget)[0][0], 16, 1);
}

} // namespace

} // namespace state_tables_test
