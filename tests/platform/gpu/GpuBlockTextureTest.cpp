// Block-compressed textures on a software rasteriser, which the device keeps decoded in GL: what
// the texels and the frames show must be what the driver shows for the same blocks kept compressed
// in a texture of its own, and what the CPU reads back must be the blocks it wrote.
#include "GpuTestFixture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace gpu_block_texture_test {

namespace {

using Blocks = std::vector<uint8_t>;

// A 16 x 8 array of two slices with its five mips: every case's blocks lead its first mip, a
// generator's fill the rest, so that both end point orders and every index are met at every size.
constexpr uint32_t kWidth = 16, kHeight = 8, kSlices = 2, kMips = 5;

struct BlockCase {
  const char* pName;
  gpu::Format eFormat;
  uint32_t uBlockBytes;
  GLenum eCompressed; // the driver's own format for the blocks
  Blocks leading;     // whole blocks
};

void put16(Blocks& blocks, uint16_t u) {
  blocks.push_back(static_cast<uint8_t>(u & 0xFF));
  blocks.push_back(static_cast<uint8_t>(u >> 8));
}
void put32(Blocks& blocks, uint32_t u) {
  for (int i = 0; i < 4; ++i)
    blocks.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
// A colour half: end points and every index in turn (0, 1, 2, 3 along each row).
void colours(Blocks& blocks, uint16_t u0, uint16_t u1, uint32_t uIndices = 0xE4E4E4E4u) {
  put16(blocks, u0);
  put16(blocks, u1);
  put32(blocks, uIndices);
}
// A channel half: end points and the indices 0..7, 7..0.
void channel(Blocks& blocks, uint8_t u0, uint8_t u1) {
  blocks.push_back(u0);
  blocks.push_back(u1);
  uint64_t uIndices = 0;
  for (uint64_t i = 0; i < 16; ++i)
    uIndices |= (i < 8 ? i : 15 - i) << (3 * i);
  for (int i = 0; i < 6; ++i)
    blocks.push_back(static_cast<uint8_t>(uIndices >> (8 * i)));
}

// Colours whose blends leave remainders in every channel: 0xF81F (magenta) and 0x07E0 (green),
// 0x8410 and 0x7BEF (greys a step apart), 0x1234 and 0xFEDC.
Blocks bc1Blocks() {
  Blocks b;
  colours(b, 0xF81F, 0x07E0);              // four colours (first end point greater)
  colours(b, 0x07E0, 0xF81F);              // three colours and the transparent texel
  colours(b, 0x7BEF, 0x8410, 0xA4A4A4A4u); // three colours, indices 0..2 only
  colours(b, 0x1234, 0x1234);              // equal ends: three-colour blocks too
  colours(b, 0xFEDC, 0x1234);
  return b;
}
Blocks bc2Blocks() {
  Blocks b;
  put32(b, 0x76543210u);
  put32(b, 0xFEDCBA98u);
  colours(b, 0x07E0, 0xF81F); // four colours whatever the order
  put32(b, 0x0F0F0F0Fu);
  put32(b, 0xA5A5A5A5u);
  colours(b, 0x7BEF, 0x8410);
  return b;
}
Blocks bc3Blocks() {
  Blocks b;
  channel(b, 200, 13); // eight alphas
  colours(b, 0x07E0, 0xF81F);
  channel(b, 13, 200); // six alphas, 0 and 255
  colours(b, 0x7BEF, 0x8410);
  channel(b, 77, 77);
  colours(b, 0xF81F, 0x07E0);
  return b;
}
// A BC5 block is two of these, so the same bytes serve it: both orders, equal ends and ends a step
// apart in each channel.
Blocks channelBlocks() {
  Blocks b;
  channel(b, 250, 3);
  channel(b, 3, 250);
  channel(b, 128, 128);
  channel(b, 1, 0);
  return b;
}

const std::vector<BlockCase>& blockCases() {
  static const std::vector<BlockCase> s_cases = {
      {"BC1", gpu::Format::BC1_UNorm, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, bc1Blocks()},
      {"BC1 sRGB", gpu::Format::BC1_UNorm_SRGB, 8, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, bc1Blocks()},
      {"BC2", gpu::Format::BC2_UNorm, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, bc2Blocks()},
      {"BC3", gpu::Format::BC3_UNorm, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, bc3Blocks()},
      {"BC3 sRGB", gpu::Format::BC3_UNorm_SRGB, 16, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, bc3Blocks()},
      {"BC4", gpu::Format::BC4_UNorm, 8, GL_COMPRESSED_RED_RGTC1, channelBlocks()},
      {"BC5", gpu::Format::BC5_UNorm, 16, GL_COMPRESSED_RG_RGTC2, channelBlocks()},
  };
  return s_cases;
}

uint32_t mipSide(uint32_t uSide, uint32_t uMip) { return std::max(uSide >> uMip, 1u); }
uint32_t blocksOf(uint32_t uSide) { return (uSide + 3) / 4; }

// Every subresource's blocks, slice by slice and mip by mip as the device takes them; the case's
// blocks first, then bytes of a fixed generator.
std::vector<Blocks> subresourceBlocks(const BlockCase& c) {
  std::vector<Blocks> vecBlocks;
  uint32_t uState = 12345u;
  for (uint32_t uSlice = 0; uSlice < kSlices; ++uSlice) {
    for (uint32_t uMip = 0; uMip < kMips; ++uMip) {
      Blocks blocks(size_t(blocksOf(mipSide(kWidth, uMip))) * blocksOf(mipSide(kHeight, uMip)) *
                    c.uBlockBytes);
      for (uint8_t& u : blocks) {
        uState = uState * 1664525u + 1013904223u;
        u = static_cast<uint8_t>(uState >> 24);
      }
      if (uSlice == 0 && uMip == 0) std::memcpy(blocks.data(), c.leading.data(), c.leading.size());
      vecBlocks.push_back(std::move(blocks));
    }
  }
  return vecBlocks;
}

// The case's array (kWidth x kHeight, kMips mips, kSlices slices), sampled by shaders.
gpu::Texture2DDesc arrayDesc(const BlockCase& c) {
  gpu::Texture2DDesc desc;
  desc.uWidth = kWidth;
  desc.uHeight = kHeight;
  desc.uMipLevels = kMips;
  desc.uArraySize = kSlices;
  desc.eFormat = c.eFormat;
  desc.uBindFlags = gpu::BindFlag::ShaderResource;
  return desc;
}

class GpuBlockTextureTest : public GpuTest {
protected:
  void TearDown() override {
    for (GLuint uName : m_vecPlain)
      glDeleteTextures(1, &uName);
    if (m_uProgram) {
      glDeleteProgram(m_uProgram);
      glDeleteProgram(m_uVertexProgram);
      glDeleteProgramPipelines(1, &m_uPipeline);
      glDeleteVertexArrays(1, &m_uVertexArray);
      glDeleteFramebuffers(1, &m_uFramebuffer);
      glDeleteSamplers(1, &m_uSampler);
    }
    if (m_pDevice) context().invalidateAppliedState();
    GpuTest::TearDown();
  }

  gpu::Texture2DPtr deviceTexture(const BlockCase& c, const std::vector<Blocks>& vecBlocks) {
    const gpu::Texture2DDesc desc = arrayDesc(c);
    std::vector<gpu::SubresourceData> vecData;
    for (uint32_t i = 0; i < vecBlocks.size(); ++i) {
      const uint32_t uMip = i % kMips;
      vecData.push_back({vecBlocks[i].data(), blocksOf(mipSide(kWidth, uMip)) * c.uBlockBytes, 0});
    }
    gpu::Texture2DPtr pTexture;
    EXPECT_EQ(device().createTexture2D(desc, vecData.data(), pTexture), gpu::Result::Ok) << c.pName;
    return pTexture;
  }

  // The same blocks in a texture of the driver's compressed format.
  GLuint plainTexture(const BlockCase& c, const std::vector<Blocks>& vecBlocks) {
    GLuint uName = 0;
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &uName);
    m_vecPlain.push_back(uName);
    glTextureStorage3D(uName, kMips, c.eCompressed, kWidth, kHeight, kSlices);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (uint32_t i = 0; i < vecBlocks.size(); ++i) {
      const uint32_t uMip = i % kMips, uSlice = i / kMips;
      glCompressedTextureSubImage3D(uName, uMip, 0, 0, uSlice, mipSide(kWidth, uMip), mipSide(kHeight, uMip),
                                    1, c.eCompressed, GLsizei(vecBlocks[i].size()), vecBlocks[i].data());
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.pName;
    return uName;
  }

  // A mip of every slice as the driver reads it back as RGBA8.
  static std::vector<uint8_t> texels(GLuint uName, uint32_t uMip) {
    std::vector<uint8_t> vecTexels(size_t(mipSide(kWidth, uMip)) * mipSide(kHeight, uMip) * kSlices * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTextureImage(uName, GLint(uMip), GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(vecTexels.size()),
                      vecTexels.data());
    return vecTexels;
  }

  // The sampler's results, as floats, of a program drawing one slice of a texture into a float
  // target of uWidth x uHeight: texelFetch of each texel of a mip, or bilinear samples between the
  // texels (the target twice the mip's size, every pixel an eighth of a texel off a centre or a midpoint).
  std::vector<float> sampled(GLuint uTexture, uint32_t uMip, uint32_t uSlice, bool bFiltered) {
    const uint32_t uWidth = mipSide(kWidth, uMip) * (bFiltered ? 2 : 1);
    const uint32_t uHeight = mipSide(kHeight, uMip) * (bFiltered ? 2 : 1);
    if (!m_uProgram) {
      const char* szVertex = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0);
})";
      const char* szPixel = R"(#version 450
layout(binding = 0) uniform sampler2DArray source;
layout(location = 0) uniform ivec3 at; // mip, slice, filtered
layout(location = 0) out vec4 outColor;
void main() {
  if (at.z == 0) {
    outColor = texelFetch(source, ivec3(gl_FragCoord.xy, at.y), at.x);
  } else {
    vec2 size = vec2(textureSize(source, at.x).xy);
    vec2 uv = (gl_FragCoord.xy * 0.5 + 0.125) / size;
    outColor = textureLod(source, vec3(uv, float(at.y)), float(at.x));
  }
})";
      m_uVertexProgram = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &szVertex);
      m_uProgram = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &szPixel);
      glCreateProgramPipelines(1, &m_uPipeline);
      glUseProgramStages(m_uPipeline, GL_VERTEX_SHADER_BIT, m_uVertexProgram);
      glUseProgramStages(m_uPipeline, GL_FRAGMENT_SHADER_BIT, m_uProgram);
      glCreateVertexArrays(1, &m_uVertexArray);
      glCreateFramebuffers(1, &m_uFramebuffer);
      glCreateSamplers(1, &m_uSampler);
      glSamplerParameteri(m_uSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
      glSamplerParameteri(m_uSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glSamplerParameteri(m_uSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glSamplerParameteri(m_uSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    GLuint uTarget = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &uTarget);
    glTextureStorage2D(uTarget, 1, GL_RGBA32F, GLsizei(uWidth), GLsizei(uHeight));
    glNamedFramebufferTexture(m_uFramebuffer, GL_COLOR_ATTACHMENT0, uTarget, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_uFramebuffer);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, GLsizei(uWidth), GLsizei(uHeight));
    glUseProgram(0);
    glBindProgramPipeline(m_uPipeline);
    glProgramUniform3i(m_uProgram, 0, GLint(uMip), GLint(uSlice), bFiltered ? 1 : 0);
    glBindVertexArray(m_uVertexArray);
    glBindTextureUnit(0, uTexture);
    glBindSampler(0, m_uSampler);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<float> vecPixels(size_t(uWidth) * uHeight * 4);
    glGetTextureImage(uTarget, 0, GL_RGBA, GL_FLOAT, GLsizei(vecPixels.size() * sizeof(float)),
                      vecPixels.data());
    glDeleteTextures(1, &uTarget);
    return vecPixels;
  }

  std::vector<GLuint> m_vecPlain;
  GLuint m_uProgram = 0, m_uVertexProgram = 0, m_uPipeline = 0, m_uVertexArray = 0, m_uFramebuffer = 0,
         m_uSampler = 0;
};

