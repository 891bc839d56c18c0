#pragma once
// What travels with a loot projectile: one Lua value, the table {lootUid = the item's uuid,
// lootQuantity = the count}, in the Lua value serialiser's form, so the script that picks the
// loot up reads it like any other script data.
#include "core/Uuid.h"

#include <cstdint>

class BitStream;

// Items that never leave a container as loot (the nil uuid and the built-in tools).
bool isUndroppableLoot(const Uuid& item);
void writeLootData(BitStream& stream, const Uuid& item, int32_t iQuantity);
