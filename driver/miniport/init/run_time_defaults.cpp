// MpInitRunTimeDefaults: the start values of the run-time state that are
// not zero, or that must be zero again whatever came before (the record is
// allocated zero-filled, so fields whose start value is 0 and that nothing
// has touched yet need no line here). Runs after the registry settings and
// the shared memory and before the EEPROM is read.
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/init/initialize.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

// Cipher state before the cipher codes are applied: software encryption
// and decryption, a WEP-sized IV and trailer.
constexpr ULONG kDefaultIvLength = 4;
constexpr ULONG kDefaultTrailerLength = 4;

// Signal strength before any frame.
constexpr LONG kNoSignalStrength = -1;

// Link monitor window: (beacon interval / 100) * 4 + 76 slots in ad hoc,
// (beacon interval / 500) * 4 + 4 otherwise.
constexpr UCHAR kNetworkTypeAdhoc = 0;
constexpr ULONG LinkMonitorWindow(UCHAR networkType, ULONG beaconInterval) {
  return networkType == kNetworkTypeAdhoc ? beaconInterval / 100 * 4 + 76
                                          : beaconInterval / 500 * 4 + 4;
}

// The transmit rate before the rate adaptation chooses one: 54 Mb/s.
constexpr UCHAR kStartTxRate = 108;

}  // namespace

void MpInitRunTimeDefaults(AdapterContext* Adapter) {
  AdapterContext& a = *Adapter;
  HalInitPhyDefaults(Adapter);

  a.SendActive = 0;
  a.ResetActive = 0;
  a.InterruptMask = kInterruptMaskDefault;
  a.LastInterruptStatus = 0;
  a.BeaconPhase = 0;
  a.BandSwitchPending = 1;  // the work gates' idle value
  a.JoinWorkPending = 1;

  MacInitRateAdaptation(Adapter);
  a.LinkUp = 0;
  a.IbssLinkUp = 0;
  a.RfPowerBusy = 0;
  HalResetRateState(Adapter);
  a.NoNetwork = 1;
  // The MAC runs from here on: data frames are encrypted and protected
  // frames accepted once encryption is configured.
  a.MacStarted = 1;

  // The TKIP state and the group key length start at 0 with the record.
  a.SwEncrypt = 1;
  a.SwDecrypt = 1;
  a.IvLength = kDefaultIvLength;
  a.TrailerLength = kDefaultTrailerLength;

  const UCHAR off = a.RFOff != 0 ? 1 : 0;
  a.RadioOff = off;
  a.RadioOffBySetting = off;

  // The DCST threshold needs the EEPROM's carrier-sense byte: it is set
  // once the board data has been read.
  a.DcstCountdown = a.DCST_EvaluatePeriod;
  a.SignalStrength = kNoSignalStrength;
  a.PreviousSignalStrength = kNoSignalStrength;
  a.AveragedSignalStrength = kNoSignalStrength;

  MpClearFlag(a.SurpriseRemoved);
  MpClearFlag(a.Halting);

  a.PacketFilter = kInitialPacketFilter;

  // No beacon interval is known yet.
  a.LinkMonitorWindowLength = LinkMonitorWindow(a.NetworkType, 0);

  a.AntennaCheckPeriod = a.MinADCheckPeriod;
  const USHORT thresholds[] = {a.ADSSThRFMD,     a.ADSSThPhilips,   a.ADSSThMaxim,
                               a.ADSSThGCT,      a.ADSSThRFMD,      a.ADSSThMaxim2822,
                               a.ADSSThMaxim2825, a.ADSSThZpx6B01,  a.ADSSThZpx6B02,
                               a.ADSSThZpx6B01};
  static_assert(RfRfmd + std::size(thresholds) - 1 == RfZpx6B01v2);
  for (size_t i = 0; i < std::size(thresholds); ++i) a.AntennaThresholds[RfRfmd + i] = thresholds[i];

  a.CurrentTxRate = kStartTxRate;

  if (a.SpectrumManagement != 0) MacInitSpectrumDefaults(Adapter);
  a.ChannelSwitchPending = 0;
  HalInitRadarDetector(Adapter);

  a.ConnectedOnIbssState = a.ConnectedOnIBSS;
  MacApResetStationTable(Adapter);
  MpClearEventLog(Adapter);
}
