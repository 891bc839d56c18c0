#version 450
// Light shafts: the sky's share of the depth (slot 0) smeared towards the sun on screen.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec4 sun = camera.viewProjection * vec4(-perFrame.lightDirection.xyz * 1000.0, 0.0);
  if (sun.w <= 0.0) {
    outColour = vec4(0.0);
    return;
  }
  vec2 sunUv = sun.xy / sun.w * 0.5 + 0.5;
  vec2 stride = (sunUv - vUv) / 24.0;
  vec2 uv = vUv;
  float sum = 0.0;
  for (int i = 0; i < 24; ++i) {
    sum += step(texture(source0, uv).r, 0.0) * (1.0 - float(i) / 24.0);
    uv += stride;
  }
  outColour = vec4(perFrame.godrays.rgb * sum / 24.0 * 0.3, 1.0); // added by the source alpha
}
#endif
