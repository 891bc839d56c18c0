#include "platform/gpu/GpuContext.h"

#include "core/Log.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/internal/GlFormats.h"
#include "platform/gpu/internal/GlUpload.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace gpu {
namespace {

// Uniform buffer bindings of the pixel stage start here (see the device's shader creation).
constexpr uint32_t kPixelUniformBase = 16;

struct Attachment {
  uint64_t uSerial = 0;
  uint32_t uMip = 0;
  uint32_t uLayer = 0;
  uint32_t uFormatView = 0;
  bool operator==(const Attachment&) const = default;
};

struct FramebufferKey {
  Attachment arrColor[kRenderTargetSlots];
  Attachment depth;
  bool operator==(const FramebufferKey&) const = default;
};

// Mixes the bound attachments only (an unbound one has serial 0): a frame looks its framebuffers
// up at every change of targets.
struct FramebufferKeyHash {
  size_t operator()(const FramebufferKey& key) const {
    uint64_t uHash = 0xcbf29ce484222325ull;
    auto mix = [&](uint64_t uSlot, const Attachment& a) {
      if (a.uSerial == 0) return;
      const uint64_t uPlace = (uint64_t(a.uMip) << 48) ^ (uint64_t(a.uLayer) << 24) ^ a.uFormatView;
      uHash = (uHash ^ (a.uSerial * 0x9E3779B97F4A7C15ull + uPlace + uSlot)) * 0x100000001b3ull;
    };
    for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
      mix(i, key.arrColor[i]);
    mix(kRenderTargetSlots, key.depth);
    return static_cast<size_t>(uHash);
  }
};

using FramebufferMap = std::unordered_map<FramebufferKey, GLuint, FramebufferKeyHash>;

void attach(GLuint uFramebuffer, GLenum eAttachment, const Texture2D* pTexture, uint32_t uMip,
            uint32_t uLayer) {
  if (!pTexture) {
    glNamedFramebufferTexture(uFramebuffer, eAttachment, 0, 0);
  } else if (pTexture->getTarget() == GL_TEXTURE_2D) {
    glNamedFramebufferTexture(uFramebuffer, eAttachment, pTexture->getNativeName(), static_cast<GLint>(uMip));
  } else {
    glNamedFramebufferTextureLayer(uFramebuffer, eAttachment, pTexture->getNativeName(),
                                   static_cast<GLint>(uMip), static_cast<GLint>(uLayer));
  }
}

void attachColor(GLuint uFramebuffer, GLenum eAttachment, const RenderTargetView& view) {
  if (view.getFormatViewName())
    glNamedFramebufferTexture(uFramebuffer, eAttachment, view.getFormatViewName(), 0);
  else
    attach(uFramebuffer, eAttachment, view.getTexture().get(), view.getDesc().uMipSlice,
           view.getDesc().uFirstArraySlice);
}

GLenum depthAttachmentOf(const Texture2D& texture) {
  const gl::FormatInfo info = gl::textureFormat(texture.getDesc().eFormat, true);
  return info.bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

const BlendDesc kDefaultBlend{};
// The null blend state's targets, resolved as a made state's are.
const GlBlendTarget (&defaultGlBlendTargets())[kRenderTargetSlots] {
  static const auto s_targets = [] {
    struct Targets {
      GlBlendTarget arr[kRenderTargetSlots];
    } targets;
    resolveBlendTargets(kDefaultBlend, targets.arr);
    return targets;
  }();
  return s_targets.arr;
}
const DepthStencilDesc kDefaultDepth{};
const RasterizerDesc kDefaultRaster{};

} // namespace

struct Context::State {
  // What every draw reads comes first, on as few cache lines as can hold it: the dirty bits and the
  // binds that decide whether there is anything to draw, then the slot masks the applies read.
  // The driver's work between draws evicts the context's lines, so each line a draw touches is
  // likely a miss.
  uint32_t uDirty = 0; // set to every kind below, in the constructor
  bool bHasTargets = false;
  bool bHaveViewport = false;
  bool bPolygonOffsetClamp = false; // asked of the context once, not at every rasteriser change
  // The target textures of applyResources are known for the bound targets (they are gathered
  // once for every change of targets, not at every change of textures).
  bool bTargetTexturesKnown = false;
  // One past the last colour slot that holds a view: the slots from here on are all null, so the
  // loops over the targets stop here (a frame binds one to three of the eight).
  uint32_t uTargetCount = 0;
  VertexShader* pVertexShader = nullptr;
  PixelShader* pPixelShader = nullptr;
  Topology eTopology = Topology::Undefined;
  Format eIndexFormat = Format::R16_UInt;
  uint32_t uIndexOffset = 0;
  Buffer* pIndexBuffer = nullptr;
  BlendState* pBlend = nullptr;
  DepthStencilState* pDepthState = nullptr;
  uint32_t uStencilRef = 0;
  // The slots whose bind may differ from what the GL context holds, so that an apply reads only
  // their objects (each a cache miss after the driver's work) rather than every slot's. A slot's
  // bit waits here until its kind is applied; for the textures, until a program that reads the
  // slot is drawn with.
  static constexpr uint32_t kAllConstantSlots = (1u << kConstantBufferSlots) - 1;
  uint32_t uVertexConstantSlots = kAllConstantSlots, uPixelConstantSlots = kAllConstantSlots;
  uint32_t uResourceSlots = ~0u;
  static_assert(kShaderResourceSlots <= 32 && kConstantBufferSlots <= 32);
  RasterizerState* pRaster = nullptr;
  InputLayout* pLayout = nullptr;
  GLuint uAppliedPipeline = 0; // 0: not known (glUseProgram may have replaced it)
  GLuint uAppliedFramebuffer = 0;
  // The framebuffer of the bound targets and the size of their first attachment (the viewport's
  // frame), 0 until the targets are applied after a change: a clear binds its own framebuffer and
  // has the next draw apply the targets again, which then neither probes nor reads the views.
  GLuint uTargetsFramebuffer = 0;
  uint32_t uTargetWidth = 0, uTargetHeight = 0;
  RenderTargetView* arrTargets[kRenderTargetSlots] = {};
  DepthStencilView* pDepth = nullptr;
  // The textures of the bound targets, which the shader stage must not read (valid when
  // bTargetTexturesKnown).
  const Texture2D* arrTargetTextures[kRenderTargetSlots + 1] = {};
  uint32_t uTargetTextures = 0;
  float arrBlendFactor[4] = {1, 1, 1, 1};
  Viewport viewport;
  Rect scissor;
  Buffer* arrVertexBuffers[kVertexBufferSlots] = {};
  uint32_t arrStrides[kVertexBufferSlots] = {};
  uint32_t arrOffsets[kVertexBufferSlots] = {};
  Buffer* arrVertexConstants[kConstantBufferSlots] = {};
  Buffer* arrPixelConstants[kConstantBufferSlots] = {};
  ShaderResourceView* arrResources[kShaderResourceSlots] = {};
  SamplerState* arrSamplers[kSamplerSlots] = {};
  // The GL names of the bound samplers (0 where none), taken when bound: a frame sets its samplers
  // rarely and draws with a new pixel program often, whose apply then reads no sampler object.
  GLuint arrSamplerNames[kSamplerSlots] = {};

  GLuint uPipeline = 0;
  GLuint uEmptyVertexArray = 0;
  FramebufferMap mapFramebuffers; // of the draws and the clears
  // The framebuffers of the target sets last asked for, by the views themselves: a frame changes
  // targets a few dozen times among a dozen sets, and building and hashing the attachments' key
  // for each change cost more than the driver's bind. A view's attachments never change, and a
  // slot naming a view is emptied when the view dies (its address may be handed out again), as
  // all slots are when framebuffers are deleted.
  struct FramebufferSlot {
    const DepthStencilView* pDepth = nullptr;
    GLuint uFramebuffer = 0;          // 0: empty
    uint32_t uColorCount = 0;         // the colours from here on are null
    uint32_t uWidth = 0, uHeight = 0; // of the first attachment
    const RenderTargetView* arrColors[kRenderTargetSlots] = {};
  };
  static constexpr uint32_t kFramebufferSlotBits = 6, kFramebufferProbes = 4;
  std::array<FramebufferSlot, size_t(1) << kFramebufferSlotBits> arrFramebufferSlots{};
  uint32_t uFramebufferEviction = 0;
  // One program pipeline per pair of vertex and pixel programs (vertex name high, pixel name low):
  // the driver checks a pipeline's stages against each other when they change, so a pipeline
  // whose stages stay as they are is bound as it is.
  std::unordered_map<uint64_t, GLuint> mapPipelines;
  // The pipelines of the pairs last looked up, by a few bits of the pair: a frame switches among a
  // few dozen pairs, and finds most of them here without a look-up in the map. A pair may sit in
  // any of the few slots from its home on: with one slot each, two of a frame's pairs that shared
  // it took it from each other at every use and went to the map each time. Emptied whenever a
  // pipeline is deleted (a deleted program's name may be handed out again).
  struct PipelineSlot {
    uint64_t uPair = 0; // never a pair: a vertex program's name is not 0
    GLuint uPipeline = 0;
  };
  static constexpr uint32_t kPipelineSlotBits = 6, kPipelineProbes = 4;
  std::array<PipelineSlot, size_t(1) << kPipelineSlotBits> arrPipelineSlots{};
  uint32_t uPipelineEviction = 0;

