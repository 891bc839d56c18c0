/*
 * Assigns submitted reflection probes to a fixed table of slots and publishes the finished ones,
 * nearest first, in a constant buffer at slot 11. Probes are submitted with addProbe before each
 * update, which matches them to slots by id, evicts far slots for newcomers, and picks one slot to
 * capture and one to refresh. getPendingProbe and getRefreshProbe hand out those picks, and
 * getFaceMatrices gives the camera for each face. A slot is finished once its uFacesDone is 6; the
 * code here only resets that count.
 */
#include "renderer/ReflectionManager.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

ReflectionManager::ReflectionManager() {
  // The capacity equals the cap in addProbe, so submissions never reallocate the list.
  m_vecCandidates.reserve(kMaxCandidates);
  if (g_rigworkResourceManager) {
    m_pBuffer =
        g_rigworkResourceManager->createBuffer(nullptr, kBufferBytes, 0, resource::BufferType_Constant,
                                               "ReflectionCBuffer", resource::BufferUsage_Dynamic);
    if (!m_pBuffer) RW_ASSERT_TEXT("m_pReflectionCBuffer");
  }
}

ReflectionManager::~ReflectionManager() = default;

void ReflectionManager::destroyBuffer() {
  if (m_pBuffer && g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(m_pBuffer);
  m_pBuffer = nullptr;
  m_bBound = false;
  m_bBufferWritten = false;
}

// The slot limit is cut first because the active limit depends on it: 20 active with 8 slots gives
// 8. This also keeps update within arrActive.
void ReflectionManager::setLimits(uint32_t uActiveLimit, uint32_t uSlotLimit) {
  m_uSlotLimit = std::min(uSlotLimit, kSlotCount);
  m_uActiveLimit = std::min(m_uSlotLimit, uActiveLimit);
}

// Submissions past the cap are dropped. The id must not be 0: update never matches it to a slot,
// so such a probe would start over each time.
void ReflectionManager::addProbe(const Vec3& centre, const Vec3& halfExtent, uint32_t uId) {
  if (m_vecCandidates.size() >= kMaxCandidates) return;
  m_vecCandidates.push_back(Candidate{centre, centre - halfExtent, centre + halfExtent, uId, 0.0f});
}

void ReflectionManager::update(const Vec3& camera) {
  uint32_t arrActive[kSlotCount];
  uint32_t uActive = 0;
  float d1 = 3.4028235e38f, d2 = 3.4028235e38f;
  int32_t iNearest = -1, iSecond = -1;
  if (!m_vecCandidates.empty()) {
    for (Candidate& c : m_vecCandidates) {
      const Vec3 d = c.centre - camera;
      c.fDistanceSq = d.x * d.x + d.y * d.y + d.z * d.z;
    }
    // Nearest first, so near probes get the active places and the free slots before far ones.
    std::sort(m_vecCandidates.begin(), m_vecCandidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.fDistanceSq < b.fDistanceSq; });
    m_iPendingSlot = m_iRefreshSlot = -1;
    float dp = -1.0f;
    uint32_t uOldest = 0;
    for (const Candidate& c : m_vecCandidates) {
      int32_t iEvict = -1;
      bool bFound = false;
      for (uint32_t s = 0; s < m_uSlotLimit; ++s) {
        ReflectionProbeSlot& slot = m_arrSlots[s];
        if (slot.uId == c.uId && slot.uId != 0) {
          // Faces captured for another centre or box no longer fit, so the slot starts again from
          // face 0.
          if (slot.centre != c.centre || slot.boxMin != c.boxMin || slot.boxMax != c.boxMax) {
            slot.centre = c.centre;
            slot.boxMin = c.boxMin;
            slot.boxMax = c.boxMax;
            slot.uFacesDone = slot.uRefreshFace = slot.uStamp = 0;
          }
          slot.fDistanceSq = c.fDistanceSq;
          slot.bSeen = true;
          if (slot.uFacesDone == 6) {
            if (uActive < m_uActiveLimit) arrActive[uActive++] = s;
            // The finished slot with the lowest stamp is refreshed next. On a tie the nearer one
            // stays: stamps 5, 3, 3 pick the second.
            if (m_iRefreshSlot == -1 || slot.uStamp < uOldest) {
              m_iRefreshSlot = int32_t(s);
              uOldest = slot.uStamp;
            }
            if (c.fDistanceSq < d1) {
              d2 = d1;
              iSecond = iNearest;
              d1 = c.fDistanceSq;
              iNearest = int32_t(s);
            } else if (c.fDistanceSq < d2) {
              d2 = c.fDistanceSq;
              iSecond = int32_t(s);
            }
          } else if (dp < 0.0f || c.fDistanceSq < dp) {
            m_iPendingSlot = int32_t(s);
            dp = c.fDistanceSq;
          }
          bFound = true;
          break;
        }
        // Remembers the unseen slot whose last known distance is greatest. It may belong to a
        // farther candidate still to come, which then has to start over in another slot.
        if (!slot.bSeen && (iEvict == -1 || slot.fDistanceSq > m_arrSlots[size_t(iEvict)].fDistanceSq))
          iEvict = int32_t(s);
      }
      // When every slot within the limit is already seen, nothing can be evicted and the candidate
      // goes without a slot this time.
      if (!bFound && iEvict >= 0) {
        ReflectionProbeSlot& slot = m_arrSlots[size_t(iEvict)];
        slot.centre = c.centre;
        slot.boxMin = c.boxMin;
        slot.boxMax = c.boxMax;
        slot.uId = c.uId;
        slot.uFacesDone = slot.uRefreshFace = slot.uStamp = 0;
        slot.fStampTimeOfDay = 0.0f;
        slot.bSeen = true;
        slot.fDistanceSq = c.fDistanceSq;
        if (dp < 0.0f || c.fDistanceSq < dp) {
          m_iPendingSlot = iEvict;
          dp = c.fDistanceSq;
        }
      }
    }
  }
  // The bytes are rewritten only where they differ from the last frame's, and a buffer that
  // already holds them is not written again: with nothing near, a steady frame touches 16 bytes
  // here, not the 3 KB of the whole buffer twice (once cleared, once compared with the buffer's copy).
  bool bChanged = false;
  const auto put = [&](size_t uOffset, const void* pData, size_t uSize) {
    if (std::memcmp(m_arrBytes.data() + uOffset, pData, uSize) != 0) {
      std::memcpy(m_arrBytes.data() + uOffset, pData, uSize);
      bChanged = true;
    }
  };
  for (uint32_t k = 0; k < uActive; ++k) {
    const ReflectionProbeSlot& slot = m_arrSlots[arrActive[k]];
    // Three rows of four floats, 48 bytes. The first row's last float is the slot index, which
    // need not equal the record's position k.
    const float arr[12] = {slot.centre.x, slot.centre.y, slot.centre.z, float(arrActive[k]),
                           slot.boxMin.x, slot.boxMin.y, slot.boxMin.z, 0.0f,
                           slot.boxMax.x, slot.boxMax.y, slot.boxMax.z, 0.0f};
    put(48 * k, arr, sizeof(arr));
  }
  // The records past this frame's count that the last frame wrote go back to zero.
  if (m_uWrittenRecords > uActive) {
    // With 5 records last time and 2 now, this clears 144 bytes from offset 96.
    std::memset(m_arrBytes.data() + 48 * uActive, 0, 48 * size_t(m_uWrittenRecords - uActive));
    bChanged = true;
  }
  m_uWrittenRecords = uActive;
  // The records end at 3072, which leaves room for 64 of them. The count is written as an integer,
  // and the three floats after it complete its 16-byte row.
  put(3072, &uActive, 4);
  float arrTail[3] = {0.0f, 0.0f, 0.0f};
  if (uActive >= 2 && iNearest >= 0 && iSecond >= 0) {
    // Squared distances 4 and 12 give 0.25. The weight is 0 at the nearest centre and reaches 0.5
    // when both are equally far; the test avoids 0 / 0 when both centres lie at the camera.
    const float fWeight = d1 + d2 > 1.1920929e-7f ? d1 / (d1 + d2) : 0.0f;
    arrTail[0] = float(iNearest);
    arrTail[1] = float(iSecond);
    arrTail[2] = fWeight;
  }
  put(3076, arrTail, sizeof(arrTail));
  if (m_pBuffer && m_pBuffer->getBuffer()) {
    // Only this manager writes its buffer, so bytes it wrote last are still what the buffer holds.
    if (bChanged || !m_bBufferWritten) m_pBuffer->writeData(m_arrBytes.data(), m_arrBytes.size());
    m_bBufferWritten = true;
    m_pBuffer->bind(11);
    m_bBound = true;
    m_uActiveCount = uActive;
  } else if (m_vecCandidates.empty()) {
    m_uActiveCount = 0;
  }
  // Only an update with submissions marks slots seen, and each ends with none seen.
  if (!m_vecCandidates.empty()) {
    for (uint32_t s = 0; s < m_uSlotLimit; ++s)
      m_arrSlots[s].bSeen = false;
    m_vecCandidates.clear();
  }
}

