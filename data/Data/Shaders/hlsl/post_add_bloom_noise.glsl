#version 450
// The bloom (slot 0) added to the image, with a little upscale noise (slot 1) against banding.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec2 noiseUv = gl_FragCoord.xy / vec2(textureSize(source1, 0));
  float noise = (texture(source1, noiseUv).r - 0.5) / 255.0;
  // Alpha 1: the add blends by the source alpha.
  outColour = vec4(texture(source0, vUv).rgb * 0.6 + vec3(noise), 1.0);
}
#endif
