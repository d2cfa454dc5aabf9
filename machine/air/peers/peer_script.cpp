// What a script's BSS looks like on the air (see peer_script.h).
#include "machine/air/peers/peer_script.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "machine/air/medium/medium.h"
#include "machine/air/medium/phy_timing.h"

namespace machine::air {

namespace {

// Bit 7 of a rate byte marks a basic rate and the other bits hold the speed, so 12 | kBasic is
// 0x8C, a basic 6 Mb/s.
constexpr uint8_t kBasic = 0x80;

}  // namespace

std::optional<unsigned> ScriptCentreMhz(const PeerScript& script) {
  return ChannelCentreMhz(script.channel);
}

std::vector<uint8_t> BssRates(const PeerScript& script) {
  // A scripted list is used as it stands, so it may hold no basic rate; ManagementRate has a
  // fallback for that.
  if (!script.rates.empty()) return script.rates;
  const std::optional<unsigned> mhz = ScriptCentreMhz(script);
  // A channel with no known frequency falls through to the 2.4 GHz list.
  if (mhz && !Is24GHz(*mhz))
    return {12 | kBasic, 18, 24 | kBasic, 36, 48 | kBasic, 72, 96, 108};
  return {2 | kBasic, 4 | kBasic, 11 | kBasic, 22 | kBasic, 12, 18, 24, 36, 48, 72, 96, 108};
}

uint16_t BssCapability(const PeerScript& script, bool ibss) {
  // A scripted value replaces the whole field: no privacy bit is added to it, even when WEP or a
  // cipher is on.
  if (script.capability) return *script.capability;
  uint16_t c = ibss ? capability::kIbss : capability::kEss;
  if (script.wep || script.cipher != PeerCipher::kNone) c |= capability::kPrivacy;
  return c;
}

int TxPowerAt(const PeerScript& script, uint64_t nowUs) {
  // Past this test nowUs is greater than fromUs, so the unsigned subtraction below can't wrap.
  if (!script.weaken || nowUs <= script.weaken->fromUs) return script.txPowerDbm;
  const double seconds = double(nowUs - script.weaken->fromUs) / 1e6;
  const double dbm = double(script.txPowerDbm) - script.weaken->dbPerSecond * seconds;
  // The floor is compared as a double, before the cast, so a very large loss can't overflow int.
  // Rounding goes down: 15 dBm weakening by 2 dB a second is 12.5 after 1.25 s and gives 12.
  return dbm <= Weakening::kWeakestDbm ? Weakening::kWeakestDbm : int(std::floor(dbm));
}

unsigned ManagementRate(const PeerScript& script) {
  // 0 means no basic rate found yet.
  unsigned lowest = 0;
  for (uint8_t r : BssRates(script))
    if ((r & kBasic) != 0 && (lowest == 0 || RateValue(r) < lowest)) lowest = RateValue(r);
  if (lowest != 0) return lowest;
  // Without a basic rate in the list, frames go at 6 Mb/s (12) in the 5 GHz band and at 1 Mb/s (2)
  // otherwise.
  const std::optional<unsigned> mhz = ScriptCentreMhz(script);
  return mhz && !Is24GHz(*mhz) ? 12 : 2;
}

uint32_t FirstBitOfByteUs(unsigned rate, bool shortPreamble, size_t offset) {
  const uint32_t preamble = PreambleUs(rate, shortPreamble);
  if (IsOfdmRate(rate)) {
    // The SERVICE field's 16 bits come first; each 4 us symbol carries
    // 2 * rate bits (rate in 500 kb/s units).
    const size_t bitsBefore = 16 + 8 * offset;
    // The division drops the remainder, giving the start of the symbol that holds the bit. At rate
    // 12 and offset 24, 208 bits come before; 208 / 24 is 8 whole symbols, so 32 us after the
    // preamble.
    return preamble + static_cast<uint32_t>(bitsBefore / (2 * rate)) * 4;
  }
  // A byte lasts 16 / rate us, as rate counts 500 kb/s: offset 24 at rate 2 is 192 us.
  return preamble + static_cast<uint32_t>(offset * 16 / rate);
}

std::vector<uint8_t> EncodeTimBitmap(const std::vector<uint16_t>& aids, bool group) {
  std::array<uint8_t, 251> bitmap{};  // AIDs 0-2007
  bool any = false;
  for (uint16_t aid : aids) {
    // The upper bound also keeps aid / 8 within the 251 bytes of the bitmap.
    if (aid == 0 || aid > 2007) continue;
    bitmap[aid / 8] |= static_cast<uint8_t>(1u << (aid % 8));
    any = true;
  }
  const uint8_t groupBit = group ? 1 : 0;
  // Returning here also protects the two scans below, which stop only at a non-zero byte and would
  // leave the array if there were none.
  if (!any) return {groupBit, 0};
  size_t first = 0;
  while (bitmap[first] == 0) ++first;
  size_t last = bitmap.size() - 1;
  while (bitmap[last] == 0) --last;
  // An even offset leaves bit 0 of the control byte free for the group bit. AID 26 alone sets bit
  // 2 of byte 3, so the offset is 2 and the result is 2 | groupBit, 0x00, 0x04.
  const size_t offset = first & ~size_t{1};
  std::vector<uint8_t> out = {static_cast<uint8_t>(offset | groupBit)};
  out.insert(out.end(), bitmap.begin() + static_cast<std::ptrdiff_t>(offset),
             bitmap.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  return out;
}

void StampTimestamp(AirFrame& f, uint64_t tsfNowUs) {
  const size_t at = BssFrame::kTimestampOffset;
  // A frame too short to hold all eight timestamp bytes is left unchanged.
  if (f.mpdu.size() < at + 8) return;
  // The delay depends on the frame's rate and preamble, so both must be final before the stamp is
  // written.
  const uint64_t tsf = tsfNowUs + FirstBitOfByteUs(f.rate, f.shortPreamble, at);
  for (int i = 0; i < 8; ++i) f.mpdu[at + i] = static_cast<uint8_t>(tsf >> (8 * i));
}

uint16_t UnicastDurationUs(unsigned rate, bool shortPreamble, unsigned centreMhz) {
  const unsigned ackRate = ResponseRate(rate);
  // 14 is the length of an ACK in bytes, FCS included. If no duration can be worked out for it,
  // the result below is the SIFS alone.
  const std::optional<uint32_t> ack = PpduDurationUs(14, ackRate, shortPreamble, centreMhz);
  return static_cast<uint16_t>(SifsUs(centreMhz) + ack.value_or(0));
}

BssFrame BuildBssFrame(const PeerScript& script, BssFrameKind kind, bool ibss,
                       const MacAddress& to, const MacAddress& bssid, uint16_t sequence,
                       uint16_t durationUs, uint8_t dtimCount,
                       const std::vector<uint8_t>& timBitmap,
                       std::span<const uint8_t> spectrumElements) {
  const bool beacon = kind == BssFrameKind::kBeacon;
  FrameWriter w(beacon ? fc::kBeacon : fc::kProbeResponse, 0, durationUs, to, script.address,
                bssid, sequence);
  // The zero timestamp holds the place that StampTimestamp overwrites; it has to come straight
  // after the header, where kTimestampOffset points.
  w.U64(0).U16(script.beaconIntervalTu).U16(BssCapability(script, ibss));

  std::vector<uint8_t> ssid(script.ssid.begin(), script.ssid.end());
  if (beacon && script.hiding == SsidHiding::kEmpty) ssid.clear();
  if (beacon && script.hiding == SsidHiding::kZeros) std::fill(ssid.begin(), ssid.end(), 0);
  w.Element(eid::kSsid, ssid);

  const std::vector<uint8_t> rates = BssRates(script);
  // The rates are split over two elements, and the second, when not empty, is written further
  // down, after the ERP element.
  const RateElements split = SplitRates(rates);
  w.Element(eid::kRates, split.supported);
  const uint8_t channel = static_cast<uint8_t>(script.channel);
  w.Element(eid::kDsParameter, std::span<const uint8_t>(&channel, 1));
  if (ibss) {
    // The ATIM window goes out low byte first.
    const uint8_t atim[2] = {static_cast<uint8_t>(script.atimWindowTu),
                             static_cast<uint8_t>(script.atimWindowTu >> 8)};
    w.Element(eid::kIbssParameter, atim);
  } else if (beacon) {
    // DTIM count and period, bitmap control and the partial virtual bitmap
    // (one byte 0: nothing buffered for anyone).
    std::vector<uint8_t> tim = {dtimCount, script.dtimPeriod};
    // A usable bitmap has at least the control byte and one bitmap byte, as EncodeTimBitmap
    // returns; anything shorter is replaced by two zeros.
    if (timBitmap.size() < 2) tim.insert(tim.end(), {0, 0});
    else tim.insert(tim.end(), timBitmap.begin(), timBitmap.end());
    w.Element(eid::kTim, tim);
  }
  if (!script.country.empty()) w.Element(eid::kCountry, script.country);
  w.Raw(spectrumElements);

  const std::optional<unsigned> mhz = ScriptCentreMhz(script);
  const bool ofdm = std::any_of(rates.begin(), rates.end(),
                                [](uint8_t r) { return IsOfdmRate(RateValue(r)); });
  std::optional<uint8_t> erp = script.erp;
  if (!erp && !script.erpOmitted && ofdm && mhz && Is24GHz(*mhz)) erp = 0;
  // erpOmitted wins even over a scripted ERP byte.
  if (erp && !script.erpOmitted) w.Element(eid::kErp, std::span<const uint8_t>(&*erp, 1));
  if (!split.extended.empty()) w.Element(eid::kExtendedRates, split.extended);
  if (!script.rsn.empty()) w.Element(eid::kRsn, script.rsn);
  if (!script.wpa.empty()) w.Element(eid::kVendor, script.wpa);
  w.Raw(script.extraElements);
  return {std::move(w).Bytes()};
}

}  // namespace machine::air
