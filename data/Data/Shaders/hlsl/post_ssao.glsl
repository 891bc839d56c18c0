#version 450
// Ambient occlusion from the normals (slot 0) and the depth (slot 1): samples on a hemisphere
// around each point's normal, compared with the depth buffer.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
#if defined(PS_SSAO_QUALITY_HIGH)
  const int samples = 12;
#elif defined(PS_SSAO_QUALITY_MEDIUM)
  const int samples = 8;
#else
  const int samples = 4;
#endif
  float depth = texture(source1, vUv).r;
  if (depth <= 0.0) {
    outColour = vec4(1.0);
    return;
  }
  vec3 position = viewPositionAt(vUv, depth);
  vec3 normal = decodeNormal(texture(source0, vUv).xy);
  float radius = 0.6;
  float occlusion = 0.0;
  for (int i = 0; i < samples; ++i) {
    float a = float(i) * 2.39996 + fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831;
    float r = (float(i) + 0.5) / float(samples);
    vec3 offset = vec3(cos(a), sin(a), 0.6) * r * radius;
    offset = offset - normal * min(dot(offset, normal), 0.0) * 2.0;
    vec3 p = position + offset;
    vec4 clip = camera.projection * vec4(p, 1.0);
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    float sceneDepth = texture(source1, uv).r;
    vec3 scene = viewPositionAt(uv, sceneDepth);
    float closer = scene.z - p.z; // positive: the scene is in front of the sample
    occlusion += step(0.02, closer) * clamp(radius / max(abs(position.z - scene.z), 1e-3), 0.0, 1.0);
  }
  outColour = vec4(vec3(1.0 - occlusion / float(samples)), 1.0);
}
#endif