// The first texel of two byte runs that differ, as "index: a vs b", or the empty text.
template <typename T> std::string firstDifference(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
      return "value " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return {};
}

TEST_F(GpuBlockTextureTest, TheDeviceKeepsDecodedTexelsTheDriverDecodesFromTheBlocks) {
  ASSERT_TRUE(device().getAdapterInfo().bSoftwareRasterizer) << device().getAdapterInfo().sDescription;
  for (const BlockCase& c : blockCases()) {
    const std::vector<Blocks> vecBlocks = subresourceBlocks(c);
    const gpu::Texture2DPtr pTexture = deviceTexture(c, vecBlocks);
    ASSERT_TRUE(pTexture) << c.pName;
    EXPECT_TRUE(pTexture->storesDecodedBlocks()) << c.pName;
    EXPECT_EQ(pTexture->getDesc().eFormat, c.eFormat) << c.pName;
    const GLuint uPlain = plainTexture(c, vecBlocks);
    for (uint32_t uMip = 0; uMip < kMips; ++uMip)
      EXPECT_EQ(firstDifference(texels(pTexture->getNativeName(), uMip), texels(uPlain, uMip)), "")
          << c.pName << ", mip " << uMip;
  }
}

TEST_F(GpuBlockTextureTest, AQuadSamplingDecodedBlocksDrawsWhatTheCompressedBlocksDraw) {
  ASSERT_TRUE(device().getAdapterInfo().bSoftwareRasterizer);
  for (const BlockCase& c : blockCases()) {
    const std::vector<Blocks> vecBlocks = subresourceBlocks(c);
    const gpu::Texture2DPtr pTexture = deviceTexture(c, vecBlocks);
    ASSERT_TRUE(pTexture) << c.pName;
    const GLuint uPlain = plainTexture(c, vecBlocks);
    for (uint32_t uMip = 0; uMip < kMips; uMip += 2)
      for (uint32_t uSlice = 0; uSlice < kSlices; ++uSlice)
        for (bool bFiltered : {false, true})
          EXPECT_EQ(firstDifference(sampled(pTexture->getNativeName(), uMip, uSlice, bFiltered),
                                    sampled(uPlain, uMip, uSlice, bFiltered)),
                    "")
              << c.pName << ", mip " << uMip << ", slice " << uSlice
              << (bFiltered ? ", filtered" : ", fetched");
  }
}

