#pragma once
// The immediate context: binds, clears, data transfers and draws. Binds stay in force for every
// following draw until changed or cleared; the context applies them to GL when a draw needs them.
// Main thread only, like its device.
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <memory>

namespace gpu {

class Device;

class Context {
public:
  struct State;

  explicit Context(Device& device);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Output merger. Null entries bind nothing at that slot.
  void setRenderTargets(uint32_t uCount, RenderTargetView* const* ppViews, DepthStencilView* pDepth);
  // The bound views (up to kRenderTargetSlots; absent ones null).
  void getRenderTargets(uint32_t uCount, RenderTargetView** ppViews, DepthStencilView** ppDepth) const;
  void setBlendState(BlendState* pState, const float* pBlendFactor, uint32_t uSampleMask);
  void setDepthStencilState(DepthStencilState* pState, uint32_t uStencilRef);

  // Rasteriser.
  void setRasterizerState(RasterizerState* pState);
  void setViewports(uint32_t uCount, const Viewport* pViewports);
  // The bound viewport; false when none is set.
  bool getViewport(Viewport& viewport) const;
  void setScissorRects(uint32_t uCount, const Rect* pRects);

  // Input assembler.
  void setInputLayout(InputLayout* pLayout);
  void setPrimitiveTopology(Topology eTopology);
  void setVertexBuffers(uint32_t uStartSlot, uint32_t uCount, Buffer* const* ppBuffers,
                        const uint32_t* pStrides, const uint32_t* pOffsets);
  void setIndexBuffer(Buffer* pBuffer, Format eFormat, uint32_t uOffset);

  // Shaders and their resources.
  void setVertexShader(VertexShader* pShader);
  void setPixelShader(PixelShader* pShader);
  void setVertexConstantBuffers(uint32_t uStartSlot, uint32_t uCount, Buffer* const* ppBuffers);
  void setPixelConstantBuffers(uint32_t uStartSlot, uint32_t uCount, Buffer* const* ppBuffers);
  // Puts pNew in every constant-buffer slot of either stage that holds pOld.
  void replaceConstantBuffer(const Buffer* pOld, Buffer* pNew);
  void setPixelShaderResources(uint32_t uStartSlot, uint32_t uCount, ShaderResourceView* const* ppViews);
  void setPixelSamplers(uint32_t uStartSlot, uint32_t uCount, SamplerState* const* ppSamplers);

  // Clears ignore the viewport, the scissor rectangle and the write masks.
  void clearRenderTargetView(RenderTargetView* pView, const float arrColor[4]);
  // Clears up to eight views to one colour; views of one size are cleared through one framebuffer,
  // which the driver then sets up once for all of them.
  void clearRenderTargetViews(RenderTargetView* const* ppViews, uint32_t uCount, const float arrColor[4]);
  void clearDepthStencilView(DepthStencilView* pView, uint32_t uFlags, float fDepth, uint8_t uStencil);

  // Buffers with CPU access map in whole; textures map one subresource through a copy that
  // unmap writes back (write maps). Result::InvalidArg when the resource has no such CPU access.
  Result map(Resource* pResource, uint32_t uSubresource, MapType eType, MappedSubresource* pMapped);
  void unmap(Resource* pResource, uint32_t uSubresource);
  // Writes a whole subresource, or the box of it (bytes of buffers, texels of textures).
  void updateSubresource(Resource* pResource, uint32_t uSubresource, const Box* pBox, const void* pData,
                         uint32_t uRowPitch, uint32_t uDepthPitch);
  // Both resources must be of the same kind, size and format class; a mismatch is logged and
  // copies nothing.
  void copyResource(Resource* pDestination, Resource* pSource);
  // Copies a box of texels of one texture subresource into another at (uDstX, uDstY), both counted
  // from the top row as viewports are; whole when pSourceBox is null. The two must have the same
  // texel size; a mismatch or a box outside either is logged and copies nothing.
  void copySubresourceRegion(Resource* pDestination, uint32_t uDstSubresource, uint32_t uDstX, uint32_t uDstY,
                             Resource* pSource, uint32_t uSrcSubresource, const Box* pSourceBox);
  void generateMips(ShaderResourceView* pView);
  // The lower levels of the view's own layers only (one cube of a cube-map array, say), from its
  // most detailed level.
  void generateViewMips(ShaderResourceView* pView);

  void draw(uint32_t uVertexCount, uint32_t uStartVertex);
  void drawInstanced(uint32_t uVertexCountPerInstance, uint32_t uInstanceCount, uint32_t uStartVertex,
                     uint32_t uStartInstance);
  void drawIndexedInstanced(uint32_t uIndexCountPerInstance, uint32_t uInstanceCount, uint32_t uStartIndex,
                            int32_t iBaseVertex, uint32_t uStartInstance);
  // Several runs of vertices of the bound buffers in one call, one instance each.
  void multiDraw(const int32_t* pFirsts, const int32_t* pCounts, uint32_t uRuns);

  // Every bind back to none and every state to its default.
  void clearState();
  void flush();

  // Called by the objects' destructors: forget every bind of the object.
  void forget(const Object* pObject);
  // Drops the framebuffers that hold the texture (it is being destroyed).
  void invalidateFramebuffers(uint64_t uTextureSerial);
  // Drops the program pipelines that use the program (its shader is being destroyed: GL may hand
  // its name out again).
  void forgetProgram(uint32_t uProgram);
  // GL state was changed behind the context's back (present): apply everything again.
  void invalidateAppliedState();

private:
  // The binds recorded since the last draw, each kind applied only when dirty; false when nothing
  // can be drawn (no vertex shader, no target).
  bool applyForDraw();
  void applyFramebuffer();
  void applyViewport();
  void applyRaster();
  void applyBlend();
  void applyDepthStencil();
  void applyProgram();
  void applyInput();
  void applyConstants();
  void applyResources();
  void applySamplers();
  // The framebuffer that holds just these attachments (the one a draw into them uses), made once: a
  // clear then changes no attachment, which would have the driver check the framebuffer again. It
  // is bound for the clear and left bound (the next draw binds its own, if another): binding the
  // draw's back after each clear would have the driver set up both framebuffers once more.
  uint32_t clearFramebuffer(const RenderTargetView* const* ppColors, uint32_t uColorCount,
                            const DepthStencilView* pDepth);
  // The framebuffer of these kRenderTargetSlots colour views (null where none, and from uColorCount
  // on) and depth view, with the size of its first attachment.
  uint32_t framebufferOfViews(const RenderTargetView* const* ppColors, uint32_t uColorCount,
                              const DepthStencilView* pDepth, uint32_t& uWidth, uint32_t& uHeight);

  Device& m_device;
  std::unique_ptr<State> m_pState;
};

} // namespace gpu
