#pragma once
// What portal transfers need of the layers above the worlds (world/Portal.h's PortalServices):
// bodies and their creations from the creation manager, the seats of their parts, the players by
// user, the character swap queues of the player and unit managers and this folder's request
// manager. Game-logic side, like the transfers.

// Puts the program's services into the portal hooks.
void registerPortalServices();
