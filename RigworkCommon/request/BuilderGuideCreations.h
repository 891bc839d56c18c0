#pragma once
// What builder guides need of the creations (gameplay's IBuilderGuideCreations), over the creation
// manager, the blueprint writer and the blueprint matcher: connected bodies in ascending id order,
// shape counts, the guide's export (the lift bit and the excluded shape skipped), the turn of a
// target into the anchor's frame and the stage comparison. Game-logic side, like the guides.

// Puts the program's one provider into the gameplay hooks (the other hooks stay as they are).
void registerBuilderGuideCreations();
