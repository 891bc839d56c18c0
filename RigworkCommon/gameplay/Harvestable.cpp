#include "gameplay/Harvestable.h"

#include "character/KinematicSeatComponent.h"

Harvestable::Harvestable(int32_t iId, uint16_t uWorldId) : NetObj(uint32_t(iId)) { m_uWorldId = uWorldId; }

Harvestable::Harvestable(uint32_t uId, bool bKinematic) : NetObj(uId), m_bKinematic(bKinematic) {}

Harvestable::~Harvestable() = default;

bool Harvestable::createSeat(const Json::Value& seat) {
  if (!seat.isObject() || seat.empty()) return false;
  auto pSeat = std::make_unique<KinematicSeatComponent>();
  pSeat->readDefinition(int32_t(getId()), std::weak_ptr<const void>(getSelf()), seat);
  m_pSeat = std::move(pSeat);
  return true;
}
