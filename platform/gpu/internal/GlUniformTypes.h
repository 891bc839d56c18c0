#pragma once
// What the shader reflection reads from a uniform's GL type. Internal to platform/gpu.
#include <cstdint>

namespace gpu::gl {

// The bytes a uniform of this type takes in a block (16 for a type not listed).
uint32_t uniformTypeSize(uint32_t eType);
// Whether the type is one of the sampler types a shader's textures are bound through.
bool isSamplerUniformType(uint32_t eType);

} // namespace gpu::gl
