#version 450
// Camera-facing billboards: a corner per vertex, centre, size and colour per instance.
#include "material_common.glsl"
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec4 CD0; // centre, size
layout(location = 2) in vec4 CD1; // colour
layout(location = 3) in vec4 CD2; // uv rectangle

void mainVS() {
  vec3 right = camera.inverseView[0].xyz, up = camera.inverseView[1].xyz;
  vec3 world = CD0.xyz + (right * POSITION.x + up * POSITION.y) * CD0.w;
  writeOutputs(vec4(world, 1.0), -camera.inverseView[2].xyz, mix(CD2.xy, CD2.zw, POSITION.xy * 0.5 + 0.5), CD1);
}
#endif
