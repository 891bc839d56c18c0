#version 450
// The quarter-size copy of the image and its blur passes.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainDownsamplePS() {
  vec2 o = 0.5 / vec2(textureSize(source0, 0));
  outColour = (texture(source0, vUv + vec2(-o.x, -o.y)) + texture(source0, vUv + vec2(o.x, -o.y)) +
               texture(source0, vUv + vec2(-o.x, o.y)) + texture(source0, vUv + o)) * 0.25;
}
void mainHorizontalPS() { outColour = blur(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = blur(vec2(0.0, 1.0)); }
#endif
