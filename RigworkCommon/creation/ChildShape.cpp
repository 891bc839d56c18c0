#include "creation/ChildShape.h"

#include <algorithm>

void ChildShape::getCellBounds(Vec3i& min, Vec3i& max) const {
  const Vec3i yAxis{m_zAxis.y * m_xAxis.z - m_zAxis.z * m_xAxis.y, m_zAxis.z * m_xAxis.x - m_zAxis.x * m_xAxis.z,
                    m_zAxis.x * m_xAxis.y - m_zAxis.y * m_xAxis.x};
  // The far corner of the shape in the body's grid, relative to the origin cell.
  const Vec3i extent = m_xAxis * m_size.x + yAxis * m_size.y + m_zAxis * m_size.z;
  for (int i = 0; i < 3; ++i) {
    const int32_t iFar = m_position[i] + extent[i];
    min[i] = std::min(m_position[i], iFar);
    max[i] = std::max(m_position[i], iFar);
    if (min[i] == max[i]) ++max[i];
  }
}
