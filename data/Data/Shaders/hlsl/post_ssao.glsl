#version 450
// Ambient occlusion from the depth (slot 0) and normals (slot 1).
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
#if defined(PS_SSAO_QUALITY_HIGH)
  const int samples = 16;
#elif defined(PS_SSAO_QUALITY_MEDIUM)
  const int samples = 8;
#else
  const int samples = 4;
#endif
  float depth = texture(source0, vUv).r;
  float occlusion = 0.0;
  for (int i = 0; i < samples; ++i) {
    float angle = float(i) * 2.39996;
    vec2 offset = vec2(cos(angle), sin(angle)) * target.targetSize.zw * float(i + 1) * 2.0;
    occlusion += step(depth + 0.0005, texture(source0, vUv + offset).r);
  }
  outColour = vec4(vec3(1.0 - occlusion / float(samples)), 1.0);
}
#endif
