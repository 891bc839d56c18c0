#version 450
// A separable blur of the occlusion (slot 0) that keeps depth edges (depth at slot 1).
#include "post_common.glsl"
#ifdef PIXEL_SHADER
vec4 smartBlur(vec2 direction) {
  vec2 texel = direction / vec2(textureSize(source0, 0));
  float centre = viewPositionAt(vUv, texture(source1, vUv).r).z;
  vec4 sum = vec4(0.0);
  float weight = 0.0;
  for (int i = -4; i <= 4; ++i) {
    vec2 uv = vUv + texel * float(i);
    float d = viewPositionAt(uv, texture(source1, uv).r).z;
    float w = 1.0 / (1.0 + abs(d - centre) * 8.0);
    sum += texture(source0, uv) * w;
    weight += w;
  }
  return sum / weight;
}
void mainHorizontalPS() { outColour = smartBlur(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = smartBlur(vec2(0.0, 1.0)); }
#endif
