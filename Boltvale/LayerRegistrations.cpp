#include "Boltvale/LayerRegistrations.h"

#include "gameplay/ProjectileServices.h"
#include "interactable/PartControllerRegistry.h"

void registerLayerHooks() {
  registerPartControllers();
  registerProjectileServices();
}
