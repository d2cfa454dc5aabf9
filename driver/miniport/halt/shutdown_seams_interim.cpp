// Interim body of the shutdown's call into the site survey, until the
// survey's own code defines it: no survey runs yet, so there is none to end.
#include "driver/miniport/halt/shutdown_seams.h"

void MacFinishSiteSurvey(AdapterContext*, BOOLEAN) {}
