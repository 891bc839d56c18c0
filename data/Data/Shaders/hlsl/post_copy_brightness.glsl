#version 450
// The final image onto the back buffer with the user's brightness.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() {
  vec4 colour = texture(source0, vUv);
  outColour = vec4(clamp(colour.rgb * (1.0 + perFrame.previewLight.w * 0.5), 0.0, 1.0), 1.0);
}
#endif
