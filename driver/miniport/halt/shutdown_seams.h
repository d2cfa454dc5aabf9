// What the shutdown calls in the MAC: the site survey's end
// (MacFinishSiteSurvey, `Forced` ends it before its channels are done).
#pragma once

#include "driver/mac/scan/survey.h"
