// Full-screen passes: the source images at pixel slots 0..3, sampled clamped and linear; uv 0..1
// from the bottom left.
#include "common.glsl"
#ifdef PIXEL_SHADER
layout(location = 0) in vec2 vFullscreenUv;
#define vUv vFullscreenUv
layout(location = 0) out vec4 outColour;
layout(binding = 0) uniform sampler2D source0;
#pragma sampler source0 6
layout(binding = 1) uniform sampler2D source1;
#pragma sampler source1 6
layout(binding = 2) uniform sampler2D source2;
#pragma sampler source2 6
layout(binding = 3) uniform sampler2D source3;
#pragma sampler source3 6

// A separable Gaussian over source0 in steps of the source's texels.
vec4 blur(vec2 direction) {
  const float weights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
  vec2 step = direction / vec2(textureSize(source0, 0));
  vec4 sum = texture(source0, vUv) * weights[0];
  for (int i = 1; i < 5; ++i)
    sum += (texture(source0, vUv + step * float(i)) + texture(source0, vUv - step * float(i))) * weights[i];
  return sum;
}
#endif
