// Link parameters around a survey.
#include "driver/hal/channel/link_parameters.h"

#include "driver/hal/signal/gain_control.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/miniport/core/adapter.h"

// Both functions size their copies by the saved arrays, so a length that differed from RateState's
// would cut a rate set short or run past its end.
static_assert(sizeof(SavedLinkParameters::SupportedRates) == sizeof(RateState::SupportedRates));
static_assert(sizeof(SavedLinkParameters::BssRates) == sizeof(RateState::BssRates));

// There is one save area per adapter, so a second save before the restore replaces the first one's
// values.
void HalSaveLinkParameters(AdapterContext* Adapter) {
  SurveyState& s = Adapter->Survey;
  // With HomeChannel 0 and TunedChannel 6 this saves 6, and the restore then makes 6 the home
  // channel.
  s.SavedHomeChannel = Adapter->HomeChannel != 0 ? Adapter->HomeChannel : Adapter->TunedChannel;
  s.SavedWirelessMode = Adapter->CurrentWirelessMode;
  s.SavedTxRate = Adapter->CurrentTxRate;
  SavedLinkParameters& save = Adapter->LinkSave;
  save.DataRateHwIndex = Adapter->DataRateHwIndex;
  save.BasicRateHwIndex = Adapter->BasicRateHwIndex;
  save.DataRate = Adapter->DataRate;
  NdisMoveMemory(save.SupportedRates, Adapter->SupportedRates, sizeof save.SupportedRates);
  save.SupportedRateCount = Adapter->SupportedRateCount;
  NdisMoveMemory(save.BssRates, Adapter->BssRates, sizeof save.BssRates);
  save.BssRateCount = Adapter->BssRateCount;
  save.InitialGainIndex = Adapter->InitialGainIndex;
  save.CckCsLevel = Adapter->CckCsLevel;
  if (Adapter->LinkUp) MacSendPowerSaveNulls(Adapter, TRUE);
}

NDIS_STATUS HalRestoreLinkParameters(AdapterContext* Adapter, ULONG Command) {
  SurveyState& s = Adapter->Survey;
  const SavedLinkParameters& save = Adapter->LinkSave;
  Adapter->HomeChannel = s.SavedHomeChannel;
  Adapter->DataRateHwIndex = save.DataRateHwIndex;
  Adapter->BasicRateHwIndex = save.BasicRateHwIndex;
  NdisMoveMemory(Adapter->SupportedRates, save.SupportedRates, sizeof save.SupportedRates);
  Adapter->SupportedRateCount = static_cast<UCHAR>(save.SupportedRateCount);
  NdisMoveMemory(Adapter->BssRates, save.BssRates, sizeof save.BssRates);
  Adapter->BssRateCount = static_cast<UCHAR>(save.BssRateCount);
  // The rate of the saved index; an index outside the table keeps the
  // saved rate word.
  const USHORT rate = save.DataRateHwIndex < kStandardRateCount ? kStandardRates[save.DataRateHwIndex]
                                                                : save.DataRate;
  Adapter->DataRate = rate;
  // Keeps only the low byte of the 16-bit rate word: 0x0182 would give 0x82.
  Adapter->CurrentTxRate = static_cast<UCHAR>(rate);
  if (Adapter->DirectedScanSaved) {
    // Clearing the flag makes the SSID come back once; a later restore leaves it alone unless the
    // flag is set again.
    Adapter->DirectedScanSaved = 0;
    s.DirectedByOid = 0;
    ULONG length = Adapter->DirectedScanSavedSsid.Length;
    // The cap keeps the copy inside the saved buffer, and zeroing SSIDText first leaves no tail of
    // a longer scanned SSID. Length 0 gives an empty SSID.
    if (length > sizeof Adapter->DirectedScanSavedSsid.Bytes) length = sizeof Adapter->DirectedScanSavedSsid.Bytes;
    NdisZeroMemory(Adapter->SSIDText, sizeof Adapter->SSIDText);
    if (length != 0) NdisMoveMemory(Adapter->SSIDText, Adapter->DirectedScanSavedSsid.Bytes, length);
    Adapter->SSID.Buffer = Adapter->SSIDText;
    Adapter->SSID.Length = static_cast<USHORT>(length);
  }
  if (Adapter->DIG) {
    HalSetInitialGain(Adapter, save.InitialGainIndex);
    HalSetCckCsThreshold(Adapter, save.CckCsLevel);
  }
  // On this path success means the mode change was handed to the band command, not that the mode
  // is already programmed; the direct path returns HalSetWirelessMode's own status.
  if (Adapter->DualBandInUse) {
    MacQueueBandCommand(Adapter, s.SavedWirelessMode, 0, Command);
    return NDIS_STATUS_SUCCESS;
  }
  return HalSetWirelessMode(Adapter, s.SavedWirelessMode, 0);
}
