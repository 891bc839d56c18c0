#version 450
// Edge smoothing on luminance contrast; its vertex stage makes the full-screen triangle.
#include "post_common.glsl"
#ifdef VERTEX_SHADER
void mainVS() { triangleVS(); }
#endif
#ifdef PIXEL_SHADER
void mainPS() {
  vec2 texel = 1.0 / vec2(textureSize(source0, 0));
  vec4 centreColour = texture(source0, vUv);
  float centre = luminance(centreColour.rgb);
  float north = luminance(texture(source0, vUv + vec2(0, texel.y)).rgb);
  float south = luminance(texture(source0, vUv - vec2(0, texel.y)).rgb);
  float east = luminance(texture(source0, vUv + vec2(texel.x, 0)).rgb);
  float west = luminance(texture(source0, vUv - vec2(texel.x, 0)).rgb);
  float lo = min(min(min(north, south), min(east, west)), centre);
  float hi = max(max(max(north, south), max(east, west)), centre);
  if (hi - lo < max(0.0625, hi * 0.125)) {
    outColour = centreColour;
    return;
  }
  vec2 direction = vec2(-(north - south), east - west);
  direction = direction / (min(abs(direction.x), abs(direction.y)) + 1e-3);
  direction = clamp(direction, vec2(-2.0), vec2(2.0)) * texel;
  vec4 a = (texture(source0, vUv + direction * (1.0 / 3.0 - 0.5)) + texture(source0, vUv + direction * (2.0 / 3.0 - 0.5))) * 0.5;
  outColour = vec4(a.rgb, centreColour.a);
}
#endif
