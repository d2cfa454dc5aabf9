// Empty bodies of the timer and work-item work whose owners have not
// defined it yet: the record's guard still runs, the work does nothing.
// A line goes when its owner's code defines the function.
#include "driver/miniport/core/deferred_callbacks.h"

#define TAMSO_INTERIM_WORK(name) \
  void name(AdapterContext*) {}

TAMSO_INTERIM_WORK(MacRoamingTimer)
TAMSO_INTERIM_WORK(MacChannelSwitchApplyTimer)
TAMSO_INTERIM_WORK(MacMeasurementReportTimer)
TAMSO_INTERIM_WORK(MpResumeTimerCallback)

TAMSO_INTERIM_WORK(MpRestartNicWorkItem)
// Never scheduled; their records are filled with them all the same.
TAMSO_INTERIM_WORK(MacChannelSwitchWorkItem)
TAMSO_INTERIM_WORK(MacSiteSurveyWorkItem)
