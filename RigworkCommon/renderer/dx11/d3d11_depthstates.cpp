// The fixed depth-stencil table (31 entries) and the rasteriser table (16 entries).
#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"

namespace rend {

namespace {

using gpu::Comparison;
using gpu::StencilOp;

// The position of a row is the mode number that setDepthStencilState takes, so moving a row
// changes what callers get. Fields of a switched-off test have no effect: row 3 names Replace, yet
// writes no stencil because bStencil is false.
struct DepthRow {
  bool bDepth;
  bool bWrite;
  Comparison eDepthFunc;
  bool bStencil;
  uint8_t uRead;
  // Limits which stencil bits an operation may change. Where all three operations are Keep it
  // changes nothing, as in row 20 with its 0xF0.
  uint8_t uWrite;
  StencilOp eFail, eDepthFail, ePass;
  Comparison eStencilFunc;
};

constexpr Comparison A = Comparison::Always, G = Comparison::Greater, GE = Comparison::GreaterEqual,
                     E = Comparison::Equal, L = Comparison::Less, LE = Comparison::LessEqual;
constexpr StencilOp K = StencilOp::Keep, R = StencilOp::Replace;

// The read mask is applied to both sides, with the reference on the left of the comparison. In row
// 7, reference 0x35 against stored 0x21 compares 0x30 >= 0x20 and passes. If the depth test passes
// too, Replace changes only the low four bits and leaves 0x25.
const DepthRow s_arrDepthRows[kDepthStencilStateCount] = {
    {false, false, A, false, 0xFF, 0xFF, K, K, K, A}, // 0
    {true, true, A, false, 0xFF, 0xFF, K, K, K, A},   // 1
    {true, true, A, true, 0xF0, 0x00, K, K, K, E},    // 2
    {true, true, G, false, 0xFF, 0xFF, K, K, R, GE},  // 3
    {true, true, G, true, 0xFF, 0xFF, K, K, R, GE},   // 4
    {true, false, G, true, 0xFF, 0xFF, K, K, R, GE},  // 5
    {true, true, G, true, 0xFF, 0xFF, K, K, R, A},    // 6
    {true, true, G, true, 0xF0, 0x0F, K, K, R, GE},   // 7
    {true, false, GE, true, 0xF0, 0x0F, K, K, R, GE}, // 8
    {true, true, GE, true, 0xF0, 0x0F, K, K, R, GE},  // 9
    {true, false, GE, true, 0xF0, 0x0F, K, K, K, GE}, // 10
    {true, true, G, true, 0xFF, 0x00, K, K, K, GE},   // 11
    {true, false, G, true, 0xF0, 0x00, K, K, K, GE},  // 12
    {true, false, GE, true, 0xF0, 0x00, K, K, K, GE}, // 13
    {true, false, GE, true, 0xFF, 0x00, K, K, K, GE}, // 14
    {true, true, GE, true, 0xFF, 0x00, K, K, K, GE},  // 15
    {true, false, GE, true, 0xFF, 0x00, K, K, K, E},  // 16
    {true, false, GE, true, 0xF0, 0x00, K, K, K, E},  // 17
    {true, true, G, true, 0xFF, 0x00, K, K, K, E},    // 18
    {true, false, E, true, 0xFF, 0x00, K, K, K, E},   // 19
    {true, false, E, true, 0xF0, 0xF0, K, K, K, E},   // 20
    {true, false, E, true, 0xFF, 0x00, K, K, K, GE},  // 21
    {true, false, LE, true, 0xF0, 0x00, K, K, K, E},  // 22
    {true, false, L, true, 0xF0, 0x00, K, K, K, E},   // 23
    {true, false, L, true, 0xFF, 0x00, K, K, K, E},   // 24
    {true, false, LE, true, 0xFF, 0x00, K, K, K, E},  // 25
    {false, false, E, true, 0x08, 0x08, K, K, K, E},  // 26
    {true, false, GE, true, 0xFF, 0x00, K, K, K, GE}, // 27
    {true, false, LE, false, 0xFF, 0xFF, K, K, K, L}, // 28
    {true, false, G, true, 0x07, 0x00, K, K, K, E},   // 29
    {true, false, LE, true, 0x07, 0x00, K, K, K, E},  // 30
};

struct RasterRow {
  gpu::FillMode eFill;
  gpu::CullMode eCull;
  int32_t iBias;
  // A positive clamp caps the bias from above and a negative one from below, so rows 13 to 15 pair
  // their negative slope with a negative clamp. Zero means no limit.
  float fClamp;
  float fSlope;
};

constexpr gpu::FillMode S = gpu::FillMode::Solid, W = gpu::FillMode::Wireframe;
constexpr gpu::CullMode N = gpu::CullMode::None, B = gpu::CullMode::Back, F = gpu::CullMode::Front;

// Row 3, solid without culling, doubles as the fallback of setRasterizerState and has to keep its
// place. Rows 4 and 9, 5 and 10, 6 and 8, 11 and 12, 14 and 15 share their bias values and differ
// only in culling.
const RasterRow s_arrRasterRows[kRasterizerStateCount] = {
    {W, N, 0, 0, 0},         {S, B, 0, 0, 0},
    {S, F, 0, 0, 0},         {S, N, 0, 0, 0},
    {S, B, 50, 2.0f, 0.5f},  {S, B, 100, 6.0f, 3.5f},
    {S, B, 120, 6.0f, 3.5f}, {S, B, 1, 1.0f, 1.0f},
    {S, N, 120, 6.0f, 3.5f}, {S, N, 50, 2.0f, 0.5f},
    {S, N, 100, 6.0f, 3.5f}, {S, B, 8, 8.0f, 0.5f},
    {S, N, 8, 8.0f, 0.5f},   {S, B, -100, -6.0f, -3.5f},
    {S, B, 0, -1.0f, -2.0f}, {S, N, 0, -1.0f, -2.0f},
};

} // namespace

// The result is true in every case; a row that could not be created shows up through the
// assertions and as an empty slot.
bool D3D11Device::createDepthStencilStates() {
  for (uint32_t uState = 0; uState < kDepthStencilStateCount; ++uState) {
    const DepthRow& row = s_arrDepthRows[uState];
    gpu::DepthStencilDesc desc;
    desc.bDepthEnable = row.bDepth;
    desc.bDepthWrite = row.bWrite;
    desc.eDepthFunc = row.eDepthFunc;
    desc.bStencilEnable = row.bStencil;
    desc.uStencilReadMask = row.uRead;
    desc.uStencilWriteMask = row.uWrite;
    desc.frontFace = {row.eFail, row.eDepthFail, row.ePass, row.eStencilFunc};
    // Both faces share one set of operations, so the winding of a triangle has no influence on its
    // stencil result.
    desc.backFace = desc.frontFace;
    if (m_arrDepthStencilStates[uState] != nullptr) RW_ASSERT_TEXT("s_arrStates[u8(eState)] == nullptr");
    std::shared_ptr<gpu::DepthStencilState> pState;
    const gpu::Result eResult =
        m_pDevice ? m_pDevice->createDepthStencilState(desc, pState) : gpu::Result::Fail;
    if (eResult != gpu::Result::Ok) RW_ASSERT_TEXT("hr == ((HRESULT)0L)");
    if (pState) m_arrDepthStencilStates[uState] = std::move(pState);
  }
  for (uint32_t i = 0; i < kDepthStencilStateCount; ++i)
    if (m_arrDepthStencilStates[i] == nullptr) RW_ASSERT_TEXT("s_arrStates[i] != nullptr");
  return true;
}

bool D3D11Device::createRasterizerStates() {
  for (uint32_t uMode = 0; uMode < kRasterizerStateCount; ++uMode) {
    const RasterRow& row = s_arrRasterRows[uMode];
    gpu::RasterizerDesc desc;
    desc.eFillMode = row.eFill;
    desc.eCullMode = row.eCull;
    // Decides what Back and Front mean in the table: clockwise triangles are the back faces that B
    // removes.
    desc.bFrontCounterClockwise = true;
    desc.iDepthBias = row.iBias;
    desc.fDepthBiasClamp = row.fClamp;
    desc.fSlopeScaledDepthBias = row.fSlope;
    desc.bDepthClip = true;
    // With the scissor test on in every state, drawing is clipped to the rectangle that
    // setScissorRect derives from the viewport.
    desc.bScissor = true;
    desc.bMultisample = false;
    desc.bAntialiasedLine = false;
    std::shared_ptr<gpu::RasterizerState> pState;
    if (m_pDevice && m_pDevice->createRasterizerState(desc, pState) == gpu::Result::Ok)
      m_arrRasterizerStates[uMode] = std::move(pState);
    else
      RW_ASSERT_TEXT("hr == ((HRESULT)0L)");
  }
  return true;
}

// A mode past the table binds null, which in Direct3D 11 selects the default depth-stencil state.
bool D3D11Device::setDepthStencilState(uint8_t eMode, uint32_t uStencilRef) {
  if (gpu::Context* pContext = getContext())
    pContext->setDepthStencilState(
        eMode < kDepthStencilStateCount ? m_arrDepthStencilStates[eMode].get() : nullptr, uStencilRef);
  return true;
}

bool D3D11Device::setRasterizerState(uint32_t eMode) {
  if (eMode >= kRasterizerStateCount) eMode = 3;
  if (gpu::Context* pContext = getContext()) pContext->setRasterizerState(m_arrRasterizerStates[eMode].get());
  return true;
}

} // namespace rend
