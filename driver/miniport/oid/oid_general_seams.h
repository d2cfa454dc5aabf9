// What the general OID cases read of code not written yet: the data rate
// the site survey saved as it began, and the highest rate the current
// wireless mode allows in the adapter's current rate set. Each owner's file
// takes its declaration over when its code lands (until then
// oid_general_seams_interim.cpp gives each a body).
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// 500 kb/s units.
UCHAR MacSurveySavedDataRate(AdapterContext* Adapter);
UCHAR HalHighestRateOfCurrentSet(AdapterContext* Adapter);
