#version 450
// Text: glyph quads in the instance's frame, coloured per instance.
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
  writeOutputs(world * vec4(POSITION, 0.0, 1.0), mat3(world) * vec3(0, 0, 1), UV, COLOR * vec4(1, 1, 1, ASG.a));
}
#endif
