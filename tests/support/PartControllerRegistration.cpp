// Linked into the test programs whose parts or replicated objects need controller classes: fills
// the shape database's constructor table before any test runs, as the program's start-up does.
#include "interactable/PartControllerRegistry.h"

namespace {
const bool s_bPartControllersRegistered = (registerPartControllers(), true);
}
