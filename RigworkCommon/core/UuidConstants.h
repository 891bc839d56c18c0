#pragma once
// The content the program recognises by fixed uuids: the game's own content id, the special
// character types, the built-in tools every player is given, items with rules of their own, parts
// whose settings window differs and the main-menu scene's tile. One definition each, parsed from
// text before the entry function runs (a text that does not parse ends start-up); read-only.
#include "core/Uuid.h"

#include <array>

// The local id of the game's own content: the content of a path without a "$CONTENT_<uuid>" key.
extern const Uuid UidGameContent;
// The special character type (the builder bot): never holds the restricted items, picks its tools'
// second animation set, sprints any way, has a fixed appearance.
extern const Uuid UidSpecialCharacter;
// A character type that takes the appearance of its player, as a character without a type does.
extern const Uuid UidPlayerLookCharacter;

// The built-in tools with their legacy ids 20000 to 20005.
extern const Uuid UidGuideTool;    // 20000, shown by the builder guide
extern const Uuid UidTool20001;    // 20001
extern const Uuid UidModeTool;     // 20002, the mode tool of every mode but survival and challenge
extern const Uuid UidPaintTool;    // 20003
extern const Uuid UidTool20004;    // 20004, the connect tool
extern const Uuid UidHandbookTool; // 20005

extern const Uuid UidCarryTool;         // held while something is carried; every player has one
extern const Uuid UidUnstorableItem;    // never loot; not into an unowned container in survival
extern const Uuid UidChallengeModeTool; // the mode tool of challenges (and custom kind 2)
extern const Uuid UidSurvivalModeTool;  // the mode tool of survival (and custom kind 3)
extern const Uuid UidLogbookTool;       // given in survival and custom kind 3
extern const Uuid UidPaintAmmo;         // what the paint tool spends outside unlimited containers
extern const Uuid UidSwimCarryItem;     // the one carried item that stays held while swimming

// Not held while swimming nor by the special character type, in this order.
extern const std::array<Uuid, 4> g_arrRestrictedItems;
bool isRestrictedItem(const Uuid& item);

// The hideout exchange's nine trade items, in the order of its counters.
extern const std::array<Uuid, 9> g_arrHideoutItems;
bool isHideoutItem(const Uuid& item);

extern const Uuid UidGasItem; // the gas fuel of engines and survival thrusters
// The tone-bot parts, each with its own background of the tone window (the fourth hides the slider).
extern const std::array<Uuid, 4> g_arrToneBots;
extern const Uuid UidMenuTerrainTile; // the tile of every cell of the main-menu scene