  // The kinds of binds changed since the last draw, a bit each, applied in the bits' order: a draw
  // that changes nothing tests one word.
  enum Dirty : uint32_t {
    kFramebufferDirty = 1u << 0,
    kViewportDirty = 1u << 1,
    kRasterDirty = 1u << 2,
    kBlendDirty = 1u << 3,
    kDepthDirty = 1u << 4,
    kProgramDirty = 1u << 5,
    kInputDirty = 1u << 6,
    kConstantsDirty = 1u << 7,
    kResourcesDirty = 1u << 8,
    kSamplersDirty = 1u << 9,
    kAllDirty = (1u << 10) - 1,
  };

  // What the GL context has bound at each uniform buffer binding, texture unit and sampler unit, so
  // that a draw binds only what changed; kUnknown where nothing is known (at start, after outside
  // GL code, or once an object was deleted: GL unbinds a deleted name and may hand it out again).
  static constexpr GLuint kUnknown = ~0u;
  static constexpr uint32_t kSamplerUnits = 32;
  GLuint arrAppliedUniforms[kPixelUniformBase + kConstantBufferSlots];
  GLuint arrAppliedTextures[kShaderResourceSlots];
  GLuint arrAppliedSamplers[kSamplerUnits];
  // The blend state the GL context has per draw buffer, so that a change of blend state (and each
  // clear, which sets the write masks) sends only the targets and values that differ: the full set
  // is 34 calls. A part of a draw buffer whose bit is not in its known mask is sent at the next
  // apply.
  GlBlendTarget arrAppliedBlend[kRenderTargetSlots];
  uint32_t uBlendEnableKnown = 0, uBlendFuncsKnown = 0, uBlendMaskKnown = 0;
  // Every draw buffer's record above holds the same switch and write mask, and the same functions
  // (false where not known to). With a state whose buffers all blend alike, an apply onto such
  // records decides once what each buffer is sent.
  bool bAppliedBlendAlike = false, bAppliedFuncsAlike = false;
  float arrAppliedBlendFactor[4] = {};
  bool bBlendFactorKnown = false;
  int iAppliedAlphaToCoverage = -1;

  State() { markAllDirty(); }
  void forgetApplied() {
    std::fill(std::begin(arrAppliedUniforms), std::end(arrAppliedUniforms), kUnknown);
    std::fill(std::begin(arrAppliedTextures), std::end(arrAppliedTextures), kUnknown);
    uVertexConstantSlots = uPixelConstantSlots = kAllConstantSlots;
    uResourceSlots = ~0u;
    std::fill(std::begin(arrAppliedSamplers), std::end(arrAppliedSamplers), kUnknown);
    uBlendEnableKnown = uBlendFuncsKnown = uBlendMaskKnown = 0;
    bBlendFactorKnown = false;
    iAppliedAlphaToCoverage = -1;
  }
  void markAllDirty() {
    uDirty = kAllDirty;
    uAppliedPipeline = 0;
    forgetApplied();
  }
};

Context::Context(Device& device) : m_device(device), m_pState(std::make_unique<State>()) {
  State& s = *m_pState;
  glCreateProgramPipelines(1, &s.uPipeline);
  glCreateVertexArrays(1, &s.uEmptyVertexArray);
  s.bPolygonOffsetClamp = epoxy_has_gl_extension("GL_ARB_polygon_offset_clamp");
  glUseProgram(0);
  glBindProgramPipeline(s.uPipeline);
}

Context::~Context() {
  State& s = *m_pState;
  for (auto& entry : s.mapFramebuffers)
    glDeleteFramebuffers(1, &entry.second);
  for (auto& entry : s.mapPipelines)
    glDeleteProgramPipelines(1, &entry.second);
  glDeleteVertexArrays(1, &s.uEmptyVertexArray);
  glDeleteProgramPipelines(1, &s.uPipeline);
}

void Context::invalidateAppliedState() { m_pState->markAllDirty(); }

void Context::invalidateFramebuffers(uint64_t uTextureSerial) {
  State& s = *m_pState;
  for (auto it = s.mapFramebuffers.begin(); it != s.mapFramebuffers.end();) {
    bool bUses = it->first.depth.uSerial == uTextureSerial;
    for (const Attachment& a : it->first.arrColor)
      bUses = bUses || a.uSerial == uTextureSerial;
    if (bUses) {
      if (s.uAppliedFramebuffer == it->second) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        s.uAppliedFramebuffer = 0;
        s.uDirty |= State::kFramebufferDirty;
      }
      glDeleteFramebuffers(1, &it->second);
      it = s.mapFramebuffers.erase(it);
      s.arrFramebufferSlots.fill({});
      s.uTargetsFramebuffer = 0;
    } else {
      ++it;
    }
  }
}

void Context::forgetProgram(uint32_t uProgram) {
  if (uProgram == 0) return;
  State& s = *m_pState;
  for (auto it = s.mapPipelines.begin(); it != s.mapPipelines.end();) {
    if (uint32_t(it->first >> 32) == uProgram || uint32_t(it->first) == uProgram) {
      if (s.uAppliedPipeline == it->second) {
        glBindProgramPipeline(s.uPipeline);
        s.uAppliedPipeline = 0;
        s.uDirty |= State::kProgramDirty;
      }
      glDeleteProgramPipelines(1, &it->second);
      it = s.mapPipelines.erase(it);
      s.arrPipelineSlots.fill({});
    } else {
      ++it;
    }
  }
}

void Context::forget(const Object* pObject) {
  State& s = *m_pState;
  s.forgetApplied();
  for (State::FramebufferSlot& slot : s.arrFramebufferSlots) {
    bool bNames = static_cast<const Object*>(slot.pDepth) == pObject;
    for (const RenderTargetView* pView : slot.arrColors)
      bNames = bNames || static_cast<const Object*>(pView) == pObject;
    if (bNames) slot = {};
  }
  auto drop = [&](auto*& pSlot, uint32_t uKind) {
    if (static_cast<const Object*>(pSlot) != pObject) return;
    pSlot = nullptr;
    s.uDirty |= uKind;
  };
  const uint32_t uDirtyBefore = s.uDirty;
  s.uDirty &= ~uint32_t(State::kFramebufferDirty);
  for (auto*& p : s.arrTargets)
    drop(p, State::kFramebufferDirty);
  drop(s.pDepth, State::kFramebufferDirty);
  if (s.uDirty & State::kFramebufferDirty) {
    // A target died: the set is another one now.
    s.uTargetCount = 0;
    for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
      if (s.arrTargets[i]) s.uTargetCount = i + 1;
    s.uTargetsFramebuffer = 0;
    s.bTargetTexturesKnown = false;
  }
  s.uDirty |= uDirtyBefore & State::kFramebufferDirty;
  drop(s.pBlend, State::kBlendDirty);
  drop(s.pDepthState, State::kDepthDirty);
  drop(s.pRaster, State::kRasterDirty);
  drop(s.pLayout, State::kInputDirty);
  for (auto*& p : s.arrVertexBuffers)
    drop(p, State::kInputDirty);
  drop(s.pIndexBuffer, State::kInputDirty);
  drop(s.pVertexShader, State::kProgramDirty);
  drop(s.pPixelShader, State::kProgramDirty);
  if (!s.pPixelShader) s.uDirty |= State::kBlendDirty;
  // Every slot is marked by forgetApplied above; the kinds of the dropped ones are applied.
  for (auto*& p : s.arrVertexConstants)
    drop(p, State::kConstantsDirty);
  for (auto*& p : s.arrPixelConstants)
    drop(p, State::kConstantsDirty);
  for (auto*& p : s.arrResources)
    drop(p, State::kResourcesDirty);
  for (uint32_t uSlot = 0; uSlot < kSamplerSlots; ++uSlot) {
    drop(s.arrSamplers[uSlot], State::kSamplersDirty);
    if (!s.arrSamplers[uSlot]) s.arrSamplerNames[uSlot] = 0;
  }
}

// ---- binds -------------------------------------------------------------------------------------

void Context::setRenderTargets(uint32_t uCount, RenderTargetView* const* ppViews, DepthStencilView* pDepth) {
  State& s = *m_pState;
  uCount = std::min(uCount, kRenderTargetSlots);
  // A setter marks its state for the next draw only when it changes it: the frame sets the same
  // states again and again, and each apply costs the driver a validation.
  bool bChanged = s.pDepth != pDepth;
  if (!ppViews) uCount = 0;
  // The slots past both the new count and the old are null already.
  const uint32_t uEnd = std::max(uCount, s.uTargetCount);
  uint32_t uTargetCount = 0;
  for (uint32_t i = 0; i < uEnd; ++i) {
    RenderTargetView* pView = i < uCount ? ppViews[i] : nullptr;
    bChanged = bChanged || s.arrTargets[i] != pView;
    s.arrTargets[i] = pView;
    if (pView) uTargetCount = i + 1;
  }
  s.uTargetCount = uTargetCount;
  s.pDepth = pDepth;
  if (!bChanged) return;
  s.uTargetsFramebuffer = 0;
  s.bTargetTexturesKnown = false;
  // A texture that becomes or stops being a target changes what its slots read.
  s.uDirty |= State::kFramebufferDirty | State::kViewportDirty | State::kResourcesDirty;
  s.uResourceSlots = ~0u;
}

void Context::getRenderTargets(uint32_t uCount, RenderTargetView** ppViews,
                               DepthStencilView** ppDepth) const {
  const State& s = *m_pState;
  for (uint32_t i = 0; ppViews && i < uCount; ++i)
    ppViews[i] = i < kRenderTargetSlots ? s.arrTargets[i] : nullptr;
  if (ppDepth) *ppDepth = s.pDepth;
}

void Context::setBlendState(BlendState* pState, const float* pBlendFactor, uint32_t /*uSampleMask*/) {
  State& s = *m_pState;
  const float arrOnes[4] = {1, 1, 1, 1};
  const float* pFactor = pBlendFactor ? pBlendFactor : arrOnes;
  if (s.pBlend == pState && std::memcmp(s.arrBlendFactor, pFactor, sizeof(s.arrBlendFactor)) == 0) return;
  s.pBlend = pState;
  std::memcpy(s.arrBlendFactor, pFactor, sizeof(s.arrBlendFactor));
  s.uDirty |= State::kBlendDirty;
}