// Decoded texels take four to eight times their blocks' memory: a texture whose texels would take
// more than 64 MiB keeps its blocks (a 4096 x 4096 BC1 texture's take 64 MiB, two slices 128).
TEST_F(GpuBlockTextureTest, ATextureTooLargeToKeepDecodedKeepsItsBlocks) {
  gpu::Texture2DDesc desc;
  desc.uWidth = 4096;
  desc.uHeight = 4096;
  desc.uMipLevels = 1;
  desc.eFormat = gpu::Format::BC1_UNorm;
  desc.uBindFlags = gpu::BindFlag::ShaderResource;
  for (uint32_t uSlices : {1u, 2u}) {
    desc.uArraySize = uSlices;
    gpu::Texture2DPtr pTexture;
    ASSERT_EQ(device().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok) << uSlices;
    EXPECT_EQ(pTexture->storesDecodedBlocks(), uSlices == 1) << uSlices;
    GLint iCompressed = -1;
    glGetTextureLevelParameteriv(pTexture->getNativeName(), 0, GL_TEXTURE_COMPRESSED, &iCompressed);
    EXPECT_EQ(iCompressed != 0, uSlices == 2) << uSlices;
  }
}

// Writes after creation decode as the initial data did: a box of blocks, and a mapped mip.
TEST_F(GpuBlockTextureTest, UpdatedBoxesAndMappedWritesAreDecodedToo) {
  const BlockCase& c = blockCases()[3]; // BC3
  const std::vector<Blocks> vecBlocks = subresourceBlocks(c);
  gpu::Texture2DDesc desc = arrayDesc(c);
  desc.eUsage = gpu::Usage::Dynamic;
  desc.uCpuAccessFlags = gpu::CpuAccess::Write;
  gpu::Texture2DPtr pTexture;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
  ASSERT_TRUE(pTexture->storesDecodedBlocks());
  std::vector<Blocks> vecExpected = vecBlocks;
  for (uint32_t i = 0; i < vecBlocks.size(); ++i) {
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context().map(pTexture.get(), i, gpu::MapType::WriteDiscard, &mapped), gpu::Result::Ok);
    ASSERT_EQ(mapped.uDepthPitch, vecBlocks[i].size()) << "subresource " << i;
    std::memcpy(mapped.pData, vecBlocks[i].data(), vecBlocks[i].size());
    context().unmap(pTexture.get(), i);
  }
  // Slice 1's top mip: the right half of both its block rows from the first slice's leading
  // blocks, given with rows padded to 40 bytes.
  std::vector<uint8_t> vecBox(40 * 2, 0);
  std::memcpy(vecBox.data(), c.leading.data(), 32);
  std::memcpy(vecBox.data() + 40, c.leading.data() + 32, 32);
  const gpu::Box box{8, 0, 0, 16, 8, 1};
  context().updateSubresource(pTexture.get(), kMips, &box, vecBox.data(), 40, 0);
  std::memcpy(vecExpected[kMips].data() + 2 * 16, c.leading.data(), 32);
  std::memcpy(vecExpected[kMips].data() + 4 * 16 + 2 * 16, c.leading.data() + 32, 32);

  const GLuint uPlain = plainTexture(c, vecExpected);
  for (uint32_t uMip = 0; uMip < kMips; ++uMip)
    EXPECT_EQ(firstDifference(texels(pTexture->getNativeName(), uMip), texels(uPlain, uMip)), "")
        << "mip " << uMip;
}

