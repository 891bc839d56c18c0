#pragma once
// The render instances of one world's creations, as descriptions: what is shown (a body, a part,
// a joint, a controller's visuals), of which object, definition and colour, at which revision.
// Until block and part drawing exist this table is what the creation manager's graphics passes
// build and take down, and what the renderer will draw from. A render id names the instance: its
// two top bits are the kind of render group it belongs to, the rest a serial; ~0u is none.
// Main thread only.
#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The space of a shape whose graphics changed: a sphere in world metres (radius stored negated),
// for the shadows of the lights that touch it and the static surfaces around it.
struct ChangedRegion {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float fNegRadius = 0.0f;
};

class CreationRendering {
public:
  // The render group kinds (the top two bits of a render id); kind 3 is not drawn.
  enum class GroupKind : uint32_t { Body = 0, Part = 1, Joint = 2, Unimplemented = 3 };
  static constexpr uint32_t kNone = ~0u;

  struct Description {
    GroupKind eKind = GroupKind::Body;
    uint32_t uObjectId = 0;
    Uuid uuid;
    uint32_t uColor = 0xFFFFFFFFu;
    int32_t iRevision = 0; // the object revision the instance shows
    uint32_t uParentBodyId = 0;
  };

  static GroupKind kindOf(uint32_t uRenderId) { return GroupKind(uRenderId >> 30); }

  // A new instance of the description; its render id.
  uint32_t create(const Description& description);
  // Shows a newer state of an instance; false for an unknown id.
  bool update(uint32_t uRenderId, const Description& description);
  // Takes the instance down; false for an unknown id.
  bool remove(uint32_t uRenderId);
  const Description* find(uint32_t uRenderId) const;
  size_t getInstanceCount() const { return m_mapInstances.size(); }
  size_t getInstanceCount(GroupKind eKind) const;

  // The regions whose graphics changed since the light manager last took them.
  void reportChangedRegion(const ChangedRegion& region) { m_vecChangedRegions.push_back(region); }
  const std::vector<ChangedRegion>& getChangedRegions() const { return m_vecChangedRegions; }
  void clearChangedRegions() { m_vecChangedRegions.clear(); }

private:
  std::unordered_map<uint32_t, Description> m_mapInstances;
  uint32_t m_uNextSerial = 1;
  std::vector<ChangedRegion> m_vecChangedRegions;
};
