// Transmit power control: the start values of 802.11h (power capability,
// TPC report test values, the least receive level of each rate) and the
// answer to a TPC Request, a TPC Report of the level the request was
// received at and the margin over what its rate needs.
#include "driver/hal/signal/signal_stats.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr int8_t kPowerCapabilityMinDbm = 0;
constexpr int8_t kPowerCapabilityMaxDbm = 23;
constexpr UCHAR kTpcReportTestValues[2] = {48, 64};

constexpr RateLevelEntry kRateLevels[kRateLevelEntries] = {
    {0, 1, -89},  {1, 2, -89},  {2, 5, -89},  {3, 11, -89},  {4, 6, -89},   {5, 9, -88},
    {6, 12, -86}, {7, 18, -85}, {8, 24, -81}, {9, 36, -78}, {10, 48, -73}, {11, 54, -72},
};

// The request's dialog token, after category and action.
constexpr ULONG kDialogTokenOffset = kMgmtHeaderLength + 2;
// The signal strength (0-100) as a level in dBm.
constexpr LONG kLevelOffsetDbm = 95;

}  // namespace

void MacBuildRateLevelTable(AdapterContext* Adapter) {
  for (UINT i = 0; i < kRateLevelEntries; ++i) Adapter->RateLevelTable[i] = kRateLevels[i];
}

void MacInitSpectrumDefaults(AdapterContext* Adapter) {
  Adapter->PowerCapabilityMin = kPowerCapabilityMinDbm;
  Adapter->PowerCapabilityMax = kPowerCapabilityMaxDbm;
  Adapter->TpcReportTestValues[0] = kTpcReportTestValues[0];
  Adapter->TpcReportTestValues[1] = kTpcReportTestValues[1];
  MacBuildRateLevelTable(Adapter);
}

void MacAnswerTpcRequest(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record) {
  if (!Adapter->SpectrumManagement || Record == nullptr) return;
  if (MacFindInfoElement(Frame, Length, kEidTpcRequest, kVendorAny).Body == nullptr) return;
  // The element search starts behind the dialog token: a frame that holds
  // the element holds the token.
  RxFrameRecord record = HalFrameRecord(Record);
  const LONG strength = static_cast<LONG>(HalComputeSignalStrength(Adapter, &record));
  const LONG level = ((strength + 1) >> 1) - kLevelOffsetDbm;
  LONG margin = 0;
  if ((Frame[0] & ~kFcVersionBits) != kFcBeacon) {
    for (const RateLevelEntry& e : Adapter->RateLevelTable) {
      if (e.RateIndex == record.RateCode) {
        margin = level - e.MinimumLevelDbm;
        break;
      }
    }
  }
  const UCHAR report[2] = {static_cast<UCHAR>(static_cast<int8_t>(level)), static_cast<UCHAR>(static_cast<int8_t>(margin))};
  MacSendSpectrumAction(Adapter, Adapter->CurrentBssid, kSpectrumCategory, Frame[kDialogTokenOffset], kEidTpcReport,
                        report, sizeof report);
}
