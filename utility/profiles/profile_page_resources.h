// The profile list page's template (178).
#pragma once

// Registers it (once; later calls do nothing).
void RegisterProfilePageResources();
