// Particle system files as a mod ships them (hand-edited, cut short, of the wrong types) through
// the particle system manager's list and file readers; then the techniques are built and a system
// of the read file is made and run for a few frames. The same bytes are read once more as the
// screen scene's list file. Nothing may crash, read outside its buffers, hang or allocate without
// bound.
#include "FuzzSupport.h"

#include "effect/ParticleSystemManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize > 0x40000) return 0;
  static fuzz::DataRoots roots;
  static const bool s_bReparse = (setParticleDeveloperMode(true), true);
  (void)s_bReparse;
  roots.write("GAME_DATA/Particles/particles.json", R"({"particleSystemList": ["fuzzed.json"]})");
  roots.write("GAME_DATA/Particles/fuzzed.json", pData, uSize);

  ParticleSystemManager particles;
  particles.init();
  particles.loadParticleSystemList(0, "$GAME_DATA/Particles/", "$GAME_DATA/Particles/particles.json");
  particles.loadParticleSystemList(3, "$GAME_DATA/Particles/", "$GAME_DATA/Particles/fuzzed.json");
  particles.finishLoading();
  // With RIGWORK_FUZZ_TRACE set, how far each input got: the techniques the reader made of it.
  if (std::getenv("RIGWORK_FUZZ_TRACE"))
    std::fprintf(stderr, "particle reader: %zu techniques\n",
                 particles.getParticleScene(0)->m_vecTechniques.size());
  const uint32_t uHandle = particles.createParticleSystem(nameHash("fuzzed"), 0xFFFF, 1.0f, Vec3(0.0f),
                                                          Quat(1.0f, 0.0f, 0.0f, 0.0f), {}, 0);
  for (int i = 0; i < 4; ++i)
    particles.update(0.1f, Vec3(1.0f, 0.0f, 0.0f));
  (void)uHandle;
  particles.createParticleSystem(nameHash("fuzzed"), 0xFFFF, 1.0f, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f),
                                 {}, 3);
  particles.update(0.1f, Vec3(0.0f));
  particles.shutdown();
  return 0;
}
