#pragma once
// Texture uploads shared by the device and the context. Internal to platform/gpu.
#include "platform/gpu/internal/GlFormats.h"

#include <cstdint>

namespace gpu {
class Texture2D;
// How the texture is held in GL: its format's storage, or the uncompressed one its decoded blocks
// are kept in.
gl::FormatInfo storageFormat(const Texture2D& texture);
// Writes a region of one mip of one slice; a row pitch of 0 means tightly packed rows.
void uploadTextureRegion(const Texture2D& texture, uint32_t uMip, uint32_t uLayer, uint32_t uX, uint32_t uY,
                         uint32_t uWidth, uint32_t uHeight, const void* pData, uint32_t uRowPitch);
} // namespace gpu
