// Buffers and textures: creation failures, CPU access, updates of part of a resource, copies and
// mip generation, each checked against the bytes read back.
#include "GpuTestFixture.h"

#include <cstring>

namespace gpu_resource_test {

namespace {

using GpuResourceTest = GpuTest;

// These tests create buffers and textures through device(), change them through context() and
// compare the resulting bytes with expected ones. Data usually goes in by an update, a mapped
// write or a clear, then through copyResource into a staging resource, which is mapped for reading
// and unmapped again. A staging copy is a snapshot, so each change to the source needs a new copy
// before the next read. ASSERT guards the calls whose pointers or mapped memory later lines use,
// while EXPECT covers refusals that leave the test able to go on.
TEST_F(GpuResourceTest, CreationRefusesBadDescriptions) {
  struct Case {
    const char* pName;
    gpu::Texture2DDesc desc;
  };
  // The defaults (one mip, one slice, no misc flags) let each case below break one rule while the
  // rest of its description stays ordinary.
  auto texture = [](uint32_t w, uint32_t h, gpu::Format f, uint32_t uBind, uint32_t uMips = 1,
                    uint32_t uArray = 1, uint32_t uMisc = 0) {
    gpu::Texture2DDesc d;
    d.uWidth = w;
    d.uHeight = h;
    d.eFormat = f;
    d.uBindFlags = uBind;
    d.uMipLevels = uMips;
    d.uArraySize = uArray;
    d.uMiscFlags = uMisc;
    return d;
  };
  // A 4 x 4 texture has levels of 4, 2 and 1 texels, so a fourth mip is one too many. A cube needs
  // 6 faces, so an array of 5 cannot form one.
  const Case arrCases[] = {
      {"zero width", texture(0, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindFlag::ShaderResource)},
      {"too many mips", texture(4, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindFlag::ShaderResource, 4)},
      {"cube of 5 faces", texture(4, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindFlag::ShaderResource, 1, 5,
                                  gpu::ResourceMisc::TextureCube)},
      {"unknown format", texture(4, 4, gpu::Format::Unknown, gpu::BindFlag::ShaderResource)},
      {"colour format as depth", texture(4, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindFlag::DepthStencil)},
  };
  for (const Case& c : arrCases) {
    gpu::Texture2DPtr p;
    EXPECT_EQ(device().createTexture2D(c.desc, nullptr, p), gpu::Result::InvalidArg) << c.pName;
    // A refused creation must also leave the caller's pointer empty, not just return a code.
    EXPECT_FALSE(p) << c.pName;
  }
  // This description passed with other usage would be ordinary; what makes it fail is the null
  // initial data, since an immutable texture cannot be filled later.
  gpu::Texture2DDesc immutable = texture(4, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindFlag::ShaderResource);
  immutable.eUsage = gpu::Usage::Immutable;
  gpu::Texture2DPtr p;
  EXPECT_EQ(device().createTexture2D(immutable, nullptr, p), gpu::Result::InvalidArg);

  gpu::BufferDesc constants;
  constants.uByteWidth = 20; // constant buffers come in 16-byte steps
  constants.uBindFlags = gpu::BindFlag::ConstantBuffer;
  gpu::BufferPtr pBuffer;
  EXPECT_EQ(device().createBuffer(constants, nullptr, pBuffer), gpu::Result::InvalidArg);
  // Zero is a multiple of 16, so the step rule alone would let it through and it needs its own
  // refusal.
  constants.uByteWidth = 0;
  EXPECT_EQ(device().createBuffer(constants, nullptr, pBuffer), gpu::Result::InvalidArg);

  // Views need the matching bind flag.
  auto pPlain = makeTarget(4, 4);
  gpu::DepthStencilViewPtr pDepthView;
  EXPECT_EQ(device().createDepthStencilView(pPlain, nullptr, pDepthView), gpu::Result::InvalidArg);
}

TEST_F(GpuResourceTest, MapNeedsCpuAccessAndReadsWhatWasWritten) {
  const uint32_t arrData[4] = {1, 2, 3, 4};
  auto pDefault = buffer(gpu::BindFlag::VertexBuffer, arrData, sizeof(arrData));
  gpu::MappedSubresource mapped;
  // Both directions are refused because the buffer was made without CPU access; the arguments are
  // otherwise usable.
  EXPECT_EQ(context().map(pDefault.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::InvalidArg);
  EXPECT_EQ(context().map(pDefault.get(), 0, gpu::MapType::WriteDiscard, &mapped), gpu::Result::InvalidArg);

  // The staging buffer has no bind flags and the same byte width as the source, so it serves
  // purely as the CPU-readable end of the copy.
  auto pStaging =
      buffer(0, nullptr, sizeof(arrData), gpu::Usage::Staging, gpu::CpuAccess::Read | gpu::CpuAccess::Write);
  context().copyResource(pStaging.get(), pDefault.get());
  ASSERT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  // A second map before the unmap is refused.
  gpu::MappedSubresource again;
  // The code is InvalidCall and not InvalidArg because the arguments are fine and only the mapped
  // state is wrong. The separate output variable keeps the pointer from the first map intact for
  // the comparison that follows.
  EXPECT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &again), gpu::Result::InvalidCall);
  EXPECT_EQ(std::memcmp(mapped.pData, arrData, sizeof(arrData)), 0);
  context().unmap(pStaging.get(), 0);