void Context::setDepthStencilState(DepthStencilState* pState, uint32_t uStencilRef) {
  if (m_pState->pDepthState == pState && m_pState->uStencilRef == uStencilRef) return;
  m_pState->pDepthState = pState;
  m_pState->uStencilRef = uStencilRef;
  m_pState->uDirty |= State::kDepthDirty;
}

void Context::setRasterizerState(RasterizerState* pState) {
  if (m_pState->pRaster == pState) return;
  m_pState->pRaster = pState;
  m_pState->uDirty |= State::kRasterDirty | State::kViewportDirty;
}

void Context::setViewports(uint32_t uCount, const Viewport* pViewports) {
  State& s = *m_pState;
  const bool bHave = uCount > 0 && pViewports;
  if (bHave == s.bHaveViewport && (!bHave || std::memcmp(&s.viewport, pViewports, sizeof(Viewport)) == 0))
    return;
  s.bHaveViewport = bHave;
  if (s.bHaveViewport) s.viewport = pViewports[0];
  s.uDirty |= State::kViewportDirty;
}

bool Context::getViewport(Viewport& viewport) const {
  const State& s = *m_pState;
  if (s.bHaveViewport) viewport = s.viewport;
  return s.bHaveViewport;
}

void Context::setScissorRects(uint32_t uCount, const Rect* pRects) {
  State& s = *m_pState;
  s.scissor = (uCount > 0 && pRects) ? pRects[0] : Rect{};
  s.uDirty |= State::kViewportDirty;
}

void Context::setInputLayout(InputLayout* pLayout) {
  if (m_pState->pLayout == pLayout) return;
  m_pState->pLayout = pLayout;
  m_pState->uDirty |= State::kInputDirty;
}

void Context::setPrimitiveTopology(Topology eTopology) { m_pState->eTopology = eTopology; }

void Context::setVertexBuffers(uint32_t uStartSlot, uint32_t uCount, Buffer* const* ppBuffers,
                               const uint32_t* pStrides, const uint32_t* pOffsets) {
  State& s = *m_pState;
  auto set = [&s](uint32_t uSlot, Buffer* pBuffer, uint32_t uStride, uint32_t uOffset) {
    const bool bChanged = s.arrVertexBuffers[uSlot] != pBuffer || s.arrStrides[uSlot] != uStride ||
                          s.arrOffsets[uSlot] != uOffset;
    s.arrVertexBuffers[uSlot] = pBuffer;
    s.arrStrides[uSlot] = uStride;
    s.arrOffsets[uSlot] = uOffset;
    if (bChanged) s.uDirty |= State::kInputDirty;
  };
  // The frame's case, a few dozen times: one slot, without the loop's set-up.
  if (uCount == 1 && uStartSlot < kVertexBufferSlots) {
    set(uStartSlot, ppBuffers ? ppBuffers[0] : nullptr, pStrides ? pStrides[0] : 0,
        pOffsets ? pOffsets[0] : 0);
    return;
  }
  for (uint32_t i = 0; i < uCount && uStartSlot + i < kVertexBufferSlots; ++i)
    set(uStartSlot + i, ppBuffers ? ppBuffers[i] : nullptr, pStrides ? pStrides[i] : 0,
        pOffsets ? pOffsets[i] : 0);
}

void Context::setIndexBuffer(Buffer* pBuffer, Format eFormat, uint32_t uOffset) {
  State& s = *m_pState;
  // Only the buffer is bound ahead of a draw; its format and offset are the draw's.
  if (s.pIndexBuffer != pBuffer) s.uDirty |= State::kInputDirty;
  s.pIndexBuffer = pBuffer;
  s.eIndexFormat = eFormat == Format::R32_UInt ? Format::R32_UInt : Format::R16_UInt;
  s.uIndexOffset = uOffset;
}

void Context::setVertexShader(VertexShader* pShader) {
  if (m_pState->pVertexShader == pShader) return;
  m_pState->pVertexShader = pShader;
  // The units it reads may hold what it must not read.
  m_pState->uDirty |= State::kProgramDirty | State::kResourcesDirty;
  m_pState->uResourceSlots = ~0u;
}

void Context::setPixelShader(PixelShader* pShader) {
  if (m_pState->pPixelShader == pShader) return;
  // Without a pixel shader GL leaves the colour undefined where D3D-style targets keep theirs:
  // the blend apply masks colour writes for such draws.
  if ((m_pState->pPixelShader == nullptr) != (pShader == nullptr)) m_pState->uDirty |= State::kBlendDirty;
  m_pState->pPixelShader = pShader;
  m_pState->uDirty |= State::kProgramDirty | State::kSamplersDirty | State::kResourcesDirty;
  m_pState->uResourceSlots = ~0u;
}

namespace {

// Binds ppItems (null unbinds) to slots from uStartSlot on; slots past the table are ignored. Gives
// a bit per slot that changed.
template <typename T, uint32_t N>
[[gnu::always_inline]] inline uint32_t bindSlots(T* (&arrSlots)[N], uint32_t uStartSlot, uint32_t uCount,
                                                 T* const* ppItems) {
  static_assert(N <= 32);
  if (uStartSlot >= N) return 0;
  // The frame's case, a hundred times: one slot, without the loop's set-up.
  if (uCount == 1) {
    T* pItem = ppItems ? ppItems[0] : nullptr;
    const uint32_t uChanged = uint32_t(arrSlots[uStartSlot] != pItem) << uStartSlot;
    arrSlots[uStartSlot] = pItem;
    return uChanged;
  }
  uCount = std::min(uCount, N - uStartSlot);
  T** ppSlots = arrSlots + uStartSlot;
  // Without a branch per slot: a frame binds a few hundred slots, most of them as they were.
  uint32_t uChanged = 0;
  if (ppItems) {
    for (uint32_t i = 0; i < uCount; ++i) {
      T* pItem = ppItems[i];
      uChanged |= uint32_t(ppSlots[i] != pItem) << i;
      ppSlots[i] = pItem;
    }
  } else {
    for (uint32_t i = 0; i < uCount; ++i) {
      uChanged |= uint32_t(ppSlots[i] != nullptr) << i;
      ppSlots[i] = nullptr;
    }
  }
  return uChanged << uStartSlot;
}

} // namespace

void Context::setVertexConstantBuffers(uint32_t uStartSlot, uint32_t uCount, Buffer* const* ppBuffers) {
  State& s = *m_pState;
  if (const uint32_t uChanged = bindSlots(s.arrVertexConstants, uStartSlot, uCount, ppBuffers)) {
    s.uVertexConstantSlots |= uChanged;
    s.uDirty |= State::kConstantsDirty;
  }
}

void Context::setPixelConstantBuffers(uint32_t uStartSlot, uint32_t uCount, Buffer* const* ppBuffers) {
  State& s = *m_pState;
  if (const uint32_t uChanged = bindSlots(s.arrPixelConstants, uStartSlot, uCount, ppBuffers)) {
    s.uPixelConstantSlots |= uChanged;
    s.uDirty |= State::kConstantsDirty;
  }
}

void Context::replaceConstantBuffer(const Buffer* pOld, Buffer* pNew) {
  State& s = *m_pState;
  if (!pOld || pOld == pNew) return;
  auto replace = [&](Buffer*(&arrSlots)[kConstantBufferSlots], uint32_t& uSlots) {
  // Unrolled: a frame switches its constant buffers' versions a few times a pass, and the loop's
  // own count and branch cost more than its compares.
#pragma GCC unroll 14
    for (uint32_t uSlot = 0; uSlot < kConstantBufferSlots; ++uSlot) {
      if (arrSlots[uSlot] != pOld) continue;
      arrSlots[uSlot] = pNew;
      uSlots |= 1u << uSlot;
      s.uDirty |= State::kConstantsDirty;
    }
  };
  replace(s.arrVertexConstants, s.uVertexConstantSlots);
  replace(s.arrPixelConstants, s.uPixelConstantSlots);
}

void Context::setPixelShaderResources(uint32_t uStartSlot, uint32_t uCount,
                                      ShaderResourceView* const* ppViews) {
  State& s = *m_pState;
  if (const uint32_t uChanged = bindSlots(s.arrResources, uStartSlot, uCount, ppViews)) {
    s.uResourceSlots |= uChanged;
    s.uDirty |= State::kResourcesDirty;
  }
}

void Context::setPixelSamplers(uint32_t uStartSlot, uint32_t uCount, SamplerState* const* ppSamplers) {
  State& s = *m_pState;
  const uint32_t uChanged = bindSlots(s.arrSamplers, uStartSlot, uCount, ppSamplers);
  if (uChanged == 0) return;
  for (uint32_t uSlots = uChanged; uSlots != 0; uSlots &= uSlots - 1) {
    const uint32_t uSlot = uint32_t(std::countr_zero(uSlots));
    s.arrSamplerNames[uSlot] = s.arrSamplers[uSlot] ? s.arrSamplers[uSlot]->getNativeName() : 0;
  }
  s.uDirty |= State::kSamplersDirty;
}

