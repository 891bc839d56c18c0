// A mesh cache file (".mco") as it may be found on disk (damaged, cut short, written by another
// version or by hand) through the mesh cache's reader: its container holds the right key, so every
// payload reaches the payload reader, which may crash nothing, read outside the payload or allocate
// without bound, and must refuse what does not fit its counts and its flag word's vertex size.
//
// Input: one byte choosing the flag word (the vertex formats the reader sizes vertices by), then
// the payload.
#include "FuzzSupport.h"

#include "Resources/MeshCache.h"
#include "core/io/GenericCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 2 || uSize > 0x100000) return 0;
  static fuzz::DataRoots roots;
  // Flag words of the importer's vertex formats: plain, with normals, with bone weights, with
  // tangents and a second set of coordinates, and whatever the byte spreads over the word.
  static constexpr uint64_t kFlags[] = {0x0, 0xEA001, 0x1, 0x3, 0x7, 0xF, 0x1F, 0x3F, 0x1000, 0xFFFFFFFF};
  const uint8_t uChoice = pData[0];
  const uint64_t uFlags = uChoice < 0xF0 ? kFlags[uChoice % 10] : (uint64_t(uChoice) << 12 | uChoice);
  const std::string sSource = "$GAME_DATA/Fuzz/model.obj";
  roots.write("GAME_DATA/Fuzz/model.obj", pData, 1);
  uint8_t header[12];
  MCO::makeHeader(header, uFlags);
  uint32_t uHash = 0;
  if (!GenericCache::write(MCO::getCacheFileName(uFlags, sSource), sSource, header, 12, pData + 1,
                           uint32_t(uSize - 1), uHash))
    return 0;
  std::unique_ptr<MCO> pMco = MCO::read(sSource, uFlags);
  if (std::getenv("RIGWORK_FUZZ_TRACE"))
    std::fprintf(stderr, "mesh cache: %s\n", pMco ? "loaded" : "refused");
  if (pMco) {
    // What was accepted is whole: touch the last byte of every vertex buffer.
    for (const McoMesh& mesh : pMco->m_vecMeshes)
      if (!mesh.vecVertices.empty()) {
        volatile uint8_t uTouch = mesh.vecVertices.back();
        (void)uTouch;
      }
  }
  return 0;
}
