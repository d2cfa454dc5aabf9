// What the vendor mode OIDs call in code of other parts of the driver that
// is not built yet: the software radio switch of the link supervision and
// the spectrum management's test generator. vendor_seams_interim.cpp
// gives each a weak body until its owner's header takes the declaration
// over.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// The radio switched off (TRUE) or on by software: the link dropped and
// the media disconnected, or the radio powered and a survey started.
void MpSetRadioOff(AdapterContext* Adapter, BOOLEAN Off);
// A spectrum-management frame built as if received and handled: element
// 37 makes a Channel Switch Announcement of the stored channel and count.
void MacGenerateSpectrumFrame(AdapterContext* Adapter, UCHAR ElementId, UCHAR FrameKind, UCHAR Mode,
                              UCHAR Value);
