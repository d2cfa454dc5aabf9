// Empty bodies of the timer and work-item work whose owners have not
// defined it yet: the record's guard still runs, the work does nothing.
// A line goes when its owner's code defines the function.
#include "driver/miniport/core/deferred_callbacks.h"

#define TAMSO_INTERIM_WORK(name) \
  void name(AdapterContext*) {}

// Never scheduled; its record is filled with it all the same.
TAMSO_INTERIM_WORK(MacSiteSurveyWorkItem)
