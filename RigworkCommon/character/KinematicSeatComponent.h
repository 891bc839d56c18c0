#pragma once
// The seat a kinematic harvestable may carry: the character sitting in it, the pose the seated
// character takes and the seat request a script made. Seating and releasing go through the
// character's harvestable lock. Game-logic side only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Json {
class Value;
}

class Character;

struct SeatBonePose {
  Vec3 offset{0.0f};
  bool bFreeRotation = false;
  bool bSteers = false;
};

class KinematicSeatComponent {
public:
  // The owner is the harvestable carrying the seat: its id, and its shared self, which is only
  // watched so that a seat outliving its harvestable locks nobody in. Reads "bones" (name,
  // offset in grid units, freeRotation, steers; a later name replaces an earlier one) and
  // "ragdollFile". Always true.
  bool readDefinition(int32_t iOwnerId, std::weak_ptr<const void> pOwner, const Json::Value& seat);

  // Stores the user and locks it to the owner (released at once when the owner is gone).
  void seat(const std::shared_ptr<Character>& pCharacter);
  // Releases the user's lock and forgets it.
  void unseat();
  const std::shared_ptr<Character>& getUser() const { return m_pUser; }
  int32_t getOwnerId() const { return m_iOwnerId; }

  // A character id a script asked to seat; -1 for none.
  int32_t m_iSeatRequest = -1;
  std::map<std::string, SeatBonePose> m_mapBones;
  std::string m_sRagdollFile;

private:
  int32_t m_iOwnerId = -1;
  std::weak_ptr<const void> m_pOwner;
  std::shared_ptr<Character> m_pUser;
};