// A texture the CPU reads keeps its blocks as written; a copy from it into a texture kept decoded
// decodes them, and a copy back the other way is refused, as it could not give the blocks again.
TEST_F(GpuBlockTextureTest, ReadableBlockTexturesKeepTheirBytesAndCopyIntoDecodedOnes) {
  const BlockCase& c = blockCases()[0]; // BC1
  const std::vector<Blocks> vecBlocks = subresourceBlocks(c);
  gpu::Texture2DDesc desc = arrayDesc(c);
  desc.uBindFlags = 0;
  desc.eUsage = gpu::Usage::Staging;
  desc.uCpuAccessFlags = gpu::CpuAccess::Read | gpu::CpuAccess::Write;
  gpu::Texture2DPtr pStaging;
  ASSERT_EQ(device().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
  EXPECT_FALSE(pStaging->storesDecodedBlocks());
  for (uint32_t i = 0; i < vecBlocks.size(); ++i) {
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context().map(pStaging.get(), i, gpu::MapType::Write, &mapped), gpu::Result::Ok);
    std::memcpy(mapped.pData, vecBlocks[i].data(), vecBlocks[i].size());
    context().unmap(pStaging.get(), i);
  }
  for (uint32_t i = 0; i < vecBlocks.size(); ++i) {
    gpu::MappedSubresource mapped;
    ASSERT_EQ(context().map(pStaging.get(), i, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    EXPECT_EQ(firstDifference(Blocks(pBytes, pBytes + vecBlocks[i].size()), vecBlocks[i]), "")
        << "subresource " << i;
    context().unmap(pStaging.get(), i);
  }

  const GLuint uPlain = plainTexture(c, vecBlocks);
  std::vector<Blocks> vecZero = vecBlocks;
  for (Blocks& blocks : vecZero)
    std::fill(blocks.begin(), blocks.end(), uint8_t(0));
  const gpu::Texture2DPtr pWhole = deviceTexture(c, vecZero);
  ASSERT_TRUE(pWhole && pWhole->storesDecodedBlocks());
  context().copyResource(pWhole.get(), pStaging.get());
  for (uint32_t uMip = 0; uMip < kMips; ++uMip)
    EXPECT_EQ(firstDifference(texels(pWhole->getNativeName(), uMip), texels(uPlain, uMip)), "")
        << "mip " << uMip;

  // One block row of slice 1 (rows counted from the top), to the same place of the other slice's
  // texture, and between two textures kept decoded.
  const gpu::Texture2DPtr pPart = deviceTexture(c, vecBlocks);
  const gpu::Texture2DPtr pFromDecoded = deviceTexture(c, vecBlocks);
  const gpu::Box box{0, 4, 0, 16, 8, 1};
  context().copySubresourceRegion(pPart.get(), 0, 0, 4, pStaging.get(), kMips, &box);
  context().copySubresourceRegion(pFromDecoded.get(), 0, 0, 4, pWhole.get(), kMips, &box);
  const std::vector<uint8_t> vecPlain = texels(uPlain, 0);
  const size_t uSliceBytes = size_t(kWidth) * kHeight * 4;
  // GL's rows 0-3 of a slice are its rows 4-7 counted from the top.
  std::vector<uint8_t> vecExpected = vecPlain;
  std::memcpy(vecExpected.data(), vecPlain.data() + uSliceBytes, uSliceBytes / 2);
  EXPECT_EQ(firstDifference(texels(pPart->getNativeName(), 0), vecExpected), "");
  EXPECT_EQ(firstDifference(texels(pFromDecoded->getNativeName(), 0), vecExpected), "");

  const size_t uErrors = m_log.errorCount();
  context().copyResource(pStaging.get(), pWhole.get());
  EXPECT_GT(m_log.errorCount(), uErrors);
  gpu::MappedSubresource mapped;
  ASSERT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
  const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
  EXPECT_EQ(firstDifference(Blocks(pBytes, pBytes + vecBlocks[0].size()), vecBlocks[0]), "");
  context().unmap(pStaging.get(), 0);
}

} // namespace

} // namespace gpu_block_texture_test
