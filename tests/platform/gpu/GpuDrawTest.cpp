// Draws read back pixel by pixel: the binds of the context must be in force for the draws that
// follow, with viewports counted from the top and the states doing what their descriptions say.
#include "GpuTestFixture.h"

#include <epoxy/gl.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace gpu_draw_test {

namespace {

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlack{0, 0, 0, 255};

constexpr const char* kPositionShader = R"(#version 450
layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec2 OFFSET;
void main() { gl_Position = vec4(POSITION + OFFSET, 0.5, 1.0); })";

struct ColorConstants {
  float arrColor[4];
};

class GpuDrawTest : public GpuTest {
protected:
  // A constant buffer holding one colour, bound at pixel slot 0.
  gpu::BufferPtr bindColor(float r, float g, float b, float a = 1.0f) {
    const ColorConstants constants{{r, g, b, a}};
    gpu::BufferPtr pBuffer = buffer(gpu::BindFlag::ConstantBuffer, &constants, sizeof(constants));
    gpu::Buffer* p = pBuffer.get();
    context().setPixelConstantBuffers(0, 1, &p);
    return pBuffer;
  }

  // A view of an immutable RGBA8 texture of side uSide holding the texels given (row 0 first).
  gpu::ShaderResourceViewPtr immutableTextureView(uint32_t uSide, const uint8_t* pTexels) {
    gpu::Texture2DDesc desc;
    desc.uWidth = desc.uHeight = uSide;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    desc.eUsage = gpu::Usage::Immutable;
    const gpu::SubresourceData data{pTexels, 4 * uSide, 0};
    gpu::Texture2DPtr pTexture;
    gpu::ShaderResourceViewPtr pView;
    EXPECT_EQ(device().createTexture2D(desc, &data, pTexture), gpu::Result::Ok);
    if (pTexture) {
      EXPECT_EQ(device().createShaderResourceView(pTexture, nullptr, pView), gpu::Result::Ok);
    }
    return pView;
  }

  // The quad over the top-left quarter of the screen (two triangles, indexed) bound at vertex slot 0
  // with its index buffer, the layout of kPositionShader (a position per vertex from slot 0, an
  // offset per instance from slot 1) and a raster state that culls neither side.
  struct InstancedQuad {
    gpu::BufferPtr pVertices, pIndices;
    gpu::InputLayoutPtr pLayout;
    gpu::RasterizerStatePtr pRaster;
  };
  InstancedQuad bindInstancedQuad(const gpu::ShaderBlob& blob) {
    InstancedQuad quad;
    const float arrQuad[] = {-1, 0, 0, 0, 0, 1, -1, 1};
    const uint16_t arrIndices[] = {0, 1, 2, 0, 2, 3};
    quad.pVertices = buffer(gpu::BindFlag::VertexBuffer, arrQuad, sizeof(arrQuad));
    quad.pIndices = buffer(gpu::BindFlag::IndexBuffer, arrIndices, sizeof(arrIndices));
    const gpu::InputElementDesc arrElements[] = {
        {"POSITION", 0, gpu::Format::R32G32_Float, 0, 0, false, 0},
        {"OFFSET", 0, gpu::Format::R32G32_Float, 1, 0, true, 1},
    };
    EXPECT_EQ(device().createInputLayout(arrElements, 2, blob, quad.pLayout), gpu::Result::Ok);
    gpu::RasterizerDesc rasterDesc;
    rasterDesc.eCullMode = gpu::CullMode::None;
    EXPECT_EQ(device().createRasterizerState(rasterDesc, quad.pRaster), gpu::Result::Ok);
    context().setRasterizerState(quad.pRaster.get());
    context().setInputLayout(quad.pLayout.get());
    gpu::Buffer* pQuad = quad.pVertices.get();
    const uint32_t uStride = 8, uOffset = 0;
    context().setVertexBuffers(0, 1, &pQuad, &uStride, &uOffset);
    context().setIndexBuffer(quad.pIndices.get(), gpu::Format::R16_UInt, 0);
    return quad;
  }

  // A second target beside the first, both cleared to blue and bound, with a pixel program that
  // writes its colour constant into both: for tests of what each draw buffer is sent.
  struct TwoTargets {
    gpu::Texture2DPtr pSecond;
    gpu::RenderTargetViewPtr pSecondView;
    gpu::VertexShaderPtr pVs;
    gpu::PixelShaderPtr pPs;
  };
  TwoTargets bindTwoTargetsOverBlue() {
    TwoTargets targets;
    targets.pSecond = makeTarget(kSize, kSize);
    EXPECT_EQ(device().createRenderTargetView(targets.pSecond, nullptr, targets.pSecondView),
              gpu::Result::Ok);
    gpu::RenderTargetView* arrTargets[2] = {m_pTargetView.get(), targets.pSecondView.get()};
    const float arrBlue[4] = {0, 0, 1, 1};
    context().clearRenderTargetViews(arrTargets, 2, arrBlue);
    context().setRenderTargets(2, arrTargets, nullptr);
    targets.pVs = fullscreenShader();
    targets.pPs = pixelShader(R"(#version 450
layout(binding = 0, std140) uniform ColorBuffer { vec4 color; };
layout(location = 0) out vec4 outFirst;
layout(location = 1) out vec4 outSecond;
void main() { outFirst = color; outSecond = color; })");
    context().setVertexShader(targets.pVs.get());
    context().setPixelShader(targets.pPs.get());
    return targets;
  }

  // One draw per step into its own full-height column of uWidth, each with its step's blend state
  // and colour, and no object made or dying between the draws (a death has every state applied
  // again, which would hide a change that is not sent). fnBefore runs before each step's state is set.
  struct BlendColumn {
    gpu::BlendState* pBlend;
    Rgba draw;
  };
  void drawBlendColumns(const std::vector<BlendColumn>& vecSteps, uint32_t uWidth,
                        const std::function<void(size_t)>& fnBefore = {}) {
    EXPECT_LE(vecSteps.size() * uWidth, kSize);
    std::vector<gpu::BufferPtr> vecColors;
    for (const BlendColumn& step : vecSteps) {
      const ColorConstants constants{
          {step.draw[0] / 255.0f, step.draw[1] / 255.0f, step.draw[2] / 255.0f, 1}};
      vecColors.push_back(buffer(gpu::BindFlag::ConstantBuffer, &constants, sizeof(constants)));
    }
    for (size_t i = 0; i < vecSteps.size(); ++i) {
      const gpu::Viewport column{float(i * uWidth), 0, float(uWidth), float(kSize), 0, 1};
      context().setViewports(1, &column);
      if (fnBefore) fnBefore(i);
      context().setBlendState(vecSteps[i].pBlend, nullptr, 0xFFFFFFFFu);
      gpu::Buffer* pColor = vecColors[i].get();
      context().setPixelConstantBuffers(0, 1, &pColor);
      context().draw(3, 0);
    }
  }
};

TEST_F(GpuDrawTest, FullscreenTriangleTakesTheConstantBufferColour) {
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor = bindColor(0, 1, 0);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  const auto vecPixels = readPixels(m_pTarget);
  EXPECT_EQ(pixel(vecPixels, 0, 0), kGreen);
  EXPECT_EQ(pixel(vecPixels, kSize - 1, kSize - 1), kGreen);
}

TEST_F(GpuDrawTest, ViewportAndScissorCountFromTheTop) {
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor = bindColor(1, 0, 0);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());

  // Top half through the viewport.
  const gpu::Viewport top{0, 0, float(kSize), float(kSize) / 2, 0, 1};
  context().setViewports(1, &top);
  context().draw(3, 0);
  auto vecPixels = readPixels(m_pTarget);
  EXPECT_EQ(pixel(vecPixels, 3, 1), kRed);
  EXPECT_EQ(pixel(vecPixels, 3, kSize - 2), kBlack);

  // Bottom-right quarter through the scissor rectangle of a scissoring rasteriser state.
  const float arrBlack[4] = {0, 0, 0, 1};
  context().clearRenderTargetView(m_pTargetView.get(), arrBlack);
  const gpu::Viewport all{0, 0, float(kSize), float(kSize), 0, 1};
  context().setViewports(1, &all);
  gpu::RasterizerDesc rasterDesc;
  rasterDesc.bScissor = true;
  rasterDesc.eCullMode = gpu::CullMode::None;
  gpu::RasterizerStatePtr pRaster;
  ASSERT_EQ(device().createRasterizerState(rasterDesc, pRaster), gpu::Result::Ok);
  context().setRasterizerState(pRaster.get());
  const gpu::Rect rect{8, 8, 16, 16};
  context().setScissorRects(1, &rect);
  context().draw(3, 0);
  vecPixels = readPixels(m_pTarget);
  EXPECT_EQ(pixel(vecPixels, 12, 12), kRed);
  EXPECT_EQ(pixel(vecPixels, 12, 3), kBlack);
  EXPECT_EQ(pixel(vecPixels, 3, 12), kBlack);
}

