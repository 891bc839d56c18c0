#version 450
// Characters: mesh vertices (usually skinned) with instance transforms.
#define MESH_VERTEX
#define INSTANCE_LTW
// Skinned from the part's bone block, tinted by its colour block.
#define CHARACTER_COLOUR
#include "material_common.glsl"
