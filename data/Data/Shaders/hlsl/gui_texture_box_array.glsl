#version 450
// GUI boxes showing one layer of a texture array (slot 0); block 0 names the layer (its first
// component, already kept within the array).
#include "gui_quad.glsl"
#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2DArray image;
#pragma sampler image 6
layout(binding = 0, std140) uniform TextureLayerParams {
  vec4 layerParams; // layer, unused, unused, unused
} layer;
void mainPS() {
  outColour = texture(image, vec3(vUv, layer.layerParams.x)) * vColour;
}
#endif