// Viewports count from the top of the first attachment of the bound set, whatever its size and
// slot, and whatever a clear of a target of another size did just before the draw (the last step
// keeps its set and changes only the viewport). Each step draws its top rows (or, without a
// viewport, the whole first target) red.
TEST_F(GpuDrawTest, AViewportCountsFromTheTopOfTheFirstTargetOfEachSet) {
  const gpu::Texture2DPtr pTall = makeTarget(32, 48), pNarrow = makeTarget(8, 24);
  gpu::RenderTargetViewPtr pTallView, pNarrowView;
  ASSERT_EQ(device().createRenderTargetView(pTall, nullptr, pTallView), gpu::Result::Ok);
  ASSERT_EQ(device().createRenderTargetView(pNarrow, nullptr, pNarrowView), gpu::Result::Ok);
  gpu::RenderTargetView* const pSquare = m_pTargetView.get();
  struct Step {
    const char* pName;
    gpu::RenderTargetView* arrSet[2];
    const gpu::Texture2DPtr* pFirst;      // the first attachment's texture
    gpu::RenderTargetView* pOtherCleared; // cleared after the set is bound; may be null
    uint32_t uRows;                       // 0: no viewport
  };
  const Step arrSteps[] = {
      {"a tall target", {pTallView.get(), nullptr}, &pTall, nullptr, 2},
      {"the square one, a tall one cleared before the draw",
       {pSquare, nullptr},
       &m_pTarget,
       pTallView.get(),
       2},
      {"a narrow one in the second slot only", {nullptr, pNarrowView.get()}, &pNarrow, pSquare, 2},
      {"the square one first and a tall one beside it",
       {pSquare, pTallView.get()},
       &m_pTarget,
       pNarrowView.get(),
       2},
      {"a narrow one without a viewport", {pNarrowView.get(), nullptr}, &pNarrow, pTallView.get(), 0},
      {"the tall one again", {pTallView.get(), nullptr}, &pTall, pSquare, 2},
      {"the tall one kept, a narrow one cleared", {pTallView.get(), nullptr}, &pTall, pNarrowView.get(), 3},
  };
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(R"(#version 450
layout(location = 0) out vec4 outFirst;
layout(location = 1) out vec4 outSecond;
void main() { outFirst = vec4(1, 0, 0, 1); outSecond = vec4(1, 0, 0, 1); })");
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  const float arrBlack[4] = {0, 0, 0, 1};
  for (const Step& step : arrSteps) {
    const gpu::Texture2DPtr& pFirst = *step.pFirst;
    const uint32_t uWidth = pFirst->getDesc().uWidth, uHeight = pFirst->getDesc().uHeight;
    for (gpu::RenderTargetView* pView : step.arrSet)
      if (pView) context().clearRenderTargetView(pView, arrBlack);
    context().setRenderTargets(2, step.arrSet, nullptr);
    if (step.pOtherCleared) context().clearRenderTargetView(step.pOtherCleared, arrBlack);
    const gpu::Viewport top{0, 0, float(uWidth), float(step.uRows), 0, 1};
    context().setViewports(step.uRows ? 1 : 0, step.uRows ? &top : nullptr);
    context().draw(3, 0);
    const std::vector<Rgba> vecPixels = readPixels(pFirst);
    const uint32_t uLastRow = step.uRows ? step.uRows - 1 : uHeight - 1;
    EXPECT_EQ(pixel(vecPixels, 0, 0, uWidth), kRed) << step.pName;
    EXPECT_EQ(pixel(vecPixels, uWidth - 1, uLastRow, uWidth), kRed) << step.pName;
    EXPECT_EQ(pixel(vecPixels, uWidth - 1, uHeight - 1, uWidth), step.uRows ? kBlack : kRed) << step.pName;
    if (step.uRows) {
      EXPECT_EQ(pixel(vecPixels, 0, step.uRows, uWidth), kBlack) << step.pName;
    }
  }
}

// A target view that dies while bound leaves the set without it: the next draw, after a clear had
// the targets applied again, reaches the views still bound and not the dead one's texture.
TEST_F(GpuDrawTest, ADrawAfterATargetViewDiedLeavesItsTextureAlone) {
  const gpu::Texture2DPtr pOther = makeTarget(kSize, kSize);
  gpu::RenderTargetViewPtr pOtherView;
  ASSERT_EQ(device().createRenderTargetView(pOther, nullptr, pOtherView), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(R"(#version 450
layout(binding = 0, std140) uniform ColorBuffer { vec4 color; };
layout(location = 0) out vec4 outFirst;
layout(location = 1) out vec4 outSecond;
void main() { outFirst = color; outSecond = color; })");
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  gpu::RenderTargetView* arrTargets[2] = {m_pTargetView.get(), pOtherView.get()};
  context().setRenderTargets(2, arrTargets, nullptr);
  auto pRed = bindColor(1, 0, 0);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(pOther), 3, 3), kRed);

  const float arrBlack[4] = {0, 0, 0, 1};
  context().clearRenderTargetView(pOtherView.get(), arrBlack);
  pOtherView.reset();
  context().clearRenderTargetView(m_pTargetView.get(), arrBlack);
  auto pGreen = bindColor(0, 1, 0);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), kGreen);
  EXPECT_EQ(pixel(readPixels(pOther), 3, 3), kBlack);
}

TEST_F(GpuDrawTest, IndexedAndInstancedDrawsReadTheirBuffers) {
  auto blob = compile(gpu::ShaderStage::Vertex, kPositionShader);
  ASSERT_EQ(blob.reflection.vecInputs.size(), 2u);
  auto pVs = vertexShader(blob);
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor = bindColor(0, 1, 0);

  // The quad per instance: instance 0 top-left, instance 1 bottom-right.
  const InstancedQuad quad = bindInstancedQuad(blob);
  ASSERT_TRUE(quad.pLayout);
  const float arrOffsets[] = {0, 0, 1, -1};
  auto pInstances = buffer(gpu::BindFlag::VertexBuffer, arrOffsets, sizeof(arrOffsets));
  gpu::Buffer* arrBuffers[] = {quad.pVertices.get(), pInstances.get()};
  const uint32_t arrStrides[] = {8, 8};
  const uint32_t arrByteOffsets[] = {0, 0};
  context().setVertexBuffers(0, 2, arrBuffers, arrStrides, arrByteOffsets);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().drawIndexedInstanced(6, 2, 0, 0, 0);

  const auto vecPixels = readPixels(m_pTarget);
  EXPECT_EQ(pixel(vecPixels, 2, 2), kGreen);   // top-left: instance 0
  EXPECT_EQ(pixel(vecPixels, 13, 13), kGreen); // bottom-right: instance 1
  EXPECT_EQ(pixel(vecPixels, 13, 2), kBlack);
  EXPECT_EQ(pixel(vecPixels, 2, 13), kBlack);
}

// A vertex buffer slot of which one part changes between draws (the buffer, the offset or the
// stride, each set alone) feeds the next draw as changed. Each step draws the quad from the
// second instance's offset into its own quarter, with no object dying between the steps.
TEST_F(GpuDrawTest, EachPartOfAVertexBufferSlotChangedBetweenDrawsReachesTheNextDraw) {
  auto blob = compile(gpu::ShaderStage::Vertex, kPositionShader);
  auto pVs = vertexShader(blob);
  auto pPs = pixelShader(kColorPixelShader);
  const InstancedQuad quad = bindInstancedQuad(blob);
  ASSERT_TRUE(quad.pLayout);
  // Offsets by the byte they start at: 8 bottom-right, 16 top-right, 24 bottom-left; the other
  // buffer's 24 the top-left (its others would leave the screen).
  const float arrOffsets[] = {9, 9, 1, -1, 1, 0, 0, -1};
  const float arrOtherOffsets[] = {9, 9, 9, 9, 9, 9, 0, 0};
  auto pOffsets = buffer(gpu::BindFlag::VertexBuffer, arrOffsets, sizeof(arrOffsets));
  auto pOtherOffsets = buffer(gpu::BindFlag::VertexBuffer, arrOtherOffsets, sizeof(arrOtherOffsets));
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());

  struct Step {
    const char* pName;
    gpu::Buffer* pBuffer;
    uint32_t uStride, uOffset;
    Rgba colour;
    uint32_t x, y; // a pixel of the quarter it draws
  };
  const Step arrSteps[] = {
      {"every part", pOffsets.get(), 8, 0, kRed, 13, 13},
      {"the offset", pOffsets.get(), 8, 8, kGreen, 13, 2},
      {"the stride", pOffsets.get(), 16, 8, {0, 0, 255, 255}, 2, 13},
      {"the buffer", pOtherOffsets.get(), 16, 8, {255, 255, 255, 255}, 2, 2},
  };
  std::vector<gpu::BufferPtr> vecColours;
  for (const Step& step : arrSteps) {
    const ColorConstants c{{step.colour[0] / 255.0f, step.colour[1] / 255.0f, step.colour[2] / 255.0f, 1}};
    vecColours.push_back(buffer(gpu::BindFlag::ConstantBuffer, &c, sizeof(c)));
  }
  for (size_t i = 0; i < std::size(arrSteps); ++i) {
    const Step& step = arrSteps[i];
    gpu::Buffer* pBuffer = step.pBuffer;
    context().setVertexBuffers(1, 1, &pBuffer, &step.uStride, &step.uOffset);
    gpu::Buffer* pColour = vecColours[i].get();
    context().setPixelConstantBuffers(0, 1, &pColour);
    // From the second instance on: its offset is read a stride past the slot's offset.
    context().drawIndexedInstanced(6, 1, 0, 0, 1);
  }
  const auto vecPixels = readPixels(m_pTarget);
  for (const Step& step : arrSteps)
    EXPECT_EQ(pixel(vecPixels, step.x, step.y), step.colour) << step.pName;
}