void Context::clearState() {
  State& s = *m_pState;
  std::fill(std::begin(s.arrTargets), std::end(s.arrTargets), nullptr);
  s.uTargetCount = 0;
  s.pDepth = nullptr;
  s.uTargetsFramebuffer = 0;
  s.bTargetTexturesKnown = false;
  s.pBlend = nullptr;
  std::fill(std::begin(s.arrBlendFactor), std::end(s.arrBlendFactor), 1.0f);
  s.pDepthState = nullptr;
  s.uStencilRef = 0;
  s.pRaster = nullptr;
  s.bHaveViewport = false;
  s.scissor = {};
  s.pLayout = nullptr;
  s.eTopology = Topology::Undefined;
  std::fill(std::begin(s.arrVertexBuffers), std::end(s.arrVertexBuffers), nullptr);
  s.pIndexBuffer = nullptr;
  s.pVertexShader = nullptr;
  s.pPixelShader = nullptr;
  std::fill(std::begin(s.arrVertexConstants), std::end(s.arrVertexConstants), nullptr);
  std::fill(std::begin(s.arrPixelConstants), std::end(s.arrPixelConstants), nullptr);
  std::fill(std::begin(s.arrResources), std::end(s.arrResources), nullptr);
  std::fill(std::begin(s.arrSamplers), std::end(s.arrSamplers), nullptr);
  std::fill(std::begin(s.arrSamplerNames), std::end(s.arrSamplerNames), 0u);
  s.markAllDirty();
}

void Context::flush() { glFlush(); }

// ---- applying the binds ------------------------------------------------------------------------

namespace {

// The framebuffer of these attachments, made at the first ask. The draws and the clears share them:
// a clear of what the next draw draws into then leaves the driver nothing to set up again.
GLuint framebufferOf(FramebufferMap& map, const FramebufferKey& key, const RenderTargetView* const* ppColors,
                     const DepthStencilView* pDepth) {
  GLuint& uFramebuffer = map[key];
  if (uFramebuffer) return uFramebuffer;
  glCreateFramebuffers(1, &uFramebuffer);
  GLenum arrBuffers[kRenderTargetSlots];
  GLsizei iBufferCount = 0;
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
    const RenderTargetView* pView = ppColors[i];
    arrBuffers[i] = pView ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (pView) {
      attachColor(uFramebuffer, GL_COLOR_ATTACHMENT0 + i, *pView);
      iBufferCount = static_cast<GLsizei>(i + 1);
    }
  }
  if (iBufferCount)
    glNamedFramebufferDrawBuffers(uFramebuffer, iBufferCount, arrBuffers);
  else
    glNamedFramebufferDrawBuffer(uFramebuffer, GL_NONE);
  if (pDepth) {
    const Texture2D& depth = *pDepth->getTexture();
    attach(uFramebuffer, depthAttachmentOf(depth), &depth, pDepth->getDesc().uMipSlice,
           pDepth->getDesc().uFirstArraySlice);
  }
  const GLenum eStatus = glCheckNamedFramebufferStatus(uFramebuffer, GL_DRAW_FRAMEBUFFER);
  if (eStatus != GL_FRAMEBUFFER_COMPLETE)
    RW_LOG_ERROR("Render targets do not form a complete framebuffer (0x", std::hex, eStatus, ")");
  return uFramebuffer;
}

// A set of views not in the slots from uHome on: its framebuffer by the attachments' key (made at
// the first ask), kept in the first free of those slots or else in the one given up in turn. Out
// of line: the look-up of a kept set, which the frame makes a few dozen times, then carries
// neither the key's building nor the map's code, and sets up a smaller frame.
[[gnu::noinline]] GLuint keepFramebufferOfViews(Context::State& s, size_t uHome,
                                                const RenderTargetView* const* ppColors, uint32_t uColorCount,
                                                const DepthStencilView* pDepth, uint32_t& uWidth,
                                                uint32_t& uHeight) {
  constexpr size_t kSlotMask = (size_t(1) << Context::State::kFramebufferSlotBits) - 1;
  Context::State::FramebufferSlot* pSlot = nullptr;
  for (uint32_t uProbe = 0; !pSlot && uProbe < Context::State::kFramebufferProbes; ++uProbe)
    if (s.arrFramebufferSlots[(uHome + uProbe) & kSlotMask].uFramebuffer == 0)
      pSlot = &s.arrFramebufferSlots[(uHome + uProbe) & kSlotMask];
  // None free: the probes' slots are given up in turn.
  if (!pSlot)
    pSlot = &s.arrFramebufferSlots[(uHome + s.uFramebufferEviction++ % Context::State::kFramebufferProbes) &
                                   kSlotMask];
  Context::State::FramebufferSlot& slot = *pSlot;
  FramebufferKey key;
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
    if (const RenderTargetView* pView = ppColors[i])
      key.arrColor[i] = {pView->getTexture()->getSerial(), pView->getDesc().uMipSlice,
                         pView->getDesc().uFirstArraySlice, pView->getFormatViewName()};
  if (pDepth)
    key.depth = {pDepth->getTexture()->getSerial(), pDepth->getDesc().uMipSlice,
                 pDepth->getDesc().uFirstArraySlice, 0};
  const GLuint uFramebuffer = framebufferOf(s.mapFramebuffers, key, ppColors, pDepth);
  std::copy(ppColors, ppColors + kRenderTargetSlots, slot.arrColors);
  slot.pDepth = pDepth;
  slot.uFramebuffer = uFramebuffer;
  slot.uColorCount = uColorCount;
  // The first attachment's size: the first colour's, or the depth's when there is none.
  const RenderTargetView* pFirst = nullptr;
  for (uint32_t i = 0; !pFirst && i < uColorCount; ++i)
    pFirst = ppColors[i];
  slot.uWidth = slot.uHeight = 0;
  if (pFirst) {
    const uint32_t uMip = pFirst->getDesc().uMipSlice;
    slot.uWidth = pFirst->getTexture()->getMipWidth(uMip);
    slot.uHeight = pFirst->getTexture()->getMipHeight(uMip);
  } else if (pDepth) {
    const uint32_t uMip = pDepth->getDesc().uMipSlice;
    slot.uWidth = pDepth->getTexture()->getMipWidth(uMip);
    slot.uHeight = pDepth->getTexture()->getMipHeight(uMip);
  }
  uWidth = slot.uWidth;
  uHeight = slot.uHeight;
  return uFramebuffer;
}

} // namespace

// The framebuffer of these views (ppColors holds kRenderTargetSlots entries), from the slots of the
// sets last asked for or else from the map by the attachments' key.
uint32_t Context::framebufferOfViews(const RenderTargetView* const* ppColors, uint32_t uColorCount,
                                     const DepthStencilView* pDepth, uint32_t& uWidth, uint32_t& uHeight) {
  State& s = *m_pState;
  // Every view of the set goes into the hash, each turned by its own slot's amount so that the
  // same views in other slots make another set, and folded together without a chain of products
  // (the frame asks a few dozen times, each a chain of nine products long before). A set may sit
  // in any of the few slots from its home on, as the three dozen sets of a frame would take a
  // lone slot from each other often.
  // (The null colours past the count would add nothing.)
  uint64_t uHash = std::rotl(uint64_t(reinterpret_cast<uintptr_t>(pDepth)), 7 * int(kRenderTargetSlots));
  for (uint32_t i = 0; i < uColorCount; ++i)
    uHash ^= std::rotl(uint64_t(reinterpret_cast<uintptr_t>(ppColors[i])), 7 * int(i));
  uHash ^= uHash >> 29;
  constexpr size_t kSlotMask = (size_t(1) << State::kFramebufferSlotBits) - 1;
  const size_t uHome = size_t((uHash * 0xC2B2AE3D27D4EB4Full) >> (64 - State::kFramebufferSlotBits));
  for (uint32_t uProbe = 0; uProbe < State::kFramebufferProbes; ++uProbe) {
    const State::FramebufferSlot& slot = s.arrFramebufferSlots[(uHome + uProbe) & kSlotMask];
    // (An empty slot holds no views and a count of 0, and is told apart by its framebuffer.)
    if (slot.pDepth != pDepth || slot.uColorCount != uColorCount || slot.uFramebuffer == 0) continue;
    uint32_t uDiffer = 0;
    for (uint32_t i = 0; i < uColorCount; ++i)
      uDiffer |= uint32_t(slot.arrColors[i] != ppColors[i]);
    if (uDiffer) continue;
    uWidth = slot.uWidth;
    uHeight = slot.uHeight;
    return slot.uFramebuffer;
  }
  return keepFramebufferOfViews(s, uHome, ppColors, uColorCount, pDepth, uWidth, uHeight);
}

void Context::applyFramebuffer() {
  State& s = *m_pState;
  s.bHasTargets = s.pDepth != nullptr || s.uTargetCount != 0;
  if (!s.bHasTargets) return;
  if (s.uTargetsFramebuffer == 0)
    s.uTargetsFramebuffer =
        framebufferOfViews(s.arrTargets, s.uTargetCount, s.pDepth, s.uTargetWidth, s.uTargetHeight);
  const GLuint uFramebuffer = s.uTargetsFramebuffer;
  if (s.uAppliedFramebuffer != uFramebuffer) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, uFramebuffer);
    s.uAppliedFramebuffer = uFramebuffer;
  }
}