  // Part of a buffer updated by a byte box.
  const uint32_t uNine = 9;
  // The right edge is exclusive, so bytes 4 to 7 are replaced, which is element 1 of the uint32_t
  // array: {1, 2, 3, 4} becomes {1, 9, 3, 4}. Both pitches can be 0 because the box holds a single
  // row.
  gpu::Box box;
  box.uLeft = 4;
  box.uRight = 8;
  context().updateSubresource(pDefault.get(), 0, &box, &uNine, 0, 0);
  context().copyResource(pStaging.get(), pDefault.get());
  ASSERT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  const uint32_t arrExpected[4] = {1, 9, 3, 4};
  EXPECT_EQ(std::memcmp(mapped.pData, arrExpected, sizeof(arrExpected)), 0);
  context().unmap(pStaging.get(), 0);
}

TEST_F(GpuResourceTest, TextureUpdatesCopiesAndMips) {
  gpu::Texture2DDesc desc;
  desc.uWidth = desc.uHeight = 4;
  desc.uMipLevels = 0; // full chain: 3 levels
  desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
  desc.uBindFlags = gpu::BindFlag::ShaderResource | gpu::BindFlag::RenderTarget;
  desc.uMiscFlags = gpu::ResourceMisc::GenerateMips;
  gpu::Texture2DPtr pTexture;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
  // The description reports the resolved count, not the 0 that was asked for, so the staging
  // description copied from it below gets the same three levels.
  EXPECT_EQ(pTexture->getDesc().uMipLevels, 3u);

  // Left half white, right half black, written as two boxes with a padded row pitch.
  std::vector<uint8_t> vecWhite(2 * 4 * 4 + 4 * 8, 0);
  // Each row is 8 bytes of texels and 8 of padding, 64 bytes for the four rows. The padding stays
  // 0, so an upload that ignored the pitch would take row 1 from black padding and fail the checks
  // below.
  for (uint32_t y = 0; y < 4; ++y)
    std::memset(vecWhite.data() + y * 16, 255, 8); // pitch 16 for 2 texels
  std::vector<uint8_t> vecBlack(4 * 16, 0);
  // Only alpha is set, giving opaque black. For y = 1 and x = 1 the byte is 16 + 4 + 3 = 23.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 2; ++x)
      vecBlack[y * 16 + x * 4 + 3] = 255;
  // Fields run left, top, front, right, bottom, back with exclusive ends, so the boxes cover
  // columns 0 to 1 and 2 to 3 over all four rows without overlapping.
  gpu::Box left{0, 0, 0, 2, 4, 1}, right{2, 0, 0, 4, 4, 1};
  context().updateSubresource(pTexture.get(), 0, &left, vecWhite.data(), 16, 0);
  context().updateSubresource(pTexture.get(), 0, &right, vecBlack.data(), 16, 0);

  // Read the top level back unflipped (the rows as uploaded).
  gpu::Texture2DDesc stagingDesc = pTexture->getDesc();
  // Size, format and mip count stay as they are because copyResource needs matching layouts; only
  // usage, binding, misc and CPU access change.
  stagingDesc.eUsage = gpu::Usage::Staging;
  stagingDesc.uBindFlags = 0;
  stagingDesc.uMiscFlags = 0;
  stagingDesc.uCpuAccessFlags = gpu::CpuAccess::Read;
  gpu::Texture2DPtr pStaging;
  ASSERT_EQ(device().createTexture2D(stagingDesc, nullptr, pStaging), gpu::Result::Ok);
  context().copyResource(pStaging.get(), pTexture.get());
  gpu::MappedSubresource mapped;
  ASSERT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  EXPECT_EQ(mapped.uRowPitch, 16u);
  const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
  EXPECT_EQ(pBytes[0], 255);
  // Row 3, texel 1 starts at byte 52, in the white half; texel 3 of that row starts at byte 60, in
  // the black half. Its alpha of 255 tells uploaded black from memory that was merely zero.
  EXPECT_EQ(pBytes[3 * 16 + 1 * 4], 255);
  EXPECT_EQ(pBytes[3 * 16 + 3 * 4], 0);
  EXPECT_EQ(pBytes[3 * 16 + 3 * 4 + 3], 255);
  context().unmap(pStaging.get(), 0);

  // The 1 x 1 mip averages both halves.
  gpu::ShaderResourceViewPtr pView;
  ASSERT_EQ(device().createShaderResourceView(pTexture, nullptr, pView), gpu::Result::Ok);
  context().generateMips(pView.get());
  // The staging texture still holds the chain from before generateMips, so it has to be copied
  // again.
  context().copyResource(pStaging.get(), pTexture.get());
  // Subresource 2 is the third level of the only slice, the 1 x 1 mip.
  ASSERT_EQ(context().map(pStaging.get(), 2, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  pBytes = static_cast<const uint8_t*>(mapped.pData);
  // Half white and half black average to 127.5; the tolerance leaves room for rounding over two
  // reductions. Alpha is 255 in both halves, so it must stay exact.
  EXPECT_NEAR(pBytes[0], 128, 2);
  EXPECT_EQ(pBytes[3], 255);
  context().unmap(pStaging.get(), 2);

  // A copy between different layouts is refused and logged.
  auto pSmall = makeTarget(2, 2);
  // The test takes no result from copyResource, so the refusal is observed as a rise over this
  // count, which is read after the small target is made.
  const size_t uErrors = m_log.errorCount();
  context().copyResource(pSmall.get(), pTexture.get());
  EXPECT_GT(m_log.errorCount(), uErrors);
}

TEST_F(GpuResourceTest, MappedTextureWritesReachTheGpu) {
  gpu::Texture2DDesc desc;
  desc.uWidth = desc.uHeight = 2;
  desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
  desc.eUsage = gpu::Usage::Dynamic;
  desc.uBindFlags = gpu::BindFlag::ShaderResource;
  desc.uCpuAccessFlags = gpu::CpuAccess::Write;
  gpu::Texture2DPtr pTexture;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
  gpu::MappedSubresource mapped;
  ASSERT_EQ(context().map(pTexture.get(), 0, gpu::MapType::WriteDiscard, &mapped), gpu::Result::Ok);
  // The depth pitch is the byte size of the whole level, so the fill covers both rows whatever the
  // row pitch is. A discard map does not keep the old contents, so every texel has to be written.
  std::memset(mapped.pData, 0x40, mapped.uDepthPitch);
  context().unmap(pTexture.get(), 0);

  // Reusing the description keeps size and format equal to the source, as the copy requires.
  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  gpu::Texture2DPtr pStaging;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
  context().copyResource(pStaging.get(), pTexture.get());
  ASSERT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  // With rows of 8 bytes, byte 15 is the alpha of the last texel (8 + 4 + 3), so the write reached
  // the end of the texture.
  EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[15], 0x40);
  context().unmap(pStaging.get(), 0);
}

TEST_F(GpuResourceTest, ClearsIgnoreScissorAndTargetSlices) {
  // A two-slice array target: clearing slice 1 leaves slice 0 alone, whatever the scissor says.
  gpu::Texture2DDesc desc;
  desc.uWidth = desc.uHeight = 4;
  desc.uArraySize = 2;
  desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
  desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
  gpu::Texture2DPtr pArray;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pArray), gpu::Result::Ok);
  gpu::RenderTargetViewDesc slice0, slice1;
  slice0.eDimension = slice1.eDimension = gpu::ViewDimension::Texture2DArray;
  slice1.uFirstArraySlice = 1;
  gpu::RenderTargetViewPtr pView0, pView1;
  ASSERT_EQ(device().createRenderTargetView(pArray, &slice0, pView0), gpu::Result::Ok);
  ASSERT_EQ(device().createRenderTargetView(pArray, &slice1, pView1), gpu::Result::Ok);
  // The rectangle admits only the first texel, while the checks look at the last one, so a clear
  // that obeyed the scissor would be caught.
  const gpu::Rect tiny{0, 0, 1, 1};
  context().setScissorRects(1, &tiny);
  const float arrRed[4] = {1, 0, 0, 1}, arrBlue[4] = {0, 0, 1, 1};
  // Slice 1 is cleared second, so a clear that spilled over into slice 0 would replace its red
  // with blue.
  context().clearRenderTargetView(pView0.get(), arrRed);
  context().clearRenderTargetView(pView1.get(), arrBlue);

