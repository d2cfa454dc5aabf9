// Empty bodies of the hang check's steps whose owners have not built them
// yet: the radio switch is not polled and no radar is looked for.
#include "driver/miniport/core/hang_check_seams.h"

void MpPollRadioSwitch(AdapterContext*) {}
void HalRadarDetectCheck(AdapterContext*) {}
