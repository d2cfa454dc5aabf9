// What the shutdown calls in code not written yet: the site survey's end.
// Its owner's file takes the declaration over when its code lands (until
// then shutdown_seams_interim.cpp gives it a body).
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Ends the running site survey; `Forced` ends it before its channels are
// done.
void MacFinishSiteSurvey(AdapterContext* Adapter, BOOLEAN Forced);
