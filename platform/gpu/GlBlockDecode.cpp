#include "platform/gpu/internal/GlBlockDecode.h"

#include "platform/gpu/internal/GlFormats.h"

#include <cstring>

namespace gpu::gl {

namespace {

// The block formats' colours and alphas as the driver's sampler decodes them, so that a texture kept
// decoded draws what its blocks drew: 5- and 6-bit channels widened by repeating their top bits, and
// the blended entries stepped from the first end point toward the second in 256ths, truncated (a
// third as 85/256, two thirds as 170/256), not the exact fractions; the three-colour blocks' middle
// colour is the rounded mean.
uint8_t widen5(uint32_t u) { return static_cast<uint8_t>((u << 3) | (u >> 2)); }
uint8_t widen6(uint32_t u) { return static_cast<uint8_t>((u << 2) | (u >> 4)); }

// From a, iWeight 256ths of the way to b, the step rounded toward minus infinity (an arithmetic
// shift), as the sampler rounds it.
uint8_t step(int32_t a, int32_t b, int32_t iWeight) {
  return static_cast<uint8_t>(a + (((b - a) * iWeight) >> 8));
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The colour half of a block (8 bytes) into 16 RGBA texels; alpha is set to 255, or to 0 for the
// transparent texel of a three-colour block when bTransparent. bFourColours forces the four-colour
// blend whatever the order of the end points (the colour half of the BC2 and BC3 blocks).
void decodeColours(const uint8_t* pBlock, bool bFourColours, bool bTransparent, uint8_t (&arrTexels)[16][4]) {
  const uint16_t uColour0 = read16(pBlock), uColour1 = read16(pBlock + 2);
  uint8_t arrPalette[4][4];
  const uint8_t arrEnds[2][3] = {
      {widen5(uColour0 >> 11), widen6((uColour0 >> 5) & 63), widen5(uColour0 & 31)},
      {widen5(uColour1 >> 11), widen6((uColour1 >> 5) & 63), widen5(uColour1 & 31)},
  };
  const bool bFour = bFourColours || uColour0 > uColour1;
  for (int c = 0; c < 3; ++c) {
    const int32_t u0 = arrEnds[0][c], u1 = arrEnds[1][c];
    arrPalette[0][c] = static_cast<uint8_t>(u0);
    arrPalette[1][c] = static_cast<uint8_t>(u1);
    arrPalette[2][c] = bFour ? step(u0, u1, 85) : static_cast<uint8_t>((u0 + u1 + 1) >> 1);
    arrPalette[3][c] = bFour ? step(u0, u1, 170) : 0;
  }
  arrPalette[0][3] = arrPalette[1][3] = arrPalette[2][3] = 255;
  arrPalette[3][3] = (!bFour && bTransparent) ? 0 : 255;
  const uint32_t uIndices = uint32_t(pBlock[4]) | (uint32_t(pBlock[5]) << 8) | (uint32_t(pBlock[6]) << 16) |
                            (uint32_t(pBlock[7]) << 24);
  for (uint32_t i = 0; i < 16; ++i)
    std::memcpy(arrTexels[i], arrPalette[(uIndices >> (2 * i)) & 3], 4);
}

// An 8-byte block of two 8-bit end points and 16 three-bit indices (BC3's alpha, BC4, either
// channel of BC5) into 16 values.
void decodeChannel(const uint8_t* pBlock, uint8_t (&arrValues)[16]) {
  // Sevenths and fifths of the way from the first end point, in 256ths.
  static constexpr int32_t s_arrSevenths[6] = {36, 72, 109, 145, 182, 218};
  static constexpr int32_t s_arrFifths[4] = {51, 102, 153, 204};
  const int32_t u0 = pBlock[0], u1 = pBlock[1];
  uint8_t arrPalette[8];
  arrPalette[0] = static_cast<uint8_t>(u0);
  arrPalette[1] = static_cast<uint8_t>(u1);
  if (u0 > u1) {
    for (uint32_t uCode = 2; uCode < 8; ++uCode)
      arrPalette[uCode] = step(u0, u1, s_arrSevenths[uCode - 2]);
  } else {
    for (uint32_t uCode = 2; uCode < 6; ++uCode)
      arrPalette[uCode] = step(u0, u1, s_arrFifths[uCode - 2]);
    arrPalette[6] = 0;
    arrPalette[7] = 255;
  }
  uint64_t uIndices = 0;
  for (int i = 0; i < 6; ++i)
    uIndices |= uint64_t(pBlock[2 + i]) << (8 * i);
  for (uint32_t i = 0; i < 16; ++i)
    arrValues[i] = arrPalette[(uIndices >> (3 * i)) & 7];
}

} // namespace

uint32_t decodedTexelBytes(Format eFormat) { return decodedTextureFormat(eFormat).uBytesPerPixel; }

void decodeBlocks(Format eFormat, const uint8_t* pBlocks, uint32_t uBlockRowPitch, uint32_t uBlocksWide,
                  uint32_t uBlocksHigh, uint8_t* pTexels) {
  const uint32_t uTexelBytes = decodedTexelBytes(eFormat);
  const size_t uTexelPitch = size_t(uBlocksWide) * 4 * uTexelBytes;
  for (uint32_t uBlockY = 0; uBlockY < uBlocksHigh; ++uBlockY) {
    const uint8_t* pRow = pBlocks + size_t(uBlockY) * uBlockRowPitch;
    for (uint32_t uBlockX = 0; uBlockX < uBlocksWide; ++uBlockX) {
      uint8_t arrRgba[16][4];
      uint8_t arrFirst[16], arrSecond[16];
      switch (eFormat) {
      case Format::BC1_UNorm:
      case Format::BC1_UNorm_SRGB:
        decodeColours(pRow + size_t(uBlockX) * 8, false, true, arrRgba);
        break;
      case Format::BC2_UNorm: {
        const uint8_t* pBlock = pRow + size_t(uBlockX) * 16;
        decodeColours(pBlock + 8, true, false, arrRgba);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t uNibble = (pBlock[i / 2] >> (4 * (i & 1))) & 15;
          arrRgba[i][3] = static_cast<uint8_t>(uNibble | (uNibble << 4));
        }
        break;
      }
      case Format::BC3_UNorm:
      case Format::BC3_UNorm_SRGB: {
        const uint8_t* pBlock = pRow + size_t(uBlockX) * 16;
        decodeColours(pBlock + 8, true, false, arrRgba);
        decodeChannel(pBlock, arrFirst);
        for (uint32_t i = 0; i < 16; ++i)
          arrRgba[i][3] = arrFirst[i];
        break;
      }
      case Format::BC4_UNorm:
        decodeChannel(pRow + size_t(uBlockX) * 8, arrFirst);
        break;
      case Format::BC5_UNorm:
        decodeChannel(pRow + size_t(uBlockX) * 16, arrFirst);
        decodeChannel(pRow + size_t(uBlockX) * 16 + 8, arrSecond);
        break;
      default:
        return;
      }
      for (uint32_t i = 0; i < 16; ++i) {
        uint8_t* pTexel = pTexels + (size_t(uBlockY) * 4 + i / 4) * uTexelPitch +
                          (size_t(uBlockX) * 4 + i % 4) * uTexelBytes;
        if (uTexelBytes == 4) {
          std::memcpy(pTexel, arrRgba[i], 4);
        } else {
          pTexel[0] = arrFirst[i];
          if (uTexelBytes == 2) pTexel[1] = arrSecond[i];
        }
      }
    }
  }
}

} // namespace gpu::gl
