// The GUI quad stages shared by GUI programs: the vertex stage passing colour, texture and screen
// coordinates, and the pixel stage's matching inputs and colour output.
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
#endif
