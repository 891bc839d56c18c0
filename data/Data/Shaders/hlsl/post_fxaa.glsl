#version 450
// Edge smoothing on luminance contrast; its vertex stage makes the full-screen triangle.
#include "post_common.glsl"
#ifdef VERTEX_SHADER
void mainVS() { triangleVS(); }
#endif
#ifdef PIXEL_SHADER
void mainPS() {
  vec2 texel = target.targetSize.zw;
  float centre = luminance(texture(source0, vUv).rgb);
  float north = luminance(texture(source0, vUv + vec2(0, -texel.y)).rgb);
  float south = luminance(texture(source0, vUv + vec2(0, texel.y)).rgb);
  float east = luminance(texture(source0, vUv + vec2(texel.x, 0)).rgb);
  float west = luminance(texture(source0, vUv + vec2(-texel.x, 0)).rgb);
  float range = max(max(max(north, south), max(east, west)), centre) - min(min(min(north, south), min(east, west)), centre);
  if (range < 0.0625) {
    outColour = texture(source0, vUv);
    return;
  }
  vec2 direction = normalize(vec2(north + south - east - west, east + west - north - south) + 1e-5) * texel;
  outColour = (texture(source0, vUv + direction * 0.5) + texture(source0, vUv - direction * 0.5)) * 0.5;
}
#endif
