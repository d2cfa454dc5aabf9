// Empty bodies of the hang check's steps whose owners have not built them
// yet: the radio switch is not polled.
#include "driver/miniport/core/hang_check_seams.h"

void MpPollRadioSwitch(AdapterContext*) {}