TEST_F(GpuDrawTest, BlendDepthAndCullStatesApply) {
  auto pVs = vertexShader(compile(gpu::ShaderStage::Vertex, R"(#version 450
layout(binding = 1, std140) uniform Depth { vec4 depth; };
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, depth.x, 1.0);
})"));
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());

  gpu::Texture2DDesc depthDesc;
  depthDesc.uWidth = depthDesc.uHeight = kSize;
  depthDesc.eFormat = gpu::Format::R32_Typeless;
  depthDesc.uBindFlags = gpu::BindFlag::DepthStencil | gpu::BindFlag::ShaderResource;
  gpu::Texture2DPtr pDepth;
  ASSERT_EQ(device().createTexture2D(depthDesc, nullptr, pDepth), gpu::Result::Ok);
  gpu::DepthStencilViewDesc dsvDesc;
  dsvDesc.eFormat = gpu::Format::D32_Float;
  gpu::DepthStencilViewPtr pDepthView;
  ASSERT_EQ(device().createDepthStencilView(pDepth, &dsvDesc, pDepthView), gpu::Result::Ok);
  gpu::RenderTargetView* pView = m_pTargetView.get();
  context().setRenderTargets(1, &pView, pDepthView.get());
  // Reverse depth as the renderer uses it: cleared to 0, nearer is greater.
  context().clearDepthStencilView(pDepthView.get(), gpu::ClearFlag::Depth, 0.0f, 0);
  gpu::DepthStencilDesc depthState;
  depthState.eDepthFunc = gpu::Comparison::Greater;
  gpu::DepthStencilStatePtr pDepthState;
  ASSERT_EQ(device().createDepthStencilState(depthState, pDepthState), gpu::Result::Ok);
  context().setDepthStencilState(pDepthState.get(), 0);

  auto drawAt = [&](float fDepth, float r, float g) {
    const float arrDepth[4] = {fDepth, 0, 0, 0};
    auto pDepthBuffer = buffer(gpu::BindFlag::ConstantBuffer, arrDepth, sizeof(arrDepth));
    auto pColor = bindColor(r, g, 0);
    gpu::Buffer* p = pDepthBuffer.get();
    context().setVertexConstantBuffers(1, 1, &p);
    context().draw(3, 0);
  };
  drawAt(0.8f, 0, 1); // near: green
  drawAt(0.3f, 1, 0); // farther: rejected
  EXPECT_EQ(pixel(readPixels(m_pTarget), 5, 5), kGreen);

  // Additive blending on top, depth test off.
  gpu::DepthStencilDesc noDepth;
  noDepth.bDepthEnable = false;
  gpu::DepthStencilStatePtr pNoDepth;
  ASSERT_EQ(device().createDepthStencilState(noDepth, pNoDepth), gpu::Result::Ok);
  context().setDepthStencilState(pNoDepth.get(), 0);
  gpu::BlendDesc blendDesc;
  blendDesc.arrTargets[0].bBlendEnable = true;
  blendDesc.arrTargets[0].eSrcBlend = gpu::Blend::One;
  blendDesc.arrTargets[0].eDestBlend = gpu::Blend::One;
  gpu::BlendStatePtr pBlend;
  ASSERT_EQ(device().createBlendState(blendDesc, pBlend), gpu::Result::Ok);
  context().setBlendState(pBlend.get(), nullptr, 0xFFFFFFFFu);
  drawAt(0.5f, 1, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 5, 5), (Rgba{255, 255, 0, 255}));

  // The full-screen triangle winds clockwise on screen: a counter-clockwise-front rasteriser that
  // culls back faces removes it, one that culls front faces keeps it.
  context().setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  gpu::RasterizerDesc cullDesc;
  cullDesc.eCullMode = gpu::CullMode::Back;
  cullDesc.bFrontCounterClockwise = true;
  gpu::RasterizerStatePtr pCull;
  ASSERT_EQ(device().createRasterizerState(cullDesc, pCull), gpu::Result::Ok);
  context().setRasterizerState(pCull.get());
  drawAt(0.5f, 0, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 5, 5), (Rgba{255, 255, 0, 255}));
  cullDesc.eCullMode = gpu::CullMode::Front;
  ASSERT_EQ(device().createRasterizerState(cullDesc, pCull), gpu::Result::Ok);
  context().setRasterizerState(pCull.get());
  drawAt(0.5f, 0, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 5, 5), kBlack);
}

TEST_F(GpuDrawTest, TexturesSampleWithTheSamplerTheirShaderNames) {
  // 2 x 2 texture: red, green / green, red (row 0 first).
  const uint8_t arrTexels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255};
  const gpu::ShaderResourceViewPtr pView = immutableTextureView(2, arrTexels);
  ASSERT_TRUE(pView);

  auto blob = compile(gpu::ShaderStage::Pixel, R"(#version 450
#pragma sampler diffuse 3
layout(binding = 2) uniform sampler2D diffuse;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(diffuse, gl_FragCoord.xy / 16.0); })");
  const gpu::ResourceBindingInfo* pBinding = blob.reflection.findBinding("diffuse");
  ASSERT_NE(pBinding, nullptr);
  EXPECT_EQ(pBinding->uBindPoint, 2u);
  EXPECT_EQ(pBinding->uSamplerSlot, 3u);
  gpu::PixelShaderPtr pPs;
  ASSERT_EQ(device().createPixelShader(blob, pPs), gpu::Result::Ok);
  auto pVs = fullscreenShader();

  gpu::SamplerDesc pointDesc;
  pointDesc.uFilter = gpu::Filter::MinMagMipPoint;
  gpu::SamplerStatePtr pPoint, pLinear;
  ASSERT_EQ(device().createSamplerState(pointDesc, pPoint), gpu::Result::Ok);
  ASSERT_EQ(device().createSamplerState(gpu::SamplerDesc{}, pLinear), gpu::Result::Ok);
  gpu::SamplerState* arrSamplers[] = {pLinear.get(), pLinear.get(), pLinear.get(), pPoint.get()};
  context().setPixelSamplers(0, 4, arrSamplers);
  gpu::ShaderResourceView* pSrv = pView.get();
  context().setPixelShaderResources(2, 1, &pSrv);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);

  // Texel row 0 is sampled at v = 0, the bottom of the target in GL's window space.
  const auto vecPixels = readPixels(m_pTarget);
  EXPECT_EQ(pixel(vecPixels, 2, kSize - 3), kRed);
  EXPECT_EQ(pixel(vecPixels, kSize - 3, kSize - 3), kGreen);
  EXPECT_EQ(pixel(vecPixels, 2, 2), kGreen);
  EXPECT_EQ(pixel(vecPixels, kSize - 3, 2), kRed);
}

// A sampler that dies while bound leaves its slot empty: the next draw binds no sampler at the unit
// that sampled with it (GL unbound the deleted name, and binding it again would be an error).
TEST_F(GpuDrawTest, ASamplerThatDiedWhileBoundIsNotBoundAgain) {
  const uint8_t arrTexel[] = {0, 255, 0, 255};
  const gpu::ShaderResourceViewPtr pView = immutableTextureView(1, arrTexel);
  ASSERT_TRUE(pView);
  auto blob = compile(gpu::ShaderStage::Pixel, R"(#version 450
#pragma sampler diffuse 3
layout(binding = 2) uniform sampler2D diffuse;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(diffuse, vec2(0.5)); })");
  gpu::PixelShaderPtr pPs;
  ASSERT_EQ(device().createPixelShader(blob, pPs), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  gpu::SamplerStatePtr pSampler;
  ASSERT_EQ(device().createSamplerState(gpu::SamplerDesc{}, pSampler), gpu::Result::Ok);
  gpu::SamplerState* pRaw = pSampler.get();
  context().setPixelSamplers(3, 1, &pRaw);
  gpu::ShaderResourceView* pSrv = pView.get();
  context().setPixelShaderResources(2, 1, &pSrv);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  auto samplerAtUnit2 = [] {
    GLint iSampler = -1;
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_SAMPLER_BINDING, &iSampler);
    glActiveTexture(GL_TEXTURE0);
    return iSampler;
  };
  EXPECT_EQ(samplerAtUnit2(), GLint(pSampler->getNativeName()));

  pSampler.reset();
  while (glGetError() != GL_NO_ERROR) {
  }
  context().draw(3, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(samplerAtUnit2(), 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), kGreen);
}

