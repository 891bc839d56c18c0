#pragma once
// How a character finds the customisation of a player (character/Character.h,
// `CharacterPlayerLooks`): by the character the player has, or by the player's network user id.
// Installed by the program's registerLayerHooks; tests that draw characters of players call it
// themselves.
void registerCharacterPlayerLooks();
