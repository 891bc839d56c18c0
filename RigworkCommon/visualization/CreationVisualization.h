#pragma once
// The creation ghost: chosen bodies of the shown world drawn a second time, in the visualisation
// queues, either where they stand (to highlight them) or at one transform slot that the owner
// writes every frame (a creation being moved: every body follows the slot). Each body names the
// visualisation style it is drawn in; a known validity overrides it for all of them. The drawn set
// is rebuilt only when the body list (its hash), the placement slot, the validity or the shown
// world changes; bodies that are gone or live in another world are skipped. Visible only in frames
// in which the hub was told so. A body is drawn as the world draws it, not copied: an entry of the
// world's dynamic group naming it, drawn by its own transform or the slot, whose parts are the
// world's records and whose blocks the ghost meshes again whenever the body's grid changes; only
// a body the world draws elsewhere (a zoned world's own group) or without a world's drawing is
// drawn from a copy. Main thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "renderer/CreationRendering.h"
#include "visualization/StandInTransforms.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

struct GhostCollection;
class RigidBody;

class CreationVisualization {
public:
  // Bodies at their own transforms; all at the free placement (its transform slot).
  static constexpr int32_t kOwnTransforms = -1;
  static constexpr int32_t kFreePlacement = 5;
  // Queues 26 and 27 (valid or unknown) and 34 and 35 (invalid: codes 2 and up).
  static constexpr uint64_t kValidQueueMask = 0xC000000ull;
  static constexpr uint64_t kInvalidQueueMask = 0xC00000000ull;

  struct BodyRef {
    int32_t iBodyId = 0;
    int32_t iRevision = 0;
    uint8_t uStyle = 0;
  };

  CreationVisualization();
  ~CreationVisualization();
  CreationVisualization(const CreationVisualization&) = delete;
  CreationVisualization& operator=(const CreationVisualization&) = delete;

  void setBodies(std::vector<BodyRef> vecBodies, uint32_t uHash);
  const std::vector<BodyRef>& getBodies() const { return m_vecBodies; }
  uint32_t getBodyListHash() const { return m_uHash; }
  // kOwnTransforms, or the transform slot every body is drawn at.
  void setMode(int32_t iMode) { m_iMode = iMode; }
  int32_t getMode() const { return m_iMode; }
  // A known validity draws every body in the style of its code.
  void setValidity(bool bKnown, uint8_t uCode) {
    m_bValidityKnown = bKnown;
    m_uInvalidCode = uCode;
  }
  bool isValidityKnown() const { return m_bValidityKnown; }
  uint8_t getInvalidCode() const { return m_uInvalidCode; }

  // The free placement: where the creation's lift anchor goes (metres) and its turn in the rotation
  // set "Lift".
  void setFreePlacementPosition(const Vec3& position) { m_freePosition = position; }
  void setFreePlacementRotation(int32_t iRotation) { m_iFreeRotation = iRotation; }
  // The hash of a body list: chained XXH32 over each entry's id, revision and style byte.
  static uint32_t listHash(const std::vector<BodyRef>& vecBodies);

  void update(int16_t iWorldId, bool bVisible);
  // The lift anchor cell of the shown bodies' combined bounds (free placement).
  const Vec3i& getAnchorOffset() const { return m_anchorOffset; }

  // What the last update drew: the bodies (ids, in list order), the style of each, the rebuilds.
  const std::vector<int32_t>& getShownBodies() const { return m_vecShown; }
  const std::vector<uint8_t>& getShownStyles() const { return m_vecShownStyles; }
  bool isDrawn() const { return m_bDrawn; }
  uint32_t getRebuildCount() const { return m_uRebuilds; }
  uint64_t getQueueMask() const;
  // The body collections the bodies are drawn from (one per style, and one per style of copies).
  std::vector<const GhostCollection*> getCollections() const;
  // The transform indices the bodies are drawn by in their own place.
  const std::unordered_set<uint32_t>& getOwnTransforms() const { return m_setOwnTransforms; }

private:
  void clear();
  void rebuild(int16_t iWorldId);
  // An entry of the world's dynamic group for the body; false when the world does not draw it there.
  bool addWorldEntry(CreationRendering::WorldInstance& world, uint16_t uWorldId, int32_t iBodyId,
                     uint8_t uStyle, uint64_t uQueueMask);
  static void addCellBounds(const RigidBody& body, std::vector<std::pair<Vec3i, Vec3i>>& vecBoxes);
  void placeFreely();

  std::vector<BodyRef> m_vecBodies;
  uint32_t m_uHash = 0;
  int32_t m_iMode = kOwnTransforms;
  bool m_bValidityKnown = false;
  uint8_t m_uInvalidCode = 0;
  Vec3 m_freePosition{0.0f};
  int32_t m_iFreeRotation = 0;
  Vec3i m_anchorOffset{0, 0, 0};

  // The key of the drawn set.
  bool m_bBuilt = false;
  uint32_t m_uLastHash = 0;
  int32_t m_iLastMode = kOwnTransforms;
  int16_t m_iLastWorld = -1;
  int32_t m_iLastStyleKey = -1;

  // One collection per style drawn (its system carries the style): entries of the world's dynamic
  // group, and (under the style with kCopyKey) copies of bodies the world does not draw there.
  static constexpr uint16_t kCopyKey = 0x100;
  std::map<uint16_t, std::unique_ptr<GhostCollection>> m_mapCollections;
  std::unordered_set<uint32_t> m_setOwnTransforms;
  // Transforms of its own for bodies that have none.
  StandInTransforms m_standIns{0x43560000u};
  std::vector<int32_t> m_vecShown;
  std::vector<uint8_t> m_vecShownStyles;
  bool m_bDrawn = false;
  uint32_t m_uRebuilds = 0;
};
