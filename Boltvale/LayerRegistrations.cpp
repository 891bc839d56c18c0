#include "Boltvale/LayerRegistrations.h"

#include "interactable/PartControllerRegistry.h"

void registerLayerHooks() { registerPartControllers(); }
