#pragma once
// The client's build visualisation, one per client game (made and released by the client world).
// So far its removal box: the box of cells the local player drags over a body's blocks, with the
// drag state, the body, the box size in cells and its world transform, set and cleared by the
// local player's removal logic each frame before rendering. Main thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>

class Visualization {
public:
  struct RemovalBox {
    int32_t iState = 0;   // the drag state: 1 while a box is dragged, 0 for none
    int32_t iBodyId = -1; // the body dragged over, -1 for none
    Vec3i size{1, 1, 1};  // cells per axis
    Mat4 transform = Mat4::identity;
  };

  Visualization();
  ~Visualization();
  Visualization(const Visualization&) = delete;
  Visualization& operator=(const Visualization&) = delete;

  void setRemovalBox(int32_t iState, int32_t iBodyId, const Vec3i& size, const Mat4& transform);
  // No box, default size, identity transform.
  void clearRemovalBox() { m_removalBox = RemovalBox(); }
  const RemovalBox& getRemovalBox() const { return m_removalBox; }
  bool hasRemovalBox() const { return m_removalBox.iState != 0; }

  void update(double dDt);

private:
  RemovalBox m_removalBox;
};

extern Visualization* g_rigworkVisualization;
