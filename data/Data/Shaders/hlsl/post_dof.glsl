#version 450
// Depth of field: blur by the distance from the focus plane (depth at slot 1).
#include "post_common.glsl"
#ifdef PIXEL_SHADER
vec4 dof(vec2 direction) {
  float blurAmount = clamp(abs(texture(source1, vUv).r - post.params0.x) * post.params0.y, 0.0, 1.0);
  return mix(texture(source0, vUv), blur(direction), blurAmount);
}
void mainHorizontalPS() { outColour = dof(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = dof(vec2(0.0, 1.0)); }
#endif