// iSlot is written in either case and is -1 when nothing is pending. The next update may give the
// slot to another probe, so the pointer should not be kept across it.
ReflectionProbeSlot* ReflectionManager::getPendingProbe(int32_t& iSlot) {
  iSlot = m_iPendingSlot;
  return m_iPendingSlot < 0 || m_iPendingSlot >= int32_t(kSlotCount) ? nullptr
                                                                     : &m_arrSlots[size_t(m_iPendingSlot)];
}

ReflectionProbeSlot* ReflectionManager::getRefreshProbe(int32_t& iSlot) {
  iSlot = m_iRefreshSlot;
  return m_iRefreshSlot < 0 || m_iRefreshSlot >= int32_t(kSlotCount) ? nullptr
                                                                     : &m_arrSlots[size_t(m_iRefreshSlot)];
}

// Ids and boxes stay, so the next update finds the same slots but lists none as active until their
// six faces are done again.
void ReflectionManager::restartProbes() {
  for (uint32_t s = 0; s < m_uSlotLimit; ++s)
    m_arrSlots[s].uFacesDone = m_arrSlots[s].uRefreshFace = m_arrSlots[s].uStamp = 0;
}

void ReflectionManager::getFaceMatrices(const ReflectionProbeSlot& slot, uint32_t uFace, Mat4& view,
                                        Mat4& projection, float& fNear, float& fFar) {
  static const Vec3 arrDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
  // The z faces need an up vector along y, because lookAt breaks down when up is parallel to the
  // view direction.
  static const Vec3 arrUps[6] = {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
  uFace = std::min(uFace, 5u);
  const Vec3& c = slot.centre;
  // Each far plane is the box wall that the face looks at, so the order must match arrDirections:
  // +x, -x, +z, -z, +y, -y.
  const float arrFar[6] = {std::fabs(c.x - slot.boxMax.x), std::fabs(c.x - slot.boxMin.x),
                           std::fabs(c.z - slot.boxMax.z), std::fabs(c.z - slot.boxMin.z),
                           std::fabs(c.y - slot.boxMax.y), std::fabs(c.y - slot.boxMin.y)};
  view = Mat4(glm::lookAt(glm::vec3(c), glm::vec3(c + arrDirections[uFace]), glm::vec3(arrUps[uFace])));
  fNear = 0.125f;
  fFar = arrFar[uFace];
  // A 90 degree view with reversed depth, 1 at the near plane and 0 at the far one. With far
  // 4.125, f is -1.03125 and the depth terms are 0.03125 and 0.12890625. The wall must lie more
  // than 0.125 from the centre; at exactly 0.125 the divisor is zero.
  const float f = fFar / (fNear - fFar);
  projection = Mat4(0.0f);
  projection[0][0] = projection[1][1] = 1.0f;
  projection[2][2] = -f - 1.0f;
  projection[2][3] = -1.0f;
  projection[3][2] = -f * fNear;
}

// The slot number must stay the one that update binds.
void ReflectionManager::unbind() {
  if (!m_bBound) return;
  if (m_pBuffer) m_pBuffer->unbind(11);
  m_bBound = false;
}
