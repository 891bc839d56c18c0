#version 450
// Separable blur that keeps depth edges (depth at slot 1).
#include "post_common.glsl"
#ifdef PIXEL_SHADER
vec4 smartBlur(vec2 direction) {
  float centre = texture(source1, vUv).r;
  vec4 sum = vec4(0.0);
  float weight = 0.0;
  for (int i = -4; i <= 4; ++i) {
    vec2 uv = vUv + direction * target.targetSize.zw * float(i);
    float w = 1.0 / (1.0 + abs(texture(source1, uv).r - centre) * 1000.0);
    sum += texture(source0, uv) * w;
    weight += w;
  }
  return sum / weight;
}
void mainHorizontalPS() { outColour = smartBlur(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = smartBlur(vec2(0.0, 1.0)); }
#endif
