// Interim bodies of initialisation's and halt's calls into code not written
// yet. They do nothing. A line goes when its owner's code defines the
// function.
#include "driver/miniport/init/initialize_seams.h"

#include "driver/miniport/core/adapter.h"

void MacInitSpectrumDefaults(AdapterContext*) {}
void MacRequestSurveyStop(AdapterContext*) {}

void MpClearWakePatterns(AdapterContext*) {}