void Context::applyProgram() {
  State& s = *m_pState;
  const GLuint uVertex = s.pVertexShader->getNativeName();
  const GLuint uPixel = s.pPixelShader ? s.pPixelShader->getNativeName() : 0;
  const uint64_t uPair = (uint64_t(uVertex) << 32) | uPixel;
  constexpr size_t kSlotMask = (size_t(1) << State::kPipelineSlotBits) - 1;
  const size_t uHome = size_t((uPair * 0x9E3779B97F4A7C15ull) >> (64 - State::kPipelineSlotBits));
  State::PipelineSlot* pSlot = nullptr;
  State::PipelineSlot* pFree = nullptr;
  for (uint32_t uProbe = 0; uProbe < State::kPipelineProbes && !pSlot; ++uProbe) {
    State::PipelineSlot& slot = s.arrPipelineSlots[(uHome + uProbe) & kSlotMask];
    if (slot.uPair == uPair)
      pSlot = &slot;
    else if (slot.uPair == 0 && !pFree)
      pFree = &slot;
  }
  if (!pSlot) {
    GLuint& uMade = s.mapPipelines[uPair];
    if (!uMade) {
      glCreateProgramPipelines(1, &uMade);
      glUseProgramStages(uMade, GL_VERTEX_SHADER_BIT, uVertex);
      if (uPixel) glUseProgramStages(uMade, GL_FRAGMENT_SHADER_BIT, uPixel);
    }
    // None free: the probes' slots are given up in turn.
    pSlot = pFree ? pFree
                  : &s.arrPipelineSlots[(uHome + s.uPipelineEviction++ % State::kPipelineProbes) & kSlotMask];
    *pSlot = {uPair, uMade};
  }
  const GLuint uPipeline = pSlot->uPipeline;
  if (s.uAppliedPipeline == uPipeline) return;
  // A program made current with glUseProgram would win over any bound pipeline.
  if (s.uAppliedPipeline == 0) glUseProgram(0);
  glBindProgramPipeline(uPipeline);
  s.uAppliedPipeline = uPipeline;
}

void Context::applyViewport() {
  State& s = *m_pState;
  const float fHeight = static_cast<float>(s.uTargetHeight);
  if (s.bHaveViewport) {
    const Viewport& v = s.viewport;
    glViewportIndexedf(0, v.fX, fHeight - v.fY - v.fHeight, v.fWidth, v.fHeight);
    glDepthRangeIndexed(0, v.fMinDepth, v.fMaxDepth);
  } else {
    // No viewport yet: the whole first target.
    const float fWidth = static_cast<float>(s.uTargetWidth);
    glViewportIndexedf(0, 0, 0, fWidth, fHeight);
    glDepthRangeIndexed(0, 0.0, 1.0);
  }
  const Rect& r = s.scissor;
  glScissorIndexed(0, r.iLeft, static_cast<GLint>(fHeight) - r.iBottom, std::max(r.iRight - r.iLeft, 0),
                   std::max(r.iBottom - r.iTop, 0));
}

