#version 450
// Debug lines: position and colour per vertex; hidden parts fade against the depth at slot 0.
#include "common.glsl"
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec4 vScreen;
void mainVS() {
  gl_Position = camera.viewProjection * vec4(POSITION, 1.0);
  vColour = COLOR.wzyx; // the colour word: red in bits 24-31 ... alpha in 0-7
  vScreen = gl_Position;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec4 vColour;
layout(location = 2) in vec4 vScreen;
layout(location = 0) out vec4 outColour;
layout(binding = 0) uniform sampler2D sceneDepth;
#pragma sampler sceneDepth 1
void mainPS() {
  float depth = texture(sceneDepth, vScreen.xy / vScreen.w * 0.5 + 0.5).r;
  float hidden = step(vScreen.z / vScreen.w, depth);
  outColour = vec4(vColour.rgb, vColour.a * mix(1.0, 0.3, hidden));
}
#endif
