#pragma once
// What the lift requests and the import request share when a creation goes onto a lift: how it
// stands there, whose inventory pays for it, what it is worth in items and how it is paid.
//
// Threads: the logic side, inside the host's request handling.
#include "body/Lift.h"
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ChildShape;
class Container;
class ControllerBase;

namespace LiftCommon {

// The entry of the shape database's "Lift" rotation set at iIndex, wrapped into the set (set 0 when
// none has that name; unturned without sets).
LiftRotation liftRotation(int32_t iIndex);

// The inventory of the player of uUserId; null without such a player, inventory or managers.
Container* findInventory(uint64_t uUserId);

// What shapes are worth in items: what they and the joints they host cost
// (`BuildUtil::countRequiredItems`), the whole of each item stack and the items a chest's or a
// scripted part's blueprint containers bring along before they are made, whose controller
// fnFindController gives for a shape's controller id. A group counts through its root.
std::map<Uuid, int64_t>
countWorth(const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
           const std::function<std::shared_ptr<ControllerBase>(uint32_t)>& fnFindController);

enum class Payment {
  Paid,       // all of it was taken
  NotStarted, // no transaction could begin; nothing was taken
  Short,      // the container could not give all of it; nothing was taken
};

// Takes all of mapItems from the container in one strict transaction, or nothing of it.
Payment spendAll(const Container& container, const std::map<Uuid, int64_t>& mapItems);

} // namespace LiftCommon
