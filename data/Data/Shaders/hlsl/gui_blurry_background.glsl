#version 450
// GUI panels over a blurred copy of the frame. Slot 0: the panel skin's texture; slot 1: the
// frame's blurred quarter-size copy, smoothed again here over 5 x 5 of its texels. Block 0: view
// width and height, the skin state's blur threshold (the share of the tint shown over the blurred
// frame) and the global blur fade (1: the blurred frame shows; 0: only the tint, as while a
// loading screen fades in).
#include "gui_quad.glsl"
#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2D skin;
layout(binding = 1) uniform sampler2D image;
#pragma sampler skin 0
#pragma sampler image 0
layout(binding = 0, std140) uniform BlurrySkinParams {
  vec4 blurParams; // view width, view height, blur threshold, blur fade
} blurry;
void mainPS() {
  vec4 tint = texture(skin, vUv) * vColour;
  vec2 texel = 1.0 / vec2(max(textureSize(image, 0), ivec2(1)));
  vec3 sum = vec3(0.0);
  for (int x = -2; x <= 2; ++x)
    for (int y = -2; y <= 2; ++y)
      sum += texture(image, vScreenUv + vec2(x, y) * texel).rgb;
  vec3 blurred = sum / 25.0;
  float threshold = clamp(blurry.blurParams.z, 0.0, 1.0);
  float fade = clamp(blurry.blurParams.w, 0.0, 1.0);
  outColour = vec4(mix(tint.rgb, mix(blurred, tint.rgb, threshold), fade), tint.a);
}
#endif
