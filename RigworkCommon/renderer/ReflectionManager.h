#pragma once
// Box-shaped reflection probes near the camera: the world submits them every frame; the manager
// keeps up to 64 in cube-map slots, chooses the probe whose faces to build next and the one to
// refresh, and hands the nearest complete probes to the shaders through "ReflectionCBuffer"
// (slot 11). The frame renders at most one face of one probe a frame. Main thread.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <vector>

class BufferResource;

struct ReflectionProbeSlot {
  Vec3 centre{0.0f}, boxMin{0.0f}, boxMax{0.0f};
  uint32_t uId = 0;
  uint32_t uFacesDone = 0; // 6: complete
  uint32_t uRefreshFace = 0;
  uint32_t uStamp = 0;
  float fStampTimeOfDay = 0.0f;
  bool bSeen = false;
  float fDistanceSq = 999999.0f;
};

class ReflectionManager {
public:
  static constexpr uint32_t kSlotCount = 64;
  static constexpr uint32_t kMaxCandidates = 4096;
  static constexpr uint32_t kBufferBytes = 3088;

  ReflectionManager();
  ~ReflectionManager();
  ReflectionManager(const ReflectionManager&) = delete;
  ReflectionManager& operator=(const ReflectionManager&) = delete;

  // slotLimit at most 64, activeLimit at most slotLimit.
  void setLimits(uint32_t uActiveLimit, uint32_t uSlotLimit);
  uint32_t getSlotLimit() const { return m_uSlotLimit; }
  uint32_t getActiveLimit() const { return m_uActiveLimit; }
  // A probe for this frame; a 4097th one in a frame is ignored.
  void addProbe(const Vec3& centre, const Vec3& halfExtent, uint32_t uId);
  // Assigns the submitted probes to slots, picks the pending and refresh slots, writes and binds
  // the buffer (when it can be mapped), then forgets the submissions.
  void update(const Vec3& camera);
  ReflectionProbeSlot* getPendingProbe(int32_t& iSlot);
  ReflectionProbeSlot* getRefreshProbe(int32_t& iSlot);
  uint32_t getActiveCount() const { return m_uActiveCount; }
  const ReflectionProbeSlot& getSlot(uint32_t i) const { return m_arrSlots[i]; }
  // Every slot below the limit starts its faces again (a scene mode change).
  void restartProbes();
  // The view and projection of one face of a slot (near 0.125 at depth 1, the box face at 0).
  static void getFaceMatrices(const ReflectionProbeSlot& slot, uint32_t uFace, Mat4& view, Mat4& projection,
                              float& fNear, float& fFar);
  // The layer of a face within its slot's six: the faces, drawn upright from their up vectors, lie
  // in the cube layout the shaders sample with the world turned a quarter about x (a world direction
  // (x, y, z) is looked up as (x, -z, y)), where the +z and -z faces take the -y and +y layers.
  static constexpr uint32_t getFaceLayer(uint32_t uFace) {
    constexpr uint32_t arrLayers[6] = {0, 1, 3, 2, 4, 5};
    return arrLayers[uFace < 6 ? uFace : 5];
  }
  // The bytes last written into the buffer.
  const std::array<uint8_t, kBufferBytes>& getBufferBytes() const { return m_arrBytes; }
  // "ReflectionCBuffer", or null without a resource manager.
  const BufferResource* getBuffer() const { return m_pBuffer; }
  // Unbinds slot 11 when bound (the frame's clean-up).
  void unbind();
  void destroyBuffer();

private:
  struct Candidate {
    Vec3 centre, boxMin, boxMax;
    uint32_t uId;
    float fDistanceSq;
  };
  std::vector<Candidate> m_vecCandidates;
  std::array<ReflectionProbeSlot, kSlotCount> m_arrSlots;
  int32_t m_iPendingSlot = -1;
  int32_t m_iRefreshSlot = -1;
  uint32_t m_uActiveCount = 0;
  uint32_t m_uSlotLimit = 0;
  uint32_t m_uActiveLimit = 0;
  BufferResource* m_pBuffer = nullptr;
  bool m_bBound = false;
  // Whether the buffer was written since it was made (it then holds m_arrBytes).
  bool m_bBufferWritten = false;
  // The probe records m_arrBytes holds from the last update (the rest of the records are zero).
  uint32_t m_uWrittenRecords = 0;
  std::array<uint8_t, kBufferBytes> m_arrBytes{};
};
