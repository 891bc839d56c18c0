/*
 * Defines the global pointer, null until a manager sets it.
 */
#include "Boltvale/player/GameGuiServices.h"

GameGuiServices* g_rigworkGameGuiServices = nullptr;
