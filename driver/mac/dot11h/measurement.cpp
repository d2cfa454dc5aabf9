// Our access point's measurement requests. One we cannot take now gets an
// answer at once; one we take waits for the chip timer, runs its time and
// is then answered. This chip measures nothing, so every answer says so and
// its results are zero.
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

// Request body layout: token, mode, kind, channel, 8-byte start, 2-byte length.
constexpr ULONG kRequestBodyLength = 14;
constexpr ULONG kDialogTokenOffset = kMgmtHeaderLength + 2;
constexpr ULONG kRegTsfHigh = RegTsf + 4;
// Start a kept request one millisecond from now: its start is already past,
// and a compare value behind the TSF would only match after it wraps.
constexpr ULONG kStartDelayUs = 1000;
constexpr ULONG kDurationUnit = 1000;
// An answer echoes the 14 request bytes and adds the result: 1 byte for
// the basic and CCA kinds, 8 for RPI.
constexpr ULONG kReportFixedLength = 14;
constexpr ULONG kRpiDensities = 8;
constexpr UCHAR kBasicMapUnmeasured = 0x10;

ULONGLONG ReadTsf64(AdapterContext* Adapter) {
  ULONG high = 0, low = 0, again = 0;
  NdisRawReadPortUlong(Adapter->IoBase + kRegTsfHigh, &high);
  NdisRawReadPortUlong(Adapter->IoBase + RegTsf, &low);
  NdisRawReadPortUlong(Adapter->IoBase + kRegTsfHigh, &again);
  // Low half rolled over between reads: read it again.
  if (again != high) NdisRawReadPortUlong(Adapter->IoBase + RegTsf, &low);
  return static_cast<ULONGLONG>(again) << 32 | low;
}

ULONGLONG ReadUlonglong(const UCHAR* p) {
  ULONGLONG v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void WriteUlonglong(UCHAR* p, ULONGLONG v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<UCHAR>(v >> (8 * i));
}

void SendShortReport(AdapterContext* Adapter, UCHAR DialogToken, UCHAR Token, UCHAR Mode, UCHAR Type) {
  const UCHAR report[3] = {Token, Mode, Type};
  MacSendSpectrumAction(Adapter, Adapter->CurrentBssid, kSpectrumCategory, DialogToken, kEidMeasurementReport, report,
                        sizeof report);
}

}  // namespace

void MacReceiveMeasurementRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  if (!Adapter->SpectrumManagement) return;
  const InfoElement request = MacFindInfoElement(Frame, Length, kEidMeasurementRequest, kVendorAny);
  if (request.Body == nullptr || request.Length < kRequestBodyLength) return;
  // Skip the token to reach the element.
  const UCHAR dialogToken = Frame[kDialogTokenOffset];
  const UCHAR* b = request.Body;
  const UCHAR token = b[0];
  const UCHAR type = b[2];
  const ULONGLONG start = ReadUlonglong(b + 4);
  const ULONG duration = MacReadUshort(b + 12);

  const ULONGLONG tsf = ReadTsf64(Adapter);
  UCHAR mode = kReportModeAccepted;
  if (Adapter->MeasurementRunning || Adapter->MeasurementStored) {
    mode = kReportModeIncapable;
  } else if (start > tsf || type > kMeasurementRpi) {
    // Starts later, or a kind we cannot answer.
    mode = kReportModeRefused;
  }
  if (mode != kReportModeAccepted) {
    SendShortReport(Adapter, dialogToken, token, mode, type);
    return;
  }

  PendingMeasurementRecord& m = Adapter->PendingMeasurement;
  m.DialogToken = dialogToken;
  m.ElementToken = token;
  m.Mode = b[1];
  m.Type = type;
  m.Channel = b[3];
  m.StartTime = start;
  m.Duration = duration / kDurationUnit * kDurationUnit;
  if (m.Duration < kDurationUnit) m.Duration = kDurationUnit;
  Adapter->MeasurementStored = 1;
  const ULONG due = static_cast<ULONG>(tsf) + kStartDelayUs;
  if (!Adapter->ContinuousTimer) NdisRawWritePortUlong(Adapter->IoBase + RegTimerCompare, due);
  Adapter->MeasurementDue = due;
}

BOOLEAN MacIsMeasurementActive(AdapterContext* Adapter) {
  return Adapter->MeasurementStored && !Adapter->MeasurementRunning ? TRUE : FALSE;
}

void MacStartMeasurementTimer(AdapterContext* Adapter) {
  if (!MacIsMeasurementActive(Adapter)) return;
  Adapter->MeasurementRunning = 1;
  NdisMSetTimer(MpTimer(Adapter, TimerId::MeasurementReport), Adapter->PendingMeasurement.Duration / kDurationUnit);
}

void MacMeasurementReportTimer(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->MeasurementRunning) {
    const PendingMeasurementRecord& m = Adapter->PendingMeasurement;
    UCHAR report[kReportFixedLength + kRpiDensities] = {m.ElementToken, kReportModeAccepted, m.Type, m.Channel};
    WriteUlonglong(report + 4, m.StartTime);
    MacWriteUshort(report + 12, static_cast<USHORT>(m.Duration));
    ULONG length = kReportFixedLength + 1;
    if (m.Type == kMeasurementBasic) {
      report[kReportFixedLength] = kBasicMapUnmeasured;
    } else if (m.Type == kMeasurementRpi) {
      length = kReportFixedLength + kRpiDensities;
    }
    MacSendSpectrumAction(Adapter, Adapter->CurrentBssid, kSpectrumCategory, m.DialogToken, kEidMeasurementReport,
                          report, length);
    Adapter->MeasurementRunning = 0;
    Adapter->MeasurementStored = 0;
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}
