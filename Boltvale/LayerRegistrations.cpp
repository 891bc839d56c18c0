#include "Boltvale/LayerRegistrations.h"

#include "gameplay/ProjectileServices.h"
#include "interactable/PartControllerRegistry.h"
#include "network/objects/NetObjTypes.h"
#include "request/BuilderGuideCreations.h"

void registerLayerHooks() {
  registerPartControllers();
  registerProjectileServices();
  NetObjUtil::registerSaveColumns();
  registerBuilderGuideCreations();
}
