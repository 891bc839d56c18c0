#pragma once
// The resource side of voxel terrain: its vertex layouts as input elements of the pipeline cache
// (16-byte leaf vertices and 20-byte vertices of the reduced levels), and the buffers of its
// meshes made and freed through the resource manager for the terrain layer, which registers them
// once at start-up. Main thread, except uploads from meshing workers when the device allows it.
#include "renderer/dx11/Pipeline.h"

#include <vector>

// The voxel terrain world's layouts, element for element (slot 0, per vertex).
const std::vector<InputElement>& voxelTerrainInputElements(bool bWithLod);

// Makes the terrain layer's voxel mesh buffers those of g_rigworkResourceManager (the buffers
// answer nothing while it is absent). Unregistering first frees nothing: buffers still held by
// voxel worlds are then left to the resource manager's shutdown.
void registerVoxelTerrainBuffers();
void unregisterVoxelTerrainBuffers();