TEST_F(GpuDrawTest, DynamicConstantsMappedBetweenDrawsAndClearState) {
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor =
      buffer(gpu::BindFlag::ConstantBuffer, nullptr, 16, gpu::Usage::Dynamic, gpu::CpuAccess::Write);
  gpu::Buffer* p = pColor.get();
  context().setPixelConstantBuffers(0, 1, &p);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());

  auto write = [&](float r, float g) {
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context().map(pColor.get(), 0, gpu::MapType::WriteDiscard, &mapped), gpu::Result::Ok);
    const float arrColor[4] = {r, g, 0, 1};
    std::memcpy(mapped.pData, arrColor, sizeof(arrColor));
    context().unmap(pColor.get(), 0);
  };
  write(1, 0);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kRed);
  write(0, 1);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kGreen);

  // After clearState no target is bound: a draw changes nothing.
  context().clearState();
  write(1, 0);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kGreen);
}

TEST_F(GpuDrawTest, ObjectsReleasedWhileBoundAreForgotten) {
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor = bindColor(1, 0, 0);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  pColor.reset(); // was bound at pixel slot 0
  pPs.reset();
  context().draw(3, 0); // depth-only style draw: no pixel shader, no constants; must not crash
  auto pOther = makeTarget(kSize, kSize);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kRed);
}

// A draw binds only what changed since the last; what the context knows of GL's bindings is
// dropped when an object dies (GL unbinds a deleted name and hands it out again) and when outside
// code touched GL. A stale record would skip the bind and the draw would read nothing (black).
TEST_F(GpuDrawTest, BindingsSkippedAsUnchangedAreMadeAgainAfterADeletionOrOutsideGl) {
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  auto pRed = bindColor(1, 0, 0);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kRed);
  pRed.reset(); // deleted while bound: GL's binding is now none, whatever the context recorded
  auto pGreen = bindColor(0, 1, 0);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kGreen) << "the buffer bound after the deletion";

  // Outside code binds another buffer behind the context's back and says so (no object dies in
  // between: reading pixels back frees a texture, which drops the record by itself).
  const ColorConstants outside{{1, 0, 0, 1}};
  gpu::BufferPtr pOutside = buffer(gpu::BindFlag::ConstantBuffer, &outside, sizeof(outside));
  gpu::Buffer* p = pGreen.get();
  context().setPixelConstantBuffers(0, 1, &p);
  context().draw(3, 0);                                               // binds the green buffer and records it
  glBindBufferBase(GL_UNIFORM_BUFFER, 16, pOutside->getNativeName()); // the pixel stage's slot 0
  context().invalidateAppliedState();
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kGreen) << "bound again after the outside change";
}

// Each pair of programs keeps its own pipeline, made once: pairs drawn in turn each draw their
// own colour, also after the state was invalidated; a shader that dies while its pipeline is bound
// takes that pipeline with it (GL may hand the program's name out again), and the next pair draws
// its own program.
TEST_F(GpuDrawTest, APipelineOfEachShaderPairDrawsItsOwnProgramsAndDiesWithThem) {
  const Rgba kBlue{0, 0, 255, 255};
  auto pVs = fullscreenShader();
  auto pColor = bindColor(0, 1, 0);
  context().setVertexShader(pVs.get());
  auto pRed = pixelShader(R"(#version 450
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(1, 0, 0, 1); })");
  auto pConstant = pixelShader(kColorPixelShader);
  for (int i = 0; i < 2; ++i) {
    context().setPixelShader(pRed.get());
    context().draw(3, 0);
    EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kRed) << i;
    context().setPixelShader(pConstant.get());
    context().draw(3, 0);
    EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kGreen) << i;
    context().invalidateAppliedState();
  }
  context().setPixelShader(pRed.get());
  context().draw(3, 0);
  pRed.reset(); // its pipeline is the bound one
  auto pBlue = pixelShader(R"(#version 450
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(0, 0, 1, 1); })");
  context().setPixelShader(pBlue.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kBlue);
  context().setPixelShader(pConstant.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 1, 1), kGreen);
}

// Clears go through a framebuffer kept per attachment; one kept for a texture that died must not
// serve the texture made in its place (it would clear the dead texture and leave the new one).
TEST_F(GpuDrawTest, AClearReachesATextureMadeWhereAClearedOneDied) {
  for (int i = 0; i < 3; ++i) {
    auto pTarget = makeTarget(kSize, kSize);
    gpu::RenderTargetViewPtr pView;
    ASSERT_EQ(device().createRenderTargetView(pTarget, nullptr, pView), gpu::Result::Ok);
    const float arrColour[4] = {i == 1 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 1.0f};
    context().clearRenderTargetView(pView.get(), arrColour);
    const Rgba expected{uint8_t(i == 1 ? 255 : 0), uint8_t(i == 0 ? 255 : 0), uint8_t(i == 2 ? 255 : 0), 255};
    EXPECT_EQ(pixel(readPixels(pTarget), 2, 2), expected) << i;
    // The same view cleared again in another colour.
    const float arrBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context().clearRenderTargetView(pView.get(), arrBlack);
    EXPECT_EQ(pixel(readPixels(pTarget), 2, 2), kBlack) << i;
  }
}

// Each mip drawn through a view of its own that dies before the next is made (and is likely made
// where the last one was): every draw must reach its own mip, never the framebuffer of a dead view.
TEST_F(GpuDrawTest, ADrawReachesTheMipOfAViewMadeWhereADrawnOneDied) {
  gpu::Texture2DDesc desc;
  desc.uWidth = desc.uHeight = kSize;
  desc.uMipLevels = 3;
  desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
  desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
  gpu::Texture2DPtr pTexture;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  const Rgba arrExpected[3] = {kRed, kGreen, Rgba{0, 0, 255, 255}};
  for (uint32_t uMip = 0; uMip < 3; ++uMip) {
    gpu::RenderTargetViewDesc viewDesc;
    viewDesc.uMipSlice = uMip;
    gpu::RenderTargetViewPtr pView;
    ASSERT_EQ(device().createRenderTargetView(pTexture, &viewDesc, pView), gpu::Result::Ok);
    gpu::RenderTargetView* pRaw = pView.get();
    context().setRenderTargets(1, &pRaw, nullptr);
    const gpu::Viewport viewport{0, 0, float(kSize >> uMip), float(kSize >> uMip), 0, 1};
    context().setViewports(1, &viewport);
    auto pColor = bindColor(arrExpected[uMip][0] / 255.0f, arrExpected[uMip][1] / 255.0f,
                            arrExpected[uMip][2] / 255.0f);
    context().draw(3, 0);
    gpu::RenderTargetView* pNone = nullptr;
    context().setRenderTargets(1, &pNone, nullptr);
  }
  for (uint32_t uMip = 0; uMip < 3; ++uMip) {
    const uint32_t n = kSize >> uMip;
    const auto vecPixels = readPixels(pTexture, uMip);
    EXPECT_EQ(pixel(vecPixels, 0, 0, n), arrExpected[uMip]) << uMip;
    EXPECT_EQ(pixel(vecPixels, n - 1, n - 1, n), arrExpected[uMip]) << uMip;
  }
}

// More target sets than the context keeps framebuffers at hand for, told apart only by their
// second colour view and drawn in turn twice (the second time backwards): each draw reaches the
// set it was given.
TEST_F(GpuDrawTest, EachOfManyTargetSetsSharingTheirFirstViewGetsItsOwnDraws) {
  constexpr uint32_t kSets = 80;
  std::vector<gpu::Texture2DPtr> vecTextures(kSets);
  std::vector<gpu::RenderTargetViewPtr> vecViews(kSets);
  for (uint32_t k = 0; k < kSets; ++k) {
    vecTextures[k] = makeTarget(kSize, kSize);
    ASSERT_EQ(device().createRenderTargetView(vecTextures[k], nullptr, vecViews[k]), gpu::Result::Ok);
  }
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(R"(#version 450
layout(binding = 0, std140) uniform ColorBuffer { vec4 color; };
layout(location = 0) out vec4 outFirst;
layout(location = 1) out vec4 outSecond;
void main() { outFirst = color; outSecond = color; })");
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  for (uint32_t uRound = 0; uRound < 2; ++uRound) {
    auto colourOf = [&](uint32_t k) { return Rgba{uint8_t(k * 3), uint8_t(uRound * 100), 7, 255}; };
    for (uint32_t i = 0; i < kSets; ++i) {
      const uint32_t k = uRound == 0 ? i : kSets - 1 - i;
      gpu::RenderTargetView* arrTargets[2] = {m_pTargetView.get(), vecViews[k].get()};
      context().setRenderTargets(2, arrTargets, nullptr);
      const Rgba c = colourOf(k);
      auto pColor = bindColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
      context().draw(3, 0);
    }
    for (uint32_t k = 0; k < kSets; ++k)
      EXPECT_EQ(pixel(readPixels(vecTextures[k]), 5, 5), colourOf(k)) << "round " << uRound << ", set " << k;
  }
}

