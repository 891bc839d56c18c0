#version 450
// What glows (the G-buffer's glow at slot 0) and what is brighter than white in the image
// (slot 1), for the bloom.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec4 glow = texture(source0, vUv);
  vec3 image = texture(source1, vUv).rgb;
  outColour = vec4(image * glow.a + max(image - vec3(0.9), vec3(0.0)), 1.0);
}
#endif
