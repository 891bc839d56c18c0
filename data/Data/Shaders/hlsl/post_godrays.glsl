#version 450
// Light shafts: samples towards the sun position on screen.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec2 toSun = (post.params0.xy - vUv) / 16.0;
  vec4 sum = vec4(0.0);
  vec2 uv = vUv;
  for (int i = 0; i < 16; ++i) {
    sum += texture(source0, uv) * (1.0 - float(i) / 16.0);
    uv += toSun;
  }
  outColour = sum / 16.0 * post.params0.z;
}
#endif
