#pragma once
// The content processes of this build, registered with the runner's table at start-up.
void registerKilnworksProcesses();