  desc.eUsage = gpu::Usage::Staging;
  desc.uBindFlags = 0;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read;
  gpu::Texture2DPtr pStaging;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
  context().copyResource(pStaging.get(), pArray.get());
  gpu::MappedSubresource mapped;
  ASSERT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[15 * 4], 255); // last texel red
  context().unmap(pStaging.get(), 0);
  ASSERT_EQ(context().map(pStaging.get(), 1, gpu::MapType::Read, &mapped), gpu::Result::Ok); // slice 1
  EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[15 * 4 + 2], 255); // last texel blue
  EXPECT_EQ(static_cast<const uint8_t*>(mapped.pData)[15 * 4], 0);
  context().unmap(pStaging.get(), 1);
}

TEST_F(GpuResourceTest, SrgbViewOfATypelessTargetEncodesWhatItStores) {
  // Both views of one typeless texture: the sRGB one stores 0.5 encoded, the plain one as is.
  auto pTexture = makeTarget(4, 4, gpu::Format::R8G8B8A8_Typeless);
  // The texture's format is typeless, so each view's format decides how the same bytes are
  // written.
  gpu::RenderTargetViewDesc srgb, plain;
  srgb.eFormat = gpu::Format::R8G8B8A8_UNorm_SRGB;
  plain.eFormat = gpu::Format::R8G8B8A8_UNorm;
  gpu::RenderTargetViewPtr pSrgb, pPlain;
  ASSERT_EQ(device().createRenderTargetView(pTexture, &srgb, pSrgb), gpu::Result::Ok);
  ASSERT_EQ(device().createRenderTargetView(pTexture, &plain, pPlain), gpu::Result::Ok);
  const float arrHalf[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  context().clearRenderTargetView(pSrgb.get(), arrHalf);
  // Linear 0.5 encodes to about 0.735 in sRGB, and 0.735 x 255 is about 188. The plain view below
  // stores 0.5 x 255 = 127.5, read as 128 within the tolerance.
  EXPECT_NEAR(readPixels(pTexture)[0][0], 188, 1);
  context().clearRenderTargetView(pPlain.get(), arrHalf);
  EXPECT_NEAR(readPixels(pTexture)[0][0], 128, 1);

  // Drawing through the sRGB view encodes too.
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  auto pColor = buffer(gpu::BindFlag::ConstantBuffer, arrHalf, sizeof(arrHalf));
  gpu::Buffer* p = pColor.get();
  context().setPixelConstantBuffers(0, 1, &p);
  gpu::RenderTargetView* pView = pSrgb.get();
  // The draw must go through the sRGB view. The last clear left 128 in the texture, so finding 188
  // afterwards proves that the draw wrote and encoded it.
  context().setRenderTargets(1, &pView, nullptr);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  EXPECT_NEAR(readPixels(pTexture)[0][0], 188, 1);

  // A depth format is no colour view.
  gpu::RenderTargetViewDesc depth;
  depth.eFormat = gpu::Format::D32_Float;
  gpu::RenderTargetViewPtr pBad;
  EXPECT_EQ(device().createRenderTargetView(pTexture, &depth, pBad), gpu::Result::InvalidArg);
}

} // namespace

} // namespace gpu_resource_test