TEST_F(GpuDrawTest, ATextureBoundAsTargetReadsAsNothing) {
  // The target itself as the texture of the draw: the shader sees no texture (black), and once
  // another target is bound the texture reads again.
  const float arrRed[4] = {1, 0, 0, 1};
  context().clearRenderTargetView(m_pTargetView.get(), arrRed);
  gpu::ShaderResourceViewPtr pView;
  ASSERT_EQ(device().createShaderResourceView(m_pTarget, nullptr, pView), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(R"(#version 450
layout(binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(texelFetch(source, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); })");
  gpu::ShaderResourceView* pSrv = pView.get();
  context().setPixelShaderResources(0, 1, &pSrv);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), kBlack);

  context().clearRenderTargetView(m_pTargetView.get(), arrRed);
  auto pOther = makeTarget(kSize, kSize);
  gpu::RenderTargetViewPtr pOtherView;
  ASSERT_EQ(device().createRenderTargetView(pOther, nullptr, pOtherView), gpu::Result::Ok);
  gpu::RenderTargetView* pTarget = pOtherView.get();
  context().setRenderTargets(1, &pTarget, nullptr);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(pOther), 3, 3), kRed);
}

// A texture read at unit 3 while it is bound as one of several targets reads as nothing, and
// reads as itself again at the next draw once it is not: each step's targets change between two
// draws of the same program.
TEST_F(GpuDrawTest, ATextureReadsAsNothingWhileItIsAnyOfTheTargets) {
  struct Step {
    const char* pName;
    int iSlot; // the texture's colour slot beside the fixture's target at 0; -1: not bound
    Rgba expected;
  };
  const Step arrSteps[] = {
      {"not a target", -1, kRed}, {"target 2", 2, kBlack}, {"not a target again", -1, kRed},
      {"target 1", 1, kBlack},    {"target 7", 7, kBlack}, {"not a target once more", -1, kRed},
  };
  auto pTexture = makeTarget(kSize, kSize);
  gpu::RenderTargetViewPtr pTextureTarget;
  ASSERT_EQ(device().createRenderTargetView(pTexture, nullptr, pTextureTarget), gpu::Result::Ok);
  const float arrRed[4] = {1, 0, 0, 1}, arrBlue[4] = {0, 0, 1, 1};
  gpu::ShaderResourceViewPtr pView;
  ASSERT_EQ(device().createShaderResourceView(pTexture, nullptr, pView), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(R"(#version 450
layout(binding = 3) uniform sampler2D source;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(texelFetch(source, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); })");
  gpu::ShaderResourceView* pSrv = pView.get();
  context().setPixelShaderResources(3, 1, &pSrv);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  for (const Step& step : arrSteps) {
    gpu::RenderTargetView* arrTargets[gpu::kRenderTargetSlots] = {m_pTargetView.get()};
    if (step.iSlot > 0) arrTargets[step.iSlot] = pTextureTarget.get();
    context().setRenderTargets(gpu::kRenderTargetSlots, arrTargets, nullptr);
    // Made red again each step: a draw leaves what it writes to a target it has no output for
    // undefined.
    context().clearRenderTargetView(pTextureTarget.get(), arrRed);
    context().clearRenderTargetView(m_pTargetView.get(), arrBlue);
    context().draw(3, 0);
    EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), step.expected) << step.pName;
  }
}

// Packed vertex records as the voxel terrain writes them: 16-bit integer and normalised values
// and bytes, each appended element aligned to its own size up to 4 bytes. The vertex shader
// compares every attribute with what the record holds and draws green only when all match.
TEST_F(GpuDrawTest, PackedVertexFormatsAreReadAtTheirAlignedOffsets) {
  auto blob = compile(gpu::ShaderStage::Vertex, R"(#version 450
layout(location = 0) in ivec2 POSITION0;
layout(location = 1) in int POSITION1;
layout(location = 2) in float NORMAL0;
layout(location = 3) in vec2 NORMAL1;
layout(location = 4) in vec2 WEIGHTS0;
layout(location = 5) in float WEIGHTS1;
layout(location = 6) in vec4 LODDATA0;
layout(location = 0) out vec4 colour;
bool near(float a, float b) { return abs(a - b) < 0.003; }
void main() {
  bool ok = POSITION0 == ivec2(100, -200) && POSITION1 == 300 && near(NORMAL0, -0.5) &&
            near(NORMAL1.x, 0.25) && near(NORMAL1.y, 1.0) && near(WEIGHTS0.x, 0.2) &&
            near(WEIGHTS0.y, 1.0) && near(WEIGHTS1, 0.4) && near(LODDATA0.x, 0.0) &&
            near(LODDATA0.y, 64.0 / 127.0) && near(LODDATA0.z, -1.0) && near(LODDATA0.w, 63.0 / 127.0);
  colour = ok ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0);
})");
  auto pVs = vertexShader(blob);
  auto pPs = pixelShader(R"(#version 450
layout(location = 0) in vec4 colour;
layout(location = 0) out vec4 outColour;
void main() { outColour = colour; })");

#pragma pack(push, 1)
  struct Record {
    int16_t arrPosition[3];
    int16_t arrNormal[3];
    uint8_t arrWeights[3];
    uint8_t uSpare;
    int8_t arrLod[4];
  };
#pragma pack(pop)
  static_assert(sizeof(Record) == 20);
  const Record record{{100, -200, 300}, {-16384, 8192, 32767}, {51, 255, 102}, 0, {0, 64, -127, 63}};
  const Record arrRecords[3] = {record, record, record};
  auto pVertices = buffer(gpu::BindFlag::VertexBuffer, arrRecords, sizeof(arrRecords));
  const uint32_t A = gpu::kAppendAlignedElement;
  const gpu::InputElementDesc arrElements[] = {
      {"POSITION", 0, gpu::Format::R16G16_SInt, 0, 0, false, 0},
      {"POSITION", 1, gpu::Format::R16_SInt, 0, A, false, 0},
      {"NORMAL", 0, gpu::Format::R16_SNorm, 0, A, false, 0},
      {"NORMAL", 1, gpu::Format::R16G16_SNorm, 0, A, false, 0},
      {"WEIGHTS", 0, gpu::Format::R8G8_UNorm, 0, A, false, 0},
      {"WEIGHTS", 1, gpu::Format::R8_UNorm, 0, A, false, 0},
      {"LODDATA", 0, gpu::Format::R8G8B8A8_SNorm, 0, A, false, 0},
  };
  gpu::InputLayoutPtr pLayout;
  ASSERT_EQ(device().createInputLayout(arrElements, 7, blob, pLayout), gpu::Result::Ok);
  gpu::RasterizerDesc rasterDesc;
  rasterDesc.eCullMode = gpu::CullMode::None;
  gpu::RasterizerStatePtr pRaster;
  ASSERT_EQ(device().createRasterizerState(rasterDesc, pRaster), gpu::Result::Ok);
  context().setRasterizerState(pRaster.get());
  gpu::Buffer* pBuffer = pVertices.get();
  const uint32_t uStride = sizeof(Record), uOffset = 0;
  context().setInputLayout(pLayout.get());
  context().setVertexBuffers(0, 1, &pBuffer, &uStride, &uOffset);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  const auto vecPixels = readPixels(m_pTarget);
  EXPECT_EQ(pixel(vecPixels, 2, 2), kGreen);
  EXPECT_EQ(pixel(vecPixels, kSize - 2, kSize - 2), kGreen);
}

// A clear opens every channel of its targets; the draw after it, with the blend state it had
// before, writes only what that state says.
TEST_F(GpuDrawTest, ADrawAfterAClearKeepsItsBlendState) {
  struct Case {
    const char* pName;
    bool bBlend;
    uint8_t uMask;
    float arrDraw[3];
    Rgba expected; // over the clear's blue
  };
  const Case arrCases[] = {
      {"red channel only", false, gpu::ColorWrite::Red, {1, 1, 0}, {255, 0, 255, 255}},
      {"additive", true, gpu::ColorWrite::All, {1, 0, 0}, {255, 0, 255, 255}},
      {"plain", false, gpu::ColorWrite::All, {0, 1, 0}, {0, 255, 0, 255}},
  };
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  const float arrBlue[4] = {0, 0, 1, 1};
  for (const Case& c : arrCases) {
    gpu::BlendDesc desc;
    desc.arrTargets[0].bBlendEnable = c.bBlend;
    desc.arrTargets[0].eSrcBlend = desc.arrTargets[0].eDestBlend = gpu::Blend::One;
    desc.arrTargets[0].uWriteMask = c.uMask;
    gpu::BlendStatePtr pBlend;
    ASSERT_EQ(device().createBlendState(desc, pBlend), gpu::Result::Ok);
    context().setBlendState(pBlend.get(), nullptr, 0xFFFFFFFFu);
    auto pColor = bindColor(c.arrDraw[0], c.arrDraw[1], c.arrDraw[2]);
    context().draw(3, 0);
    context().clearRenderTargetView(m_pTargetView.get(), arrBlue);
    context().draw(3, 0);
    EXPECT_EQ(pixel(readPixels(m_pTarget), 7, 7), c.expected) << c.pName;
    context().setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  }
}

