#version 450
// Occluders: flat boxes that only fill the depth buffer, so that whatever lies behind them in the
// view is rejected by the later passes and the picture's clear colour shows in its place (the
// pictures of a tile or a world hide what surrounds it with them). The vertices are the shared
// "PartBillboard" quad (half-float position, uv, normal); with VS_FULL_TRANSFORM the instance
// carries the three rows of its world transform, else the packed placement of a part.
#include "shape_common.glsl"

#ifdef VERTEX_SHADER
in vec4 POSITION;
in vec2 TEXCOORD0;
in vec4 NORMAL;
#ifdef VS_FULL_TRANSFORM
in vec4 LTW0;
in vec4 LTW1;
in vec4 LTW2;
#else
in ivec4 LTWPACKED;
#endif
in uvec4 INSTANCE_DATA;

void mainVS() {
#ifdef VS_FULL_TRANSFORM
  mat4 world = transpose(mat4(LTW0, LTW1, LTW2, vec4(0.0, 0.0, 0.0, 1.0)));
  vec3 body = POSITION.xyz;
#else
  mat3 turn = rotationOfCode(uint(LTWPACKED.w) & 65535u);
  vec3 body = turn * POSITION.xyz + vec3(LTWPACKED.xyz) / 8.0;
  mat4 world = transformPage.transforms[INSTANCE_DATA.y & 1023u];
#endif
  gl_Position = camera.projection * (camera.view * (world * vec4(body, 1.0)));
}
#endif

#ifdef PIXEL_SHADER
// Depth only: nothing is written but the depth the rasteriser gives.
void mainPS() {}

void commonPS() { mainPS(); }
#endif
