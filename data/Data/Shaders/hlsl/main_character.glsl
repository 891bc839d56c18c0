#version 450
// Characters: mesh vertices (usually skinned) with instance transforms.
#define MESH_VERTEX
#define INSTANCE_LTW
#include "material_common.glsl"