// The second of two draws blends as its own state says, whichever part of it differs from the
// state of the draw before (over the clear's blue, the first draw adds red).
TEST_F(GpuDrawTest, EachPartOfABlendStateChangedBetweenTwoDrawsTakesEffect) {
  auto additive = [] {
    gpu::BlendDesc desc;
    desc.arrTargets[0].bBlendEnable = true;
    desc.arrTargets[0].eSrcBlend = desc.arrTargets[0].eDestBlend = gpu::Blend::One;
    desc.arrTargets[0].eSrcBlendAlpha = desc.arrTargets[0].eDestBlendAlpha = gpu::Blend::One;
    return desc;
  };
  struct Case {
    const char* pName;
    void (*change)(gpu::RenderTargetBlendDesc&);
    float arrDraw[4];
    Rgba expected; // over the first draw's magenta
  };
  const Case arrCases[] = {
      {"colour functions",
       [](gpu::RenderTargetBlendDesc& rt) { rt.eSrcBlend = gpu::Blend::Zero; },
       {0, 1, 0, 1},
       {255, 0, 255, 255}},
      {"colour equation",
       [](gpu::RenderTargetBlendDesc& rt) { rt.eBlendOp = gpu::BlendOp::Subtract; },
       {1, 1, 1, 1},
       {0, 255, 0, 255}},
      {"alpha functions",
       [](gpu::RenderTargetBlendDesc& rt) { rt.eSrcBlendAlpha = rt.eDestBlendAlpha = gpu::Blend::Zero; },
       {0, 0, 0, 1},
       {255, 0, 255, 0}},
      {"alpha equation",
       [](gpu::RenderTargetBlendDesc& rt) { rt.eBlendOpAlpha = gpu::BlendOp::RevSubtract; },
       {0, 0, 0, 1},
       {255, 0, 255, 0}},
      {"blending off",
       [](gpu::RenderTargetBlendDesc& rt) { rt.bBlendEnable = false; },
       {0, 1, 0, 1},
       {0, 255, 0, 255}},
      {"write mask",
       [](gpu::RenderTargetBlendDesc& rt) { rt.uWriteMask = gpu::ColorWrite::Green; },
       {0, 1, 0, 1},
       {255, 255, 255, 255}},
  };
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  const float arrBlue[4] = {0, 0, 1, 1};
  gpu::BlendStatePtr pFirst;
  ASSERT_EQ(device().createBlendState(additive(), pFirst), gpu::Result::Ok);
  for (const Case& c : arrCases) {
    gpu::BlendDesc desc = additive();
    c.change(desc.arrTargets[0]);
    gpu::BlendStatePtr pSecond;
    ASSERT_EQ(device().createBlendState(desc, pSecond), gpu::Result::Ok);
    context().clearRenderTargetView(m_pTargetView.get(), arrBlue);
    context().setBlendState(pFirst.get(), nullptr, 0xFFFFFFFFu);
    auto pRed = bindColor(1, 0, 0, 1);
    context().draw(3, 0);
    context().setBlendState(pSecond.get(), nullptr, 0xFFFFFFFFu);
    auto pColor = bindColor(c.arrDraw[0], c.arrDraw[1], c.arrDraw[2], c.arrDraw[3]);
    context().draw(3, 0);
    EXPECT_EQ(pixel(readPixels(m_pTarget), 7, 7), c.expected) << c.pName;
  }
  context().setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
}

