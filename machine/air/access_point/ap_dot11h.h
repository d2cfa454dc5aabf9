// The spectrum-management (802.11h) frames and elements a scripted access
// point sends, written from the 802.11 standard's formats (7.3.2.20-
// 7.3.2.23, 7.4.1): the Channel Switch Announcement and Quiet elements of
// its beacons, and the action frames (category 0) of a channel switch, a
// TPC Request and a Measurement Request.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/air/peers/ap_frames.h"

namespace machine::air {

namespace eid {
inline constexpr uint8_t kTpcRequest = 34;
inline constexpr uint8_t kTpcReport = 35;
inline constexpr uint8_t kChannelSwitch = 37;
inline constexpr uint8_t kMeasurementRequest = 38;
inline constexpr uint8_t kMeasurementReport = 39;
inline constexpr uint8_t kQuiet = 40;
}  // namespace eid

inline constexpr uint8_t kFrameControlAction = 0xD0;
inline constexpr uint8_t kCategorySpectrum = 0;
namespace spectrum_action {
inline constexpr uint8_t kMeasurementRequest = 0;
inline constexpr uint8_t kMeasurementReport = 1;
inline constexpr uint8_t kTpcRequest = 2;
inline constexpr uint8_t kTpcReport = 3;
inline constexpr uint8_t kChannelSwitch = 4;
}  // namespace spectrum_action

// Whole elements: id, length, body.
std::vector<uint8_t> ChannelSwitchElement(uint8_t mode, uint8_t newChannel, uint8_t count);
std::vector<uint8_t> QuietElement(uint8_t count, uint8_t period, uint16_t durationTu, uint16_t offsetTu);

// Where an action frame goes: to `to`, from the BSSID `bssid` (addresses 2
// and 3), with the header's duration and sequence number.
struct ActionAddressing {
  MacAddress to{};
  MacAddress bssid{};
  uint16_t durationUs = 0;
  uint16_t sequence = 0;
};

// Category, action 4 and the Channel Switch Announcement (no dialog token).
std::vector<uint8_t> ChannelSwitchAction(const ActionAddressing& a, uint8_t mode, uint8_t newChannel, uint8_t count);
// Category, action 2, the dialog token and an empty TPC Request element.
std::vector<uint8_t> TpcRequestAction(const ActionAddressing& a, uint8_t dialogToken);
// Category, action 0, the dialog token and one Measurement Request
// element: measurement token, request mode 0, type, channel, start time
// (TSF), duration (TU).
struct MeasurementRequestFields {
  uint8_t dialogToken = 0;
  uint8_t measurementToken = 0;
  uint8_t type = 0;
  uint8_t channel = 0;
  uint64_t startTsf = 0;
  uint16_t durationTu = 0;
};
std::vector<uint8_t> MeasurementRequestAction(const ActionAddressing& a, const MeasurementRequestFields& m);

}  // namespace machine::air
