#version 450
// The sky cube map, all six faces at once: the reflection colour map (slot 0) and the light colour
// map (slot 1) by the time of day over the "sky" cube map (slot 2).
#include "post_common.glsl"
#ifdef PIXEL_SHADER
layout(binding = 2) uniform samplerCube skyCube;
#pragma sampler skyCube 6
layout(location = 1) out vec4 outFace1;
layout(location = 2) out vec4 outFace2;
layout(location = 3) out vec4 outFace3;
layout(location = 4) out vec4 outFace4;
layout(location = 5) out vec4 outFace5;

vec3 faceDirection(int face, vec2 uv) {
  vec2 p = uv * 2.0 - 1.0;
  if (face == 0) return vec3(1.0, -p.y, -p.x);
  if (face == 1) return vec3(-1.0, -p.y, p.x);
  if (face == 2) return vec3(p.x, 1.0, p.y);
  if (face == 3) return vec3(p.x, -1.0, -p.y);
  if (face == 4) return vec3(p.x, -p.y, 1.0);
  return vec3(-p.x, -p.y, -1.0);
}

vec4 face(int index) {
  vec3 direction = normalize(faceDirection(index, vUv));
  float t = clamp(perFrame.timeParams.y, 0.0, 1.0);
  vec3 tint = texture(source0, vec2(t, 0.5)).rgb * texture(source1, vec2(t, 0.5)).rgb;
  return vec4(texture(skyCube, direction).rgb * (0.5 + tint), 1.0);
}

void mainPS() {
  outColour = face(0);
  outFace1 = face(1);
  outFace2 = face(2);
  outFace3 = face(3);
  outFace4 = face(4);
  outFace5 = face(5);
}
#endif