// Each component of the blend factor changed alone between two draws of one blend state reaches
// the second draw: white drawn with the factor as its source weight, each step into its own column
// with no object dying between the steps (a death has every state applied again).
TEST_F(GpuDrawTest, EachComponentOfABlendFactorChangedBetweenDrawsReachesTheNextDraw) {
  gpu::BlendDesc desc;
  gpu::RenderTargetBlendDesc& rt = desc.arrTargets[0];
  rt.bBlendEnable = true;
  rt.eSrcBlend = rt.eSrcBlendAlpha = gpu::Blend::BlendFactor;
  rt.eDestBlend = rt.eDestBlendAlpha = gpu::Blend::Zero;
  gpu::BlendStatePtr pBlend;
  ASSERT_EQ(device().createBlendState(desc, pBlend), gpu::Result::Ok);
  const struct {
    float arrFactor[4];
    Rgba expected;
  } arrSteps[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},         {{1, 0, 0, 0}, {255, 0, 0, 0}},
      {{1, 1, 0, 0}, {255, 255, 0, 0}},     {{1, 1, 1, 0}, {255, 255, 255, 0}},
      {{1, 1, 1, 1}, {255, 255, 255, 255}}, {{1, 1, 1, 1}, {255, 255, 255, 255}},
      {{1, 1, 1, 0}, {255, 255, 255, 0}},   {{1, 1, 0, 0}, {255, 255, 0, 0}},
      {{1, 0, 0, 0}, {255, 0, 0, 0}},       {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  static_assert(std::size(arrSteps) <= kSize);
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  auto pWhite = bindColor(1, 1, 1, 1);
  for (size_t i = 0; i < std::size(arrSteps); ++i) {
    context().setBlendState(pBlend.get(), arrSteps[i].arrFactor, 0xFFFFFFFFu);
    const gpu::Viewport column{float(i), 0, 1, float(kSize), 0, 1};
    context().setViewports(1, &column);
    context().draw(3, 0);
  }
  const std::vector<Rgba> vecPixels = readPixels(m_pTarget);
  for (size_t i = 0; i < std::size(arrSteps); ++i)
    EXPECT_EQ(pixel(vecPixels, uint32_t(i), 5), arrSteps[i].expected) << "step " << i;
  context().setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
}

// A change of blend state reaches every draw buffer it changes, the ones past the first too,
// whichever part of a buffer changes and whether it changes back. Each step draws into its own
// column of what the clear left, with no object dying between the steps (a death has every
// state applied again, which would hide a change that is not sent).
TEST_F(GpuDrawTest, ABlendChangeOfASecondTargetReachesTheNextDraw) {
  const TwoTargets targets = bindTwoTargetsOverBlue();
  // The first target never blends; the second as each state says.
  auto second = [&](bool bBlend, gpu::BlendOp eOp, uint8_t uMask) {
    gpu::BlendDesc desc;
    desc.bIndependentBlend = true;
    gpu::RenderTargetBlendDesc& rt = desc.arrTargets[1];
    rt.bBlendEnable = bBlend;
    rt.eSrcBlend = rt.eDestBlend = rt.eSrcBlendAlpha = rt.eDestBlendAlpha = gpu::Blend::One;
    rt.eBlendOp = eOp;
    rt.uWriteMask = uMask;
    gpu::BlendStatePtr p;
    EXPECT_EQ(device().createBlendState(desc, p), gpu::Result::Ok);
    return p;
  };
  const gpu::BlendStatePtr pPlain = second(false, gpu::BlendOp::Add, gpu::ColorWrite::All),
                           pAdds = second(true, gpu::BlendOp::Add, gpu::ColorWrite::All),
                           pTakes = second(true, gpu::BlendOp::RevSubtract, gpu::ColorWrite::All),
                           pGreenOnly = second(false, gpu::BlendOp::Add, gpu::ColorWrite::Green);
  struct Step {
    const char* pName;
    gpu::BlendState* pBlend;
    Rgba draw;
    Rgba expected; // of the second target over the clear's blue; the first takes the draw's colour
  };
  const Step arrSteps[] = {
      {"blending on", pAdds.get(), kRed, {255, 0, 255, 255}},
      {"blending off", pPlain.get(), kGreen, kGreen},
      {"blending on again", pAdds.get(), kRed, {255, 0, 255, 255}},
      {"the equation", pTakes.get(), {0, 0, 255, 255}, kBlack},
      {"the equation back", pAdds.get(), kGreen, {0, 255, 255, 255}},
      {"the write mask", pGreenOnly.get(), {255, 255, 0, 255}, {0, 255, 255, 255}},
      {"the write mask back", pPlain.get(), kRed, kRed},
  };
  constexpr uint32_t kColumn = 2;
  std::vector<BlendColumn> vecColumns;
  for (const Step& step : arrSteps)
    vecColumns.push_back({step.pBlend, step.draw});
  drawBlendColumns(vecColumns, kColumn);
  const auto vecFirst = readPixels(m_pTarget), vecSecond = readPixels(targets.pSecond);
  for (size_t i = 0; i < std::size(arrSteps); ++i) {
    const uint32_t x = uint32_t(i * kColumn);
    EXPECT_EQ(pixel(vecFirst, x, 7), arrSteps[i].draw) << arrSteps[i].pName;
    EXPECT_EQ(pixel(vecSecond, x + 1, 7), arrSteps[i].expected) << arrSteps[i].pName;
  }
  context().setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
}

// States whose draw buffers all blend alike, changed among themselves and to and from states whose
// buffers differ: each draw blends both targets as its state says, whatever the buffers held
// before (alike or not, in their switch, their functions or their write mask). Each step draws
// into its own column of one clear, with no object dying between the steps.
TEST_F(GpuDrawTest, BlendStatesOfAlikeAndOfDifferingDrawBuffersFollowEachOther) {
  const TwoTargets targets = bindTwoTargetsOverBlue();
  struct Target {
    bool bBlend;
    gpu::BlendOp eOp;
    uint8_t uMask;
  };
  const Target kOff{false, gpu::BlendOp::Add, gpu::ColorWrite::All},
      kAdds{true, gpu::BlendOp::Add, gpu::ColorWrite::All},
      kTakes{true, gpu::BlendOp::RevSubtract, gpu::ColorWrite::All},
      kGreenOnly{false, gpu::BlendOp::Add, gpu::ColorWrite::Green};
  // One target's blend for all, or each its own.
  auto state = [&](const Target& first, const Target* pSecondTarget) {
    gpu::BlendDesc desc;
    desc.bIndependentBlend = pSecondTarget != nullptr;
    for (uint32_t i = 0; i < 2; ++i) {
      const Target& t = i == 0 || !pSecondTarget ? first : *pSecondTarget;
      gpu::RenderTargetBlendDesc& rt = desc.arrTargets[i];
      rt.bBlendEnable = t.bBlend;
      rt.eSrcBlend = rt.eDestBlend = rt.eSrcBlendAlpha = rt.eDestBlendAlpha = gpu::Blend::One;
      rt.eBlendOp = t.eOp;
      rt.uWriteMask = t.uMask;
    }
    gpu::BlendStatePtr p;
    EXPECT_EQ(device().createBlendState(desc, p), gpu::Result::Ok);
    return p;
  };
  const gpu::BlendStatePtr pPlain = state(kOff, nullptr), pAddAll = state(kAdds, nullptr),
                           pGreenOnlyAll = state(kGreenOnly, nullptr), pAddsSecond = state(kOff, &kAdds),
                           pTakesSecond = state(kAdds, &kTakes);
  const Rgba kMagenta{255, 0, 255, 255}, kCyan{0, 255, 255, 255}, kBlue{0, 0, 255, 255};
  struct Step {
    const char* pName;
    gpu::BlendState* pBlend;
    Rgba draw;
    Rgba arrExpected[2];   // of each target over the clear's blue
    bool bOutside = false; // outside GL code switches the second's blending on first, and says so
  };
  const Step arrSteps[] = {
      {"all add", pAddAll.get(), kRed, {kMagenta, kMagenta}},
      {"all plain", pPlain.get(), kGreen, {kGreen, kGreen}},
      {"all add again", pAddAll.get(), kRed, {kMagenta, kMagenta}},
      {"the second adds", pAddsSecond.get(), kRed, {kRed, kMagenta}},
      {"all plain after the second added", pPlain.get(), kGreen, {kGreen, kGreen}},
      {"all add after all plain", pAddAll.get(), kGreen, {kCyan, kCyan}},
      {"all write green only", pGreenOnlyAll.get(), {255, 255, 0, 255}, {kCyan, kCyan}},
      {"all add and write all", pAddAll.get(), kRed, {kMagenta, kMagenta}},
      {"the second takes", pTakesSecond.get(), kGreen, {kCyan, kBlue}},
      {"all plain after the second took", pPlain.get(), kRed, {kRed, kRed}},
      {"all add after that", pAddAll.get(), kGreen, {kCyan, kCyan}},
      {"all plain once more", pPlain.get(), kRed, {kRed, kRed}},
      {"all plain after outside code", pPlain.get(), kRed, {kRed, kRed}, true},
  };
  std::vector<BlendColumn> vecColumns;
  for (const Step& step : arrSteps)
    vecColumns.push_back({step.pBlend, step.draw});
  drawBlendColumns(vecColumns, 1, [&](size_t i) {
    if (!arrSteps[i].bOutside) return;
    glEnablei(GL_BLEND, 1);
    context().invalidateAppliedState();
  });
  const std::vector<Rgba> arrPixels[2] = {readPixels(m_pTarget), readPixels(targets.pSecond)};
  for (size_t i = 0; i < std::size(arrSteps); ++i)
    for (uint32_t t = 0; t < 2; ++t)
      EXPECT_EQ(pixel(arrPixels[t], uint32_t(i), 7), arrSteps[i].arrExpected[t])
          << arrSteps[i].pName << ", target " << t;
  context().setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
}

// Views cleared together are each cleared whole, whatever their sizes, and the draw after the
// clear goes to the targets bound for it.
TEST_F(GpuDrawTest, ViewsClearedTogetherAreClearedWholeAndTheDrawKeepsItsTargets) {
  struct View {
    uint32_t uSize;
    gpu::Texture2DPtr pTexture;
    gpu::RenderTargetViewPtr pView;
  };
  View arrViews[] = {{kSize, {}, {}}, {kSize / 2, {}, {}}, {kSize, {}, {}}, {kSize / 4, {}, {}}};
  gpu::RenderTargetView* arrRaw[4];
  for (size_t i = 0; i < 4; ++i) {
    arrViews[i].pTexture = makeTarget(arrViews[i].uSize, arrViews[i].uSize);
    ASSERT_EQ(device().createRenderTargetView(arrViews[i].pTexture, nullptr, arrViews[i].pView),
              gpu::Result::Ok);
    arrRaw[i] = arrViews[i].pView.get();
  }
  const float arrRed[4] = {1, 0, 0, 1};
  context().clearRenderTargetViews(arrRaw, 4, arrRed);
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor = bindColor(0, 1, 0);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t n = arrViews[i].uSize;
    const auto vecPixels = readPixels(arrViews[i].pTexture);
    EXPECT_EQ(pixel(vecPixels, 0, 0, n), kRed) << i;
    EXPECT_EQ(pixel(vecPixels, n - 1, n - 1, n), kRed) << i;
  }
  EXPECT_EQ(pixel(readPixels(m_pTarget), kSize - 1, kSize - 1), kGreen);
}

// A texture set while the program reads no texture reaches the next program that reads its slot,
// though nothing but the program changed between the two draws.
TEST_F(GpuDrawTest, ATextureSetForOneProgramReachesTheNextThatReadsIt) {
  const float arrRed[4] = {1, 0, 0, 1};
  auto pTexture = makeTarget(kSize, kSize);
  gpu::RenderTargetViewPtr pTextureTarget;
  ASSERT_EQ(device().createRenderTargetView(pTexture, nullptr, pTextureTarget), gpu::Result::Ok);
  context().clearRenderTargetView(pTextureTarget.get(), arrRed);
  gpu::ShaderResourceViewPtr pView;
  ASSERT_EQ(device().createShaderResourceView(pTexture, nullptr, pView), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  auto pColorPs = pixelShader(kColorPixelShader);
  auto pReadPs = pixelShader(R"(#version 450
layout(binding = 1) uniform sampler2D source;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(texelFetch(source, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); })");
  auto pColor = bindColor(0, 0, 1);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pColorPs.get());
  gpu::ShaderResourceView* pSrv = pView.get();
  context().setPixelShaderResources(1, 1, &pSrv);
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), (Rgba{0, 0, 255, 255}));
  context().setPixelShader(pReadPs.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), kRed);
}

// A draw applies only the slots changed since the one before it. Each step changes one thing and
// draws into its own column, with no object dying between the steps (a death makes every slot
// again, which would hide a change that is not marked): each column must show what its step's
// binds say. Red is half the vertex stage's constant and half the texture at unit 2, green the
// pixel stage's slot 0 and blue its slot 3.
TEST_F(GpuDrawTest, EachBindChangedBetweenDrawsReachesTheNextDraw) {
  auto pVs = vertexShader(compile(gpu::ShaderStage::Vertex, R"(#version 450
layout(binding = 1, std140) uniform VertexColor { vec4 vertexColor; };
layout(location = 0) out vec4 color;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.5, 1.0);
  color = vertexColor;
})"));
  const std::string sPixel = R"(#version 450
