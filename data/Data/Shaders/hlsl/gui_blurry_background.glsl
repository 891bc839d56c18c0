#version 450
// GUI quads over a blurred copy of the frame (slot 0).
#include "gui_quad.glsl"
#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2D image;
#pragma sampler image 6
void mainPS() {
  vec4 sum = vec4(0.0);
  for (int x = -2; x <= 2; ++x)
    for (int y = -2; y <= 2; ++y)
      sum += texture(image, vScreenUv + vec2(x, y) * target.targetSize.zw * 2.0);
  outColour = vec4(sum.rgb / 25.0, 1.0) * vColour;
}
#endif
