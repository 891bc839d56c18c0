#pragma once
// The two shapes the neighbour tests build bodies of: a one-cell block, and a one-cell pipe open on
// both x faces, registered under the test's own uuids.
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

inline void registerBlockAndPipe(ShapeManager& shapes, const Uuid& blockUuid, const Uuid& pipeUuid) {
  ShapeDefinition block;
  block.m_uuid = blockUuid;
  block.m_uFlags |= ShapeFlag::Block;
  shapes.registerDefinition(block);
  ShapeDefinition pipe;
  pipe.m_uuid = pipeUuid;
  pipe.m_pipeOpenings = {PipeOpening{1, Vec3(0.5f, 0.0f, 0.0f)}, PipeOpening{-1, Vec3(-0.5f, 0.0f, 0.0f)}};
  shapes.registerDefinition(pipe);
}