void Context::applyRaster() {
  State& s = *m_pState;
  const RasterizerDesc& raster = s.pRaster ? s.pRaster->getDesc() : kDefaultRaster;
  glPolygonMode(GL_FRONT_AND_BACK, raster.eFillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
  if (raster.eCullMode == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(raster.eCullMode == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  glFrontFace(raster.bFrontCounterClockwise ? GL_CCW : GL_CW);
  if (raster.iDepthBias != 0 || raster.fSlopeScaledDepthBias != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    if (s.bPolygonOffsetClamp)
      glPolygonOffsetClamp(raster.fSlopeScaledDepthBias, static_cast<float>(raster.iDepthBias),
                           raster.fDepthBiasClamp);
    else
      glPolygonOffset(raster.fSlopeScaledDepthBias, static_cast<float>(raster.iDepthBias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }
  if (raster.bDepthClip)
    glDisable(GL_DEPTH_CLAMP);
  else
    glEnable(GL_DEPTH_CLAMP);
  if (raster.bScissor)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
}

void Context::applyBlend() {
  State& s = *m_pState;
  const BlendDesc& blend = s.pBlend ? s.pBlend->getDesc() : kDefaultBlend;
  const GlBlendTarget(&arrTargets)[kRenderTargetSlots] =
      s.pBlend ? s.pBlend->getGlTargets() : defaultGlBlendTargets();
  const uint8_t uMaskOf = s.pPixelShader ? 0xFF : 0;
  // (The null state's buffers all blend alike.)
  const bool bUniform = s.pBlend ? s.pBlend->hasUniformTargets() : true;
  constexpr uint32_t kAllBuffers = (1u << kRenderTargetSlots) - 1;
  const uint32_t uEnableKnown = s.uBlendEnableKnown;
  uint32_t uFuncsKnown = s.uBlendFuncsKnown, uMaskKnown = s.uBlendMaskKnown;
  if (bUniform && s.bAppliedBlendAlike && uEnableKnown == kAllBuffers &&
      (!arrTargets[0].bEnable || (s.bAppliedFuncsAlike && uFuncsKnown == kAllBuffers))) {
    // Every buffer is sent what the first would be, as their records are alike, but for the
    // write masks not known (a clear sets those of the buffers it clears), which are sent.
    const GlBlendTarget& target = arrTargets[0];
    const GlBlendTarget& first = s.arrAppliedBlend[0];
    const uint16_t* pFuncs = target.arrFuncs;
    const uint8_t uMask = target.uWriteMask & uMaskOf;
    const bool bSwitch = target.bEnable != first.bEnable;
    const bool bFuncs = target.bEnable && std::memcmp(pFuncs, first.arrFuncs, sizeof(first.arrFuncs)) != 0;
    const uint32_t uSendMask = first.uWriteMask != uMask ? kAllBuffers : ~uMaskKnown & kAllBuffers;
    if (bSwitch || bFuncs || uSendMask) {
      for (GLuint i = 0; i < kRenderTargetSlots; ++i) {
        if (bSwitch) {
          if (target.bEnable)
            glEnablei(GL_BLEND, i);
          else
            glDisablei(GL_BLEND, i);
        }
        if (bFuncs) {
          glBlendFuncSeparatei(i, pFuncs[0], pFuncs[1], pFuncs[2], pFuncs[3]);
          glBlendEquationSeparatei(i, pFuncs[4], pFuncs[5]);
        }
        if (uSendMask & (1u << i))
          glColorMaski(i, (uMask & ColorWrite::Red) != 0, (uMask & ColorWrite::Green) != 0,
                       (uMask & ColorWrite::Blue) != 0, (uMask & ColorWrite::Alpha) != 0);
      }
#pragma GCC unroll 8
      for (GlBlendTarget& applied : s.arrAppliedBlend) {
        applied.bEnable = target.bEnable;
        applied.uWriteMask = uMask;
        if (bFuncs) std::memcpy(applied.arrFuncs, pFuncs, sizeof(applied.arrFuncs));
      }
      s.uBlendMaskKnown = kAllBuffers;
    }
  } else {
    for (GLuint i = 0; i < kRenderTargetSlots; ++i) {
      const GlBlendTarget& target = arrTargets[i];
      GlBlendTarget& applied = s.arrAppliedBlend[i];
      const uint32_t uBit = 1u << i;
      if (target.bEnable) {
        const uint16_t* pFuncs = target.arrFuncs;
        if (!(uEnableKnown & uBit) || !applied.bEnable) glEnablei(GL_BLEND, i);
        if (!(uFuncsKnown & uBit) || std::memcmp(pFuncs, applied.arrFuncs, sizeof(applied.arrFuncs)) != 0) {
          glBlendFuncSeparatei(i, pFuncs[0], pFuncs[1], pFuncs[2], pFuncs[3]);
          glBlendEquationSeparatei(i, pFuncs[4], pFuncs[5]);
          std::memcpy(applied.arrFuncs, pFuncs, sizeof(applied.arrFuncs));
          uFuncsKnown |= uBit;
        }
        applied.bEnable = true;
      } else if (!(uEnableKnown & uBit) || applied.bEnable) {
        glDisablei(GL_BLEND, i);
        applied.bEnable = false;
      }
      const uint8_t uMask = target.uWriteMask & uMaskOf;
      if (!(uMaskKnown & uBit) || applied.uWriteMask != uMask) {
        glColorMaski(i, (uMask & ColorWrite::Red) != 0, (uMask & ColorWrite::Green) != 0,
                     (uMask & ColorWrite::Blue) != 0, (uMask & ColorWrite::Alpha) != 0);
        applied.uWriteMask = uMask;
        uMaskKnown |= uBit;
      }
    }
    s.uBlendEnableKnown = kAllBuffers;
    s.uBlendFuncsKnown = uFuncsKnown;
    s.uBlendMaskKnown = uMaskKnown;
    // Every buffer now holds the state's switch and mask, and its functions where it blends
    // (where it does not, the functions were left as they were).
    s.bAppliedBlendAlike = bUniform;
    s.bAppliedFuncsAlike = bUniform && (arrTargets[0].bEnable || s.bAppliedFuncsAlike);
  }
  // The four compares folded without a branch each (as floats: 0 and -0 are alike, a NaN never is).
  const float* pFactor = s.arrBlendFactor;
  const float* pApplied = s.arrAppliedBlendFactor;
  const bool bSameFactor = (pFactor[0] == pApplied[0]) & (pFactor[1] == pApplied[1]) &
                           (pFactor[2] == pApplied[2]) & (pFactor[3] == pApplied[3]);
  if (!s.bBlendFactorKnown || !bSameFactor) {
    glBlendColor(s.arrBlendFactor[0], s.arrBlendFactor[1], s.arrBlendFactor[2], s.arrBlendFactor[3]);
    std::copy(std::begin(s.arrBlendFactor), std::end(s.arrBlendFactor), s.arrAppliedBlendFactor);
    s.bBlendFactorKnown = true;
  }
  const int iAlphaToCoverage = blend.bAlphaToCoverage ? 1 : 0;
  if (s.iAppliedAlphaToCoverage != iAlphaToCoverage) {
    if (iAlphaToCoverage)
      glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
      glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    s.iAppliedAlphaToCoverage = iAlphaToCoverage;
  }
}

void Context::applyDepthStencil() {
  State& s = *m_pState;
  const DepthStencilDesc& depth = s.pDepthState ? s.pDepthState->getDesc() : kDefaultDepth;
  if (depth.bDepthEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(gl::comparison(depth.eDepthFunc));
    glDepthMask(depth.bDepthWrite ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  if (depth.bStencilEnable) {
    glEnable(GL_STENCIL_TEST);
    const GLint iRef = static_cast<GLint>(s.uStencilRef & 0xFF);
    glStencilFuncSeparate(GL_FRONT, gl::comparison(depth.frontFace.eFunc), iRef, depth.uStencilReadMask);
    glStencilOpSeparate(GL_FRONT, gl::stencilOp(depth.frontFace.eFailOp),
                        gl::stencilOp(depth.frontFace.eDepthFailOp), gl::stencilOp(depth.frontFace.ePassOp));
    glStencilFuncSeparate(GL_BACK, gl::comparison(depth.backFace.eFunc), iRef, depth.uStencilReadMask);
    glStencilOpSeparate(GL_BACK, gl::stencilOp(depth.backFace.eFailOp),
                        gl::stencilOp(depth.backFace.eDepthFailOp), gl::stencilOp(depth.backFace.ePassOp));
    glStencilMask(depth.uStencilWriteMask);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
}

void Context::applyInput() {
  State& s = *m_pState;
  const GLuint uVao = s.pLayout ? s.pLayout->getNativeName() : s.uEmptyVertexArray;
  glBindVertexArray(uVao);
  if (s.pLayout) {
    // The layout's slots only, in their order.
    for (uint32_t uSlots = s.pLayout->m_uUsedSlots & ((1u << kVertexBufferSlots) - 1); uSlots != 0;
         uSlots &= uSlots - 1) {
      const uint32_t uSlot = uint32_t(std::countr_zero(uSlots));
      const Buffer* pBuffer = s.arrVertexBuffers[uSlot];
      glVertexArrayVertexBuffer(uVao, uSlot, pBuffer ? pBuffer->getNativeName() : 0, s.arrOffsets[uSlot],
                                static_cast<GLsizei>(s.arrStrides[uSlot]));
    }
  }
  glVertexArrayElementBuffer(uVao, s.pIndexBuffer ? s.pIndexBuffer->getNativeName() : 0);
}

void Context::applyConstants() {
  State& s = *m_pState;
  auto bindUniform = [&](uint32_t uBinding, const Buffer* pBuffer) {
    const GLuint uName = pBuffer ? pBuffer->getNativeName() : 0;
    if (s.arrAppliedUniforms[uBinding] == uName) return;
    glBindBufferBase(GL_UNIFORM_BUFFER, uBinding, uName);
    s.arrAppliedUniforms[uBinding] = uName;
  };
  // Slot by slot, the vertex stage's binding before the pixel stage's, as a full pass would.
  const uint32_t uVertex = s.uVertexConstantSlots, uPixel = s.uPixelConstantSlots;
  for (uint32_t uSlots = uVertex | uPixel; uSlots != 0; uSlots &= uSlots - 1) {
    const uint32_t uSlot = uint32_t(std::countr_zero(uSlots));
    if (uVertex & (1u << uSlot)) bindUniform(uSlot, s.arrVertexConstants[uSlot]);
    if (uPixel & (1u << uSlot)) bindUniform(kPixelUniformBase + uSlot, s.arrPixelConstants[uSlot]);
  }
  s.uVertexConstantSlots = s.uPixelConstantSlots = 0;
}

void Context::applyResources() {
  State& s = *m_pState;
  // Only the units the draw's programs read are made as the slots say: what another unit holds
  // is never sampled, and unbinding it would have the driver set up every stage's textures again
  // (a change of program marks the resources for the next draw, so a unit is made right before
  // any program reads it).
  const uint32_t uRead = ((s.pVertexShader ? s.pVertexShader->getReadResourceSlots() : 0u) |
                          (s.pPixelShader ? s.pPixelShader->getReadResourceSlots() : 0u)) &
                         s.uResourceSlots;
  if (uRead == 0) return;
  s.uResourceSlots &= ~uRead;
  // A texture that is also a bound target reads as nothing, as the output merger takes it away
  // from the shader stage; sampling what is being written is undefined in GL. The targets'
  // textures are gathered once for each change of targets (a view's texture is its own for life).
  if (!s.bTargetTexturesKnown) {
    s.uTargetTextures = 0;
    for (uint32_t i = 0; i < s.uTargetCount; ++i)
      if (const RenderTargetView* pTarget = s.arrTargets[i])
        s.arrTargetTextures[s.uTargetTextures++] = pTarget->getTexture().get();
    if (s.pDepth) s.arrTargetTextures[s.uTargetTextures++] = s.pDepth->getTexture().get();
    s.bTargetTexturesKnown = true;
  }
  const uint32_t uTargetTextures = s.uTargetTextures;
  auto isTarget = [&](const Texture2D* pTexture) {
    for (uint32_t i = 0; i < uTargetTextures; ++i)
      if (s.arrTargetTextures[i] == pTexture) return true;
    return false;
  };
  for (uint32_t uSlots = uRead; uSlots != 0; uSlots &= uSlots - 1) {
    const uint32_t uSlot = uint32_t(std::countr_zero(uSlots));
    const ShaderResourceView* pView = s.arrResources[uSlot];
    const bool bUsable = pView && !isTarget(pView->getTexture().get());
    const GLuint uName = bUsable ? pView->getNativeName() : 0;
    if (s.arrAppliedTextures[uSlot] == uName) continue;
    glBindTextureUnit(uSlot, uName);
    s.arrAppliedTextures[uSlot] = uName;
  }
}

void Context::applySamplers() {
  State& s = *m_pState;
  if (s.pPixelShader) {
    for (const auto& [uUnit, uSamplerSlot] : s.pPixelShader->getTextureSamplers()) {
      const GLuint uName = uSamplerSlot < kSamplerSlots ? s.arrSamplerNames[uSamplerSlot] : 0;
      if (uUnit < State::kSamplerUnits) {
        if (s.arrAppliedSamplers[uUnit] == uName) continue;
        s.arrAppliedSamplers[uUnit] = uName;
      }
      glBindSampler(uUnit, uName);
    }
  }
}

bool Context::applyForDraw() {
  State& s = *m_pState;
  if (!s.pVertexShader) return false;
  if (s.uDirty == 0) return s.bHasTargets;
  if (s.uDirty & State::kFramebufferDirty) {
    applyFramebuffer();
    s.uDirty &= ~uint32_t(State::kFramebufferDirty);
  }
  if (!s.bHasTargets) return false;

  const uint32_t uDirty = s.uDirty;
  s.uDirty = 0;
  if (uDirty & State::kViewportDirty) applyViewport();
  if (uDirty & State::kRasterDirty) applyRaster();
  if (uDirty & State::kBlendDirty) applyBlend();
  if (uDirty & State::kDepthDirty) applyDepthStencil();
  if (uDirty & State::kProgramDirty) applyProgram();
  if (uDirty & State::kInputDirty) applyInput();
  if (uDirty & State::kConstantsDirty) applyConstants();
  if (uDirty & State::kResourcesDirty) applyResources();
  if (uDirty & State::kSamplersDirty) applySamplers();
  return true;
}

void Context::draw(uint32_t uVertexCount, uint32_t uStartVertex) {
  drawInstanced(uVertexCount, 1, uStartVertex, 0);
}

void Context::drawInstanced(uint32_t uVertexCountPerInstance, uint32_t uInstanceCount, uint32_t uStartVertex,
                            uint32_t uStartInstance) {
  if (uVertexCountPerInstance == 0 || uInstanceCount == 0 || !applyForDraw()) return;
  glDrawArraysInstancedBaseInstance(gl::topology(m_pState->eTopology), static_cast<GLint>(uStartVertex),
                                    static_cast<GLsizei>(uVertexCountPerInstance),
                                    static_cast<GLsizei>(uInstanceCount), uStartInstance);
}

void Context::drawIndexedInstanced(uint32_t uIndexCountPerInstance, uint32_t uInstanceCount,
                                   uint32_t uStartIndex, int32_t iBaseVertex, uint32_t uStartInstance) {
  State& s = *m_pState;
  if (uIndexCountPerInstance == 0 || uInstanceCount == 0 || !s.pIndexBuffer || !applyForDraw()) return;
  const bool b32 = s.eIndexFormat == Format::R32_UInt;
  const uintptr_t uOffset = s.uIndexOffset + uintptr_t(uStartIndex) * (b32 ? 4u : 2u);
  glDrawElementsInstancedBaseVertexBaseInstance(
      gl::topology(s.eTopology), static_cast<GLsizei>(uIndexCountPerInstance),
      b32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uOffset),
      static_cast<GLsizei>(uInstanceCount), iBaseVertex, uStartInstance);
}

void Context::multiDraw(const int32_t* pFirsts, const int32_t* pCounts, uint32_t uRuns) {
  if (uRuns == 0 || !pFirsts || !pCounts || !applyForDraw()) return;
  glMultiDrawArrays(gl::topology(m_pState->eTopology), pFirsts, pCounts, static_cast<GLsizei>(uRuns));
}

// ---- clears ------------------------------------------------------------------------------------

void Context::clearRenderTargetView(RenderTargetView* pView, const float arrColor[4]) {
  clearRenderTargetViews(&pView, 1, arrColor);
}

void Context::clearRenderTargetViews(RenderTargetView* const* ppViews, uint32_t uCount,
                                     const float arrColor[4]) {
  State& s = *m_pState;
  auto sizeOf = [](const RenderTargetView& view) {
    const Texture2DDesc& desc = view.getTexture()->getDesc();
    const uint32_t uMip = view.getDesc().uMipSlice;
    return std::pair(std::max(desc.uWidth >> uMip, 1u), std::max(desc.uHeight >> uMip, 1u));
  };
  const RenderTargetView* arrBatch[kRenderTargetSlots];
  bool arrDone[kRenderTargetSlots] = {};
  uCount = std::min(uCount, kRenderTargetSlots);
  for (uint32_t i = 0; i < uCount; ++i) {
    if (arrDone[i] || !ppViews[i]) continue;
    // This view and every later one of its size: a framebuffer's clear covers only the area all
    // its attachments share.
    const auto size = sizeOf(*ppViews[i]);
    uint32_t uBatch = 0;
    for (uint32_t j = i; j < uCount; ++j) {
      if (arrDone[j] || !ppViews[j] || sizeOf(*ppViews[j]) != size) continue;
      arrBatch[uBatch++] = ppViews[j];
      arrDone[j] = true;
    }
    clearFramebuffer(arrBatch, uBatch, nullptr);
    glDisable(GL_SCISSOR_TEST);
    for (uint32_t k = 0; k < uBatch; ++k) {
      const RenderTargetView& view = *arrBatch[k];
      const GLint iBuffer = static_cast<GLint>(k);
      glColorMaski(k, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      s.uBlendMaskKnown &= ~(1u << k);
      const Format eFormat = view.getDesc().eFormat != Format::Unknown ? view.getDesc().eFormat
                                                                       : view.getTexture()->getDesc().eFormat;
      if (gl::textureFormat(eFormat, false).bInteger) {
        const GLuint arrValues[4] = {GLuint(arrColor[0]), GLuint(arrColor[1]), GLuint(arrColor[2]),
                                     GLuint(arrColor[3])};
        glClearBufferuiv(GL_COLOR, iBuffer, arrValues);
      } else {
        glClearBufferfv(GL_COLOR, iBuffer, arrColor);
      }
    }
  }
  s.uDirty |= State::kRasterDirty | State::kBlendDirty;
}

void Context::clearDepthStencilView(DepthStencilView* pView, uint32_t uFlags, float fDepth,
                                    uint8_t uStencil) {
  if (!pView || !(uFlags & (ClearFlag::Depth | ClearFlag::Stencil))) return;
  State& s = *m_pState;
  const Texture2D& texture = *pView->getTexture();
  clearFramebuffer(nullptr, 0, pView);
  const GLenum eAttachment = depthAttachmentOf(texture);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  const bool bStencil = eAttachment == GL_DEPTH_STENCIL_ATTACHMENT;
  if ((uFlags & ClearFlag::Depth) && (uFlags & ClearFlag::Stencil) && bStencil) {
    glClearBufferfi(GL_DEPTH_STENCIL, 0, fDepth, uStencil);
  } else {
    if (uFlags & ClearFlag::Depth) glClearBufferfv(GL_DEPTH, 0, &fDepth);
    if ((uFlags & ClearFlag::Stencil) && bStencil) {
      const GLint iStencil = uStencil;
      glClearBufferiv(GL_STENCIL, 0, &iStencil);
    }
  }
  s.uDirty |= State::kRasterDirty | State::kDepthDirty;
}

uint32_t Context::clearFramebuffer(const RenderTargetView* const* ppColors, uint32_t uColorCount,
                                   const DepthStencilView* pDepth) {
  State& s = *m_pState;
  const RenderTargetView* arrColors[kRenderTargetSlots] = {};
  std::copy(ppColors, ppColors + std::min(uColorCount, kRenderTargetSlots), arrColors);
  // (Every colour up to the count is a view.)
  const uint32_t uCount = std::min(uColorCount, kRenderTargetSlots);
  uint32_t uWidth = 0, uHeight = 0;
  const GLuint uFramebuffer = framebufferOfViews(arrColors, uCount, pDepth, uWidth, uHeight);
  if (s.uAppliedFramebuffer != uFramebuffer) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, uFramebuffer);
    s.uAppliedFramebuffer = uFramebuffer;
  }
  s.uDirty |= State::kFramebufferDirty;
  return uFramebuffer;
}

// ---- data --------------------------------------------------------------------------------------

Result Context::map(Resource* pResource, uint32_t uSubresource, MapType eType, MappedSubresource* pMapped) {
  if (!pResource || !pMapped) return Result::InvalidArg;
  *pMapped = {};
  if (pResource->m_uMappedSubresource != 0xFFFFFFFFu) return Result::InvalidCall;
  const bool bRead = eType == MapType::Read || eType == MapType::ReadWrite;
  const bool bWrite = eType != MapType::Read;
  if (pResource->getKind() == ResourceKind::Buffer) {
    Buffer& buffer = static_cast<Buffer&>(*pResource);
    const BufferDesc& desc = buffer.getDesc();
    if ((bRead && !(desc.uCpuAccessFlags & CpuAccess::Read)) ||
        (bWrite && !(desc.uCpuAccessFlags & CpuAccess::Write)) || uSubresource != 0)
      return Result::InvalidArg;
    if ((eType == MapType::WriteDiscard || eType == MapType::WriteNoOverwrite) &&
        desc.eUsage != Usage::Dynamic)
      return Result::InvalidArg;
    GLbitfield uAccess = 0;
    switch (eType) {
    case MapType::Read:
      uAccess = GL_MAP_READ_BIT;
      break;
    case MapType::Write:
      uAccess = GL_MAP_WRITE_BIT;
      break;
    case MapType::ReadWrite:
      uAccess = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
      break;
    case MapType::WriteDiscard:
      uAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
      break;
    case MapType::WriteNoOverwrite:
      uAccess = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
      break;
    }
    void* pData = glMapNamedBufferRange(buffer.getNativeName(), 0, desc.uByteWidth, uAccess);
    if (!pData) return Result::OutOfMemory;
    pMapped->pData = pData;
    pMapped->uRowPitch = pMapped->uDepthPitch = desc.uByteWidth;
  } else {
    Texture2D& texture = static_cast<Texture2D&>(*pResource);
    const Texture2DDesc& desc = texture.getDesc();
    if ((bRead && !(desc.uCpuAccessFlags & CpuAccess::Read)) ||
        (bWrite && !(desc.uCpuAccessFlags & CpuAccess::Write)))
      return Result::InvalidArg;
    const uint32_t uMip = uSubresource % desc.uMipLevels;
    const uint32_t uSlice = uSubresource / desc.uMipLevels;
    if (uSlice >= desc.uArraySize) return Result::InvalidArg;
    const gl::FormatInfo info =
        gl::textureFormat(desc.eFormat, (desc.uBindFlags & BindFlag::DepthStencil) != 0);
    const uint32_t uWidth = texture.getMipWidth(uMip), uHeight = texture.getMipHeight(uMip);
    const uint32_t uPitch = gl::rowPitch(info, uWidth);
    std::vector<uint8_t>& vecShadow = texture.m_vecMapShadow;
    vecShadow.assign(size_t(uPitch) * gl::rowCount(info, uHeight), 0);
    if (bRead) {
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      const GLsizei iBytes = static_cast<GLsizei>(vecShadow.size());
      if (info.uBlockBytes)
        glGetCompressedTextureSubImage(texture.getNativeName(), uMip, 0, 0, uSlice, uWidth, uHeight, 1,
                                       iBytes, vecShadow.data());
      else
        glGetTextureSubImage(texture.getNativeName(), uMip, 0, 0, uSlice, uWidth, uHeight, 1, info.uFormat,
                             info.uType, iBytes, vecShadow.data());
    }
    pMapped->pData = vecShadow.data();
    pMapped->uRowPitch = uPitch;
    pMapped->uDepthPitch = static_cast<uint32_t>(vecShadow.size());
  }
  pResource->m_uMappedSubresource = uSubresource;
  pResource->m_eMapType = eType;
  return Result::Ok;
}

void Context::unmap(Resource* pResource, uint32_t uSubresource) {
  if (!pResource || pResource->m_uMappedSubresource != uSubresource) return;
  pResource->m_uMappedSubresource = 0xFFFFFFFFu;
  if (pResource->getKind() == ResourceKind::Buffer) {
    glUnmapNamedBuffer(pResource->getNativeName());
    return;
  }
  Texture2D& texture = static_cast<Texture2D&>(*pResource);
  if (pResource->m_eMapType != MapType::Read) {
    const uint32_t uMip = uSubresource % texture.getDesc().uMipLevels;
    const uint32_t uSlice = uSubresource / texture.getDesc().uMipLevels;
    uploadTextureRegion(texture, uMip, uSlice, 0, 0, texture.getMipWidth(uMip), texture.getMipHeight(uMip),
                        texture.m_vecMapShadow.data(), 0);
  }
  std::vector<uint8_t>().swap(texture.m_vecMapShadow);
}

void Context::updateSubresource(Resource* pResource, uint32_t uSubresource, const Box* pBox,
                                const void* pData, uint32_t uRowPitch, uint32_t /*uDepthPitch*/) {
  if (!pResource || !pData) return;
  if (pResource->getKind() == ResourceKind::Buffer) {
    const Buffer& buffer = static_cast<const Buffer&>(*pResource);
    if (buffer.getDesc().eUsage == Usage::Immutable) {
      RW_LOG_ERROR("UpdateSubresource on an immutable buffer");
      return;
    }
    const uint32_t uLeft = pBox ? pBox->uLeft : 0;
    const uint32_t uRight =
        pBox ? std::min(pBox->uRight, buffer.getDesc().uByteWidth) : buffer.getDesc().uByteWidth;
    if (uRight <= uLeft) return;
    glNamedBufferSubData(buffer.getNativeName(), uLeft, uRight - uLeft, pData);
    return;
  }
  const Texture2D& texture = static_cast<const Texture2D&>(*pResource);
  const Texture2DDesc& desc = texture.getDesc();
  if (desc.eUsage == Usage::Immutable) {
    RW_LOG_ERROR("UpdateSubresource on an immutable texture");
    return;
  }
  const uint32_t uMip = uSubresource % desc.uMipLevels;
  const uint32_t uSlice = uSubresource / desc.uMipLevels;
  if (uSlice >= desc.uArraySize) return;
  uint32_t uX = 0, uY = 0, uWidth = texture.getMipWidth(uMip), uHeight = texture.getMipHeight(uMip);
  if (pBox) {
    if (pBox->uRight > uWidth || pBox->uBottom > uHeight || pBox->uRight <= pBox->uLeft ||
        pBox->uBottom <= pBox->uTop)
      return;
    uX = pBox->uLeft;
    uY = pBox->uTop;
    uWidth = pBox->uRight - pBox->uLeft;
    uHeight = pBox->uBottom - pBox->uTop;
  }
  uploadTextureRegion(texture, uMip, uSlice, uX, uY, uWidth, uHeight, pData, uRowPitch);
}

namespace {

// A copy between block-compressed textures of which only the destination is kept decoded (from a
// staging texture on a software rasteriser): the source's blocks come back to the CPU and are
// written as an upload decodes them. The region is in texels of the source's mip, rows counted
// from the bottom, as GL counts them. False, and nothing copied, from a texture kept decoded into one
// that keeps its blocks: decoded texels cannot be made the same blocks again.
bool copyBlocksAcross(const Texture2D& src, uint32_t uSrcMip, uint32_t uSrcX, uint32_t uSrcY,
                      uint32_t uSrcSlice, const Texture2D& dst, uint32_t uDstMip, uint32_t uDstX,
                      uint32_t uDstY, uint32_t uDstSlice, uint32_t uWidth, uint32_t uHeight,
                      uint32_t uSlices) {
  if (src.storesDecodedBlocks()) {
    RW_LOG_ERROR("A copy from a texture kept decoded into one that keeps its blocks");
    return false;
  }
  const gl::FormatInfo info = gl::textureFormat(src.getDesc().eFormat, false);
  const uint32_t uPitch = gl::rowPitch(info, uWidth), uRows = gl::rowCount(info, uHeight);
  std::vector<uint8_t> vecBlocks(size_t(uPitch) * uRows);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  for (uint32_t uSlice = 0; uSlice < uSlices; ++uSlice) {
    glGetCompressedTextureSubImage(
        src.getNativeName(), static_cast<GLint>(uSrcMip), static_cast<GLint>(uSrcX),
        static_cast<GLint>(uSrcY), static_cast<GLint>(uSrcSlice + uSlice), static_cast<GLsizei>(uWidth),
        static_cast<GLsizei>(uHeight), 1, static_cast<GLsizei>(vecBlocks.size()), vecBlocks.data());
    uploadTextureRegion(dst, uDstMip, uDstSlice + uSlice, uDstX, uDstY, uWidth, uHeight, vecBlocks.data(), 0);
  }
  return true;
}

} // namespace

void Context::copyResource(Resource* pDestination, Resource* pSource) {
  if (!pDestination || !pSource || pDestination == pSource) return;
  if (pDestination->getKind() != pSource->getKind()) {
    RW_LOG_ERROR("CopyResource between a buffer and a texture");
    return;
  }
  if (pSource->getKind() == ResourceKind::Buffer) {
    const auto& dst = static_cast<const Buffer&>(*pDestination);
    const auto& src = static_cast<const Buffer&>(*pSource);
    if (dst.getDesc().uByteWidth != src.getDesc().uByteWidth) {
      RW_LOG_ERROR("CopyResource between buffers of different sizes");
      return;
    }
    glCopyNamedBufferSubData(src.getNativeName(), dst.getNativeName(), 0, 0, src.getDesc().uByteWidth);
    return;
  }
  const auto& dst = static_cast<const Texture2D&>(*pDestination);
  const auto& src = static_cast<const Texture2D&>(*pSource);
  const Texture2DDesc& d = dst.getDesc();
  const Texture2DDesc& s = src.getDesc();
  const bool bDepthD = (d.uBindFlags & BindFlag::DepthStencil) != 0,
             bDepthS = (s.uBindFlags & BindFlag::DepthStencil) != 0;
  const gl::FormatInfo infoD = gl::textureFormat(d.eFormat, bDepthD),
                       infoS = gl::textureFormat(s.eFormat, bDepthS);
  if (d.uWidth != s.uWidth || d.uHeight != s.uHeight || d.uMipLevels != s.uMipLevels ||
      d.uArraySize != s.uArraySize || infoD.uBytesPerPixel != infoS.uBytesPerPixel ||
      infoD.uBlockBytes != infoS.uBlockBytes || infoD.bDepth != infoS.bDepth) {
    RW_LOG_ERROR("CopyResource between textures of different layouts");
    return;
  }
  if (src.storesDecodedBlocks() != dst.storesDecodedBlocks()) {
    for (uint32_t uMip = 0; uMip < s.uMipLevels; ++uMip)
      if (!copyBlocksAcross(src, uMip, 0, 0, 0, dst, uMip, 0, 0, 0, src.getMipWidth(uMip),
                            src.getMipHeight(uMip), s.uArraySize))
        return;
    return;
  }
  for (uint32_t uMip = 0; uMip < s.uMipLevels; ++uMip) {
    glCopyImageSubData(src.getNativeName(), src.getTarget(), static_cast<GLint>(uMip), 0, 0, 0,
                       dst.getNativeName(), dst.getTarget(), static_cast<GLint>(uMip), 0, 0, 0,
                       static_cast<GLsizei>(src.getMipWidth(uMip)),
                       static_cast<GLsizei>(src.getMipHeight(uMip)), static_cast<GLsizei>(s.uArraySize));
  }
}

void Context::copySubresourceRegion(Resource* pDestination, uint32_t uDstSubresource, uint32_t uDstX,
                                    uint32_t uDstY, Resource* pSource, uint32_t uSrcSubresource,
                                    const Box* pSourceBox) {
  if (!pDestination || !pSource || pDestination->getKind() != ResourceKind::Texture2D ||
      pSource->getKind() != ResourceKind::Texture2D) {
    RW_LOG_ERROR("CopySubresourceRegion needs two textures");
    return;
  }
  const auto& dst = static_cast<const Texture2D&>(*pDestination);
  const auto& src = static_cast<const Texture2D&>(*pSource);
  const Texture2DDesc& d = dst.getDesc();
  const Texture2DDesc& s = src.getDesc();
  const gl::FormatInfo infoD = gl::textureFormat(d.eFormat, (d.uBindFlags & BindFlag::DepthStencil) != 0),
                       infoS = gl::textureFormat(s.eFormat, (s.uBindFlags & BindFlag::DepthStencil) != 0);
  const uint32_t uDstMip = uDstSubresource % d.uMipLevels, uDstSlice = uDstSubresource / d.uMipLevels;
  const uint32_t uSrcMip = uSrcSubresource % s.uMipLevels, uSrcSlice = uSrcSubresource / s.uMipLevels;
  const uint32_t uSrcWidth = src.getMipWidth(uSrcMip), uSrcHeight = src.getMipHeight(uSrcMip);
  const uint32_t uDstWidth = dst.getMipWidth(uDstMip), uDstHeight = dst.getMipHeight(uDstMip);
  Box box;
  box.uRight = uSrcWidth;
  box.uBottom = uSrcHeight;
  if (pSourceBox) box = *pSourceBox;
  const bool bInside = box.uLeft < box.uRight && box.uTop < box.uBottom && box.uRight <= uSrcWidth &&
                       box.uBottom <= uSrcHeight && uDstX + (box.uRight - box.uLeft) <= uDstWidth &&
                       uDstY + (box.uBottom - box.uTop) <= uDstHeight;
  if (infoD.uBytesPerPixel != infoS.uBytesPerPixel || infoD.uBlockBytes != infoS.uBlockBytes ||
      infoD.bDepth != infoS.bDepth || uDstSlice >= d.uArraySize || uSrcSlice >= s.uArraySize || !bInside) {
    RW_LOG_ERROR("CopySubresourceRegion between textures of different layouts or outside them");
    return;
  }
  // Rows are counted from the top here and from the bottom in the texture.
  const uint32_t uWidth = box.uRight - box.uLeft, uHeight = box.uBottom - box.uTop;
  if (src.storesDecodedBlocks() != dst.storesDecodedBlocks()) {
    copyBlocksAcross(src, uSrcMip, box.uLeft, uSrcHeight - box.uBottom, uSrcSlice, dst, uDstMip, uDstX,
                     uDstHeight - uDstY - uHeight, uDstSlice, uWidth, uHeight, 1);
    return;
  }
  glCopyImageSubData(src.getNativeName(), src.getTarget(), static_cast<GLint>(uSrcMip),
                     static_cast<GLint>(box.uLeft), static_cast<GLint>(uSrcHeight - box.uBottom),
                     static_cast<GLint>(uSrcSlice), dst.getNativeName(), dst.getTarget(),
                     static_cast<GLint>(uDstMip), static_cast<GLint>(uDstX),
                     static_cast<GLint>(uDstHeight - uDstY - uHeight), static_cast<GLint>(uDstSlice),
                     static_cast<GLsizei>(uWidth), static_cast<GLsizei>(uHeight), 1);
}

void Context::generateMips(ShaderResourceView* pView) {
  if (!pView) return;
  glGenerateTextureMipmap(pView->getTexture()->getNativeName());
}

void Context::generateViewMips(ShaderResourceView* pView) {
  if (!pView || pView->getNativeName() == 0) return;
  glGenerateTextureMipmap(pView->getNativeName());
}

} // namespace gpu
