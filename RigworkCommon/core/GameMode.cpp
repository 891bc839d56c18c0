/*
 * Holds the process's one custom game rule set, initially empty.
 */
#include "core/GameMode.h"

CustomGameSettings g_rigworkCustomGameSettings;
