#version 450
// GUI quads over a blurred copy of the frame (slot 0).
#include "common.glsl"
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 TEXCOORD0;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec2 vUv;
layout(location = 3) out vec2 vScreenUv;
void mainVS() {
  gl_Position = vec4(POSITION.xy, 0.5, 1.0);
  vColour = COLOR;
  vUv = TEXCOORD0;
  vScreenUv = POSITION.xy * 0.5 + 0.5;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec4 vColour;
layout(location = 2) in vec2 vUv;
layout(location = 3) in vec2 vScreenUv;
layout(location = 0) out vec4 outColour;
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