layout(binding = 0, std140) uniform Green { vec4 green; };
layout(binding = 3, std140) uniform Blue { vec4 blue; };
layout(binding = 2) uniform sampler2D source;
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 outColor;
void main() {
  float fTexture = READ ? texelFetch(source, ivec2(0, 0), 0).r : 0.0;
  outColor = vec4(0.5 * color.r + 0.5 * fTexture, green.g, blue.b, 1.0);
})";
  auto pixelReading = [&](const char* szRead) {
    gpu::PixelShaderPtr p;
    EXPECT_EQ(device().createPixelShader(compile(gpu::ShaderStage::Pixel, sPixel, {{"READ", szRead}}), p),
              gpu::Result::Ok);
    return p;
  };
  auto pReadPs = pixelReading("true");
  auto pColorPs = pixelReading("false");
  auto constants = [&](float r, float g, float b) {
    const ColorConstants c{{r, g, b, 1}};
    return buffer(gpu::BindFlag::ConstantBuffer, &c, sizeof(c));
  };
  const gpu::BufferPtr pRed = constants(1, 0, 0), pGreen = constants(0, 1, 0), pBlue = constants(0, 0, 1),
                       pZero = constants(0, 0, 0), pAlsoZero = constants(0, 0, 0);
  auto texture = [&](const float(&arrColor)[4], gpu::RenderTargetViewPtr& pTarget,
                     gpu::ShaderResourceViewPtr& pView) {
    auto pTexture = makeTarget(kSize, kSize);
    EXPECT_EQ(device().createRenderTargetView(pTexture, nullptr, pTarget), gpu::Result::Ok);
    EXPECT_EQ(device().createShaderResourceView(pTexture, nullptr, pView), gpu::Result::Ok);
    context().clearRenderTargetView(pTarget.get(), arrColor);
  };
  const float arrRed[4] = {1, 0, 0, 1}, arrBlack[4] = {0, 0, 0, 1};
  gpu::RenderTargetViewPtr pRedTarget, pBlackTarget;
  gpu::ShaderResourceViewPtr pRedTexture, pBlackTexture;
  texture(arrRed, pRedTarget, pRedTexture);
  texture(arrBlack, pBlackTarget, pBlackTexture);

  auto setVertex = [&](const gpu::BufferPtr& p) {
    gpu::Buffer* pRaw = p.get();
    context().setVertexConstantBuffers(1, 1, &pRaw);
  };
  auto setPixel = [&](uint32_t uSlot, const gpu::BufferPtr& p) {
    gpu::Buffer* pRaw = p.get();
    context().setPixelConstantBuffers(uSlot, 1, &pRaw);
  };
  auto setTexture = [&](const gpu::ShaderResourceViewPtr& p) {
    gpu::ShaderResourceView* pRaw = p.get();
    context().setPixelShaderResources(2, 1, &pRaw);
  };
  auto setTargets = [&](bool bRedTextureToo) {
    gpu::RenderTargetView* arrTargets[2] = {m_pTargetView.get(), pRedTarget.get()};
    context().setRenderTargets(bRedTextureToo ? 2 : 1, arrTargets, nullptr);
  };
  struct Step {
    const char* pName;
    std::function<void()> fnChange;
    Rgba expected;
  };
  const uint8_t kHalf = 128;
  const Step arrSteps[] = {
      {"every bind set", [] {}, {255, 255, 255, 255}},
      {"the pixel stage's slot 3", [&] { setPixel(3, pZero); }, {255, 255, 0, 255}},
      {"the vertex stage's slot 1", [&] { setVertex(pZero); }, {kHalf, 255, 0, 255}},
      {"the pixel stage's slot 0", [&] { setPixel(0, pAlsoZero); }, {kHalf, 0, 0, 255}},
      {"a buffer replaced where it is bound",
       [&] { context().replaceConstantBuffer(pAlsoZero.get(), pGreen.get()); },
       {kHalf, 255, 0, 255}},
      {"both stages at once", [&] { setVertex(pRed), setPixel(3, pBlue); }, {255, 255, 255, 255}},
      {"the texture", [&] { setTexture(pBlackTexture); }, {kHalf, 255, 255, 255}},
      {"the texture back", [&] { setTexture(pRedTexture); }, {255, 255, 255, 255}},
      {"the texture unbound by a null list",
       [&] { context().setPixelShaderResources(2, 1, nullptr); },
       {kHalf, 255, 255, 255}},
      {"the texture bound again", [&] { setTexture(pRedTexture); }, {255, 255, 255, 255}},
      {"the texture made a target too", [&] { setTargets(true); }, {kHalf, 255, 255, 255}},
      {"the texture no target again",
       [&] {
         setTargets(false);
         context().clearRenderTargetView(pRedTarget.get(), arrRed);
       },
       {255, 255, 255, 255}},
      {"a texture set for a program that does not read it",
       [&] {
         context().setPixelShader(pColorPs.get());
         setTexture(pBlackTexture);
       },
       {kHalf, 255, 255, 255}},
      {"the program that reads it", [&] { context().setPixelShader(pReadPs.get()); }, {kHalf, 255, 255, 255}},
  };
  static_assert(std::size(arrSteps) <= kSize);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pReadPs.get());
  setVertex(pRed);
  setPixel(0, pGreen);
  setPixel(3, pBlue);
  setTexture(pRedTexture);
  for (size_t i = 0; i < std::size(arrSteps); ++i) {
    arrSteps[i].fnChange();
    const gpu::Viewport column{float(i), 0, 1, float(kSize), 0, 1};
    context().setViewports(1, &column);
    context().draw(3, 0);
  }
  const std::vector<Rgba> vecPixels = readPixels(m_pTarget);
  for (size_t i = 0; i < std::size(arrSteps); ++i) {
    const Rgba drawn = pixel(vecPixels, uint32_t(i), 5);
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(drawn[c], arrSteps[i].expected[c], 1) << arrSteps[i].pName << ", channel " << c;
  }
}

// A buffer replaced takes the place of the old one in every slot of both stages that held it, up
// to the last slot, and leaves the slots of other buffers as they are. Red is the vertex stage's
// slot 1, green and blue the pixel stage's slots 0 and 13, alpha its slot 6 (another buffer).
TEST_F(GpuDrawTest, AReplacedConstantBufferTakesEverySlotThatHeldIt) {
  auto pVs = vertexShader(compile(gpu::ShaderStage::Vertex, R"(#version 450
layout(binding = 1, std140) uniform VertexColor { vec4 vertexColor; };
layout(location = 0) out float red;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.5, 1.0);
  red = vertexColor.r;
})"));
  auto pPs = pixelShader(R"(#version 450
layout(binding = 0, std140) uniform First { vec4 first; };
layout(binding = 13, std140) uniform Last { vec4 last; };
layout(binding = 6, std140) uniform Other { vec4 other; };
layout(location = 0) in float red;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(red, first.g, last.b, other.a); })");
  auto constants = [&](float f) {
    const ColorConstants c{{f, f, f, f}};
    return buffer(gpu::BindFlag::ConstantBuffer, &c, sizeof(c));
  };
  const gpu::BufferPtr pOld = constants(1), pNew = constants(0), pOther = constants(1);
  gpu::Buffer* pRawOld = pOld.get();
  gpu::Buffer* pRawOther = pOther.get();
  context().setVertexConstantBuffers(1, 1, &pRawOld);
  context().setPixelConstantBuffers(0, 1, &pRawOld);
  context().setPixelConstantBuffers(13, 1, &pRawOld);
  context().setPixelConstantBuffers(6, 1, &pRawOther);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), (Rgba{255, 255, 255, 255}));
  context().replaceConstantBuffer(pOld.get(), pNew.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), (Rgba{0, 0, 0, 255}));
}

// The context remembers the program pipelines of the pairs of programs it drew with, in fewer
// places than the pairs below: pairs that share a stage, drawn in turn and again, each draw with
// their own (and a program made after one was deleted draws with its own).
TEST_F(GpuDrawTest, PairsOfProgramsDrawnInTurnEachDrawTheirOwn) {
  constexpr int kPixelPrograms = 70;
  gpu::VertexShaderPtr arrVertex[2] = {fullscreenShader(), fullscreenShader()};
  auto colour = [&](int iRed) {
    return pixelShader("#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(" +
                       std::to_string(iRed) + ".0 / 255.0, 0, 1, 1); }");
  };
  std::vector<gpu::PixelShaderPtr> vecPixel;
  for (int i = 0; i < kPixelPrograms; ++i)
    vecPixel.push_back(colour(i * 3));
  for (int iRound = 0; iRound < 2; ++iRound)
    for (int v = 0; v < 2; ++v)
      for (int i = 0; i < kPixelPrograms; ++i) {
        context().setVertexShader(arrVertex[v].get());
        context().setPixelShader(vecPixel[size_t(i)].get());
        context().draw(3, 0);
        ASSERT_EQ(pixel(readPixels(m_pTarget), 3, 3), (Rgba{uint8_t(i * 3), 0, 255, 255}))
            << "round " << iRound << ", vertex program " << v << ", pixel program " << i;
      }
  context().setPixelShader(nullptr);
  vecPixel[0].reset();
  auto pMade = colour(250);
  context().setVertexShader(arrVertex[0].get());
  context().setPixelShader(pMade.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), (Rgba{250, 0, 255, 255}))
      << "a program made after one was deleted";
}

} // namespace

} // namespace gpu_draw_test
