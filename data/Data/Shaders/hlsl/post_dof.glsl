#version 450
// Depth of field: the far distance (depth at slot 1) blurred a little.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
vec4 dof(vec2 direction) {
  float distance = -viewPositionAt(vUv, texture(source1, vUv).r).z;
  float amount = clamp((distance - 300.0) / 1200.0, 0.0, 1.0) * 0.6;
  return mix(texture(source0, vUv), blur(direction), amount);
}
void mainHorizontalPS() { outColour = dof(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = dof(vec2(0.0, 1.0)); }
#endif
