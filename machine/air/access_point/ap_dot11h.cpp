// Spectrum-management elements and action frames of the scripted access
// point (see ap_dot11h.h).
#include "machine/air/access_point/ap_dot11h.h"

#include <algorithm>

namespace machine::air {

namespace {

// Builds spectrum-management elements and the action frames that carry such requests and
// announcements. The element makers go through Whole, which adds identifier and length; the action
// makers start from this header, with the BSSID as both transmitter and BSSID, then append
// category, action code and fields.
FrameWriter ActionHeader(const ActionAddressing& a) {
  return FrameWriter(kFrameControlAction, 0, a.durationUs, a.to, a.bssid, a.bssid, a.sequence);
}

std::vector<uint8_t> Whole(uint8_t id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> e(body.size() + 2);
  e[0] = id;
  // The length counts the body alone and has one byte, so a body may not exceed 255 bytes; the
  // callers here pass 3 or 6.
  e[1] = static_cast<uint8_t>(body.size());
  std::copy(body.begin(), body.end(), e.begin() + 2);
  return e;
}

}  // namespace

std::vector<uint8_t> ChannelSwitchElement(uint8_t mode, uint8_t newChannel, uint8_t count) {
  return Whole(eid::kChannelSwitch, {mode, newChannel, count});
}

std::vector<uint8_t> QuietElement(uint8_t count, uint8_t period, uint16_t durationTu, uint16_t offsetTu) {
  // Both 16-bit times go low byte first: 300 TU becomes 0x2C, 0x01.
  return Whole(eid::kQuiet, {count, period, static_cast<uint8_t>(durationTu), static_cast<uint8_t>(durationTu >> 8),
                             static_cast<uint8_t>(offsetTu), static_cast<uint8_t>(offsetTu >> 8)});
}

std::vector<uint8_t> ChannelSwitchAction(const ActionAddressing& a, uint8_t mode, uint8_t newChannel, uint8_t count) {
  FrameWriter w = ActionHeader(a);
  w.U8(kCategorySpectrum).U8(spectrum_action::kChannelSwitch).Raw(ChannelSwitchElement(mode, newChannel, count));
  return std::move(w).Bytes();
}

std::vector<uint8_t> TpcRequestAction(const ActionAddressing& a, uint8_t dialogToken) {
  FrameWriter w = ActionHeader(a);
  w.U8(kCategorySpectrum).U8(spectrum_action::kTpcRequest).U8(dialogToken).Element(eid::kTpcRequest, {});
  return std::move(w).Bytes();
}

std::vector<uint8_t> MeasurementRequestAction(const ActionAddressing& a, const MeasurementRequestFields& m) {
  FrameWriter w = ActionHeader(a);
  w.U8(kCategorySpectrum).U8(spectrum_action::kMeasurementRequest).U8(m.dialogToken);
  // 14 is the size of the fields on the next line: four single bytes, 8 for the start time and 2
  // for the duration. Change both together.
  w.U8(eid::kMeasurementRequest).U8(14);
  w.U8(m.measurementToken).U8(0).U8(m.type).U8(m.channel).U64(m.startTsf).U16(m.durationTu);
  return std::move(w).Bytes();
}

}  // namespace machine::air
