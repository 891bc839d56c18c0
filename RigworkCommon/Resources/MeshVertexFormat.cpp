/*
 * Turns a mesh flag word into a vertex description: one pass tests the element bits in a fixed
 * order and sums their byte sizes, and the layout function reuses that pass, so size and input
 * elements cannot disagree.
 */
#include "Resources/MeshVertexFormat.h"

namespace MeshVertexFormat {

uint32_t getVertexFormat(uint64_t uFlags, std::vector<MeshVertexElement>* pOut) {
  using namespace MeshFlags;
  uint32_t uSize = 0;
  auto add = [&](bool bOn, const char* pSemantic, uint8_t uIndex, uint32_t eFormat, uint32_t uBytes) {
    if (!bOn) return;
    uSize += uBytes;
    if (pOut) pOut->push_back({pSemantic, uIndex, eFormat, uBytes});
  };
  const bool bHalf = (uFlags & MESH_HALF_POSITION) != 0;
  // The half-position bit only changes this element's format and size and adds nothing by itself.
  // For example, 0x43 gives 12 + 4 + 8 = 24 bytes, and 0x1043 gives 8 + 4 + 8 = 20.
  add(uFlags & MESH_POSITION, "POSITION", 0, bHalf ? 10u : 6u, bHalf ? 8u : 12u);
  add(uFlags & MESH_UV0, "TEXCOORD", 0, 34, 4);
  add(uFlags & MESH_UV1, "TEXCOORD", 1, 34, 4);
  add(uFlags & MESH_UV2, "TEXCOORD", 2, 34, 4);
  add(uFlags & MESH_UV3, "TEXCOORD", 3, 34, 4);
  add(uFlags & MESH_NORMAL, "NORMAL", 0, 10, 8);
  add(uFlags & MESH_TANGENT, "TANGENT", 0, 10, 8);
  add(uFlags & MESH_COLOR, "COLOR", 0, 28, 4);
  add(uFlags & MESH_SKIN, "INDICES", 0, 30, 4);
  add(uFlags & MESH_SKIN, "WEIGHTS", 0, 10, 8);
  return uSize;
}

std::vector<InputElement> getVertexLayout(uint64_t uFlags) {
  std::vector<MeshVertexElement> vecElements;
  getVertexFormat(uFlags, &vecElements);
  std::vector<InputElement> vecOut;
  vecOut.reserve(10);
  for (const MeshVertexElement& element : vecElements)
    vecOut.push_back({element.pSemantic, element.uIndex, element.eFormat, 0, true});
  return vecOut;
}

} // namespace MeshVertexFormat
