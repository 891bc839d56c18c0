#version 450
// Parts: mesh vertices with the part renderer's packed transforms, or full transforms for effect
// and projectile objects.
#define MESH_VERTEX
#ifdef VS_FULL_TRANSFORM
#define INSTANCE_LTW
#else
#define INSTANCE_PACKED
#endif
#include "material_common.glsl"
