#version 450
// Text: glyph quads in the instance's frame, coloured per instance. A glyph corner (x, y) lies at
// (x, 0, y) of the instance: x to the right, y up (the text hangs down from its first line's top),
// the text facing -y. The glyph sheet (slot 0, one channel: coverage) cuts the glyphs out.
#include "material_common.glsl"
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec2 UV;
layout(location = 2) in vec4 LTW0;
layout(location = 3) in vec4 LTW1;
layout(location = 4) in vec4 LTW2;
layout(location = 5) in vec4 COLOR;
layout(location = 6) in vec4 ASG;

void mainVS() {
  mat4 world = transpose(mat4(LTW0, LTW1, LTW2, vec4(0, 0, 0, 1)));
  writeOutputs(world * vec4(POSITION.x, 0.0, POSITION.y, 1.0), mat3(world) * vec3(0, -1, 0), UV, COLOR);
}
#endif
#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2DArray glyphSheet;
#pragma sampler glyphSheet 1

void textPS() {
  float coverage = texture(glyphSheet, vec3(vUv0, 0.0)).r;
  if (coverage < 0.5) discard;
  vec3 normal = normalize(vNormal);
  if (!gl_FrontFacing) normal = -normal;
#if defined(PS_PERM_DEPTH)
  outColour = vec4(0.0);
#elif defined(PS_PERM_GBUFFER)
  writeGBuffer(vColour.rgb, 0.0, normal, 0.0, 0.3, 0.0);
#else
  outColour = vec4(forwardLight(vColour.rgb, normal, vViewPosition), 1.0);
#if defined(PS_PERM_FORWARD)
  outGlow = vec4(0.0);
#endif
#endif
}
#endif
