// The scripted access point's data-frame ciphers (see ap_ciphers.h).
#include "machine/air/access_point/ap_ciphers.h"

#include "machine/air/ciphers/frame_ciphers.h"
#include "machine/air/ciphers/peer_wep.h"

namespace machine::air {

namespace {

// Seals outgoing data frames and opens station frames under WEP, TKIP or CCMP, as the script
// chooses. Protect picks key and counter by the receiver address and keeps each protected unicast
// MPDU for LastSentTo. Open runs OpenFragment, CheckMsdu and AcceptCounter in that order. A caller
// with fragments keeps the same order, since the Michael MIC covers the whole MSDU and the replay
// mark may move only once it verifies.
constexpr size_t kIvBytes = 8;
constexpr size_t kMicBytes = 8;
constexpr uint8_t kExtendedIv = 0x20;
constexpr size_t kTxMicKey = 16;  // access point to station
constexpr size_t kRxMicKey = 24;  // station to access point

// TKIP needs 32 bytes because the second Michael key is read at offset 24 for 8 bytes; CCMP uses
// 16. An empty key fails here, which is how a station without a key is refused.
bool KeyFits(const std::vector<uint8_t>& key, PeerCipher cipher) {
  return key.size() >= (cipher == PeerCipher::kTkip ? 32u : 16u);
}

// The caller makes sure that at + 6 bytes exist. Offsets 4, 10 and 16 are addresses 1, 2 and 3 of
// the 802.11 header.
MacAddress AddressAt(std::span<const uint8_t> mpdu, size_t at) {
  MacAddress a{};
  std::copy(mpdu.begin() + static_cast<std::ptrdiff_t>(at), mpdu.begin() + static_cast<std::ptrdiff_t>(at + 6),
            a.begin());
  return a;
}

}  // namespace

ApCiphers::ApCiphers(const PeerScript& script, uint32_t firstWepIv)
    : script_(script), wepIv_(firstWepIv), groupKey_(script.groupKey) {}

const std::vector<uint8_t>& ApCiphers::PairwiseKeyFor(const MacAddress& station) const {
  static const std::vector<uint8_t> kNone;
  const auto it = stationKeys_.find(station);
  if (it != stationKeys_.end()) return it->second;
  // Where a handshake is scripted, a station that has not finished it gets the empty key, never
  // the script's.
  return script_.handshake == PskHandshake::kNone ? script_.pairwiseKey : kNone;
}

void ApCiphers::SetStationKey(const MacAddress& station, std::vector<uint8_t> key) {
  stationKeys_[station] = std::move(key);
  // A new key's counter may start low again: with an old mark of 500 kept, a frame numbered 1
  // would be dropped as a replay.
  lastAccepted_.erase(station);
}

void ApCiphers::ForgetStation(const MacAddress& station) {
  stationKeys_.erase(station);
  lastAccepted_.erase(station);
  lastSent_.erase(station);
}

bool ApCiphers::HasKeyFor(const MacAddress& station) const { return stationKeys_.count(station) != 0; }

bool ApCiphers::Protecting() const { return script_.wep || script_.cipher != PeerCipher::kNone; }

std::optional<std::vector<uint8_t>> ApCiphers::Protect(std::vector<uint8_t> header, std::span<const uint8_t> body,
                                        const MacAddress& da, const MacAddress& sa) {
  if (!Protecting()) {
    header.insert(header.end(), body.begin(), body.end());
    return header;
  }
  header[1] |= fcflag::kProtected;
  const MacAddress to = AddressAt(header, 4);
  const bool group = IsGroupAddress(to);
  std::vector<uint8_t> mpdu = std::move(header);
  if (script_.cipher == PeerCipher::kNone) {
    const std::vector<uint8_t>& key = script_.wepKeys[script_.wepTxKey & 3];
    const std::vector<uint8_t> sealed = WepEncrypt(key, wepIv_, script_.wepTxKey, body);
    // The WEP IV has 24 bits, so 0xFFFFFF is followed by 0.
    wepIv_ = (wepIv_ + 1) & 0xFFFFFF;
    mpdu.insert(mpdu.end(), sealed.begin(), sealed.end());
  } else {
    const std::vector<uint8_t>& key = group ? groupKey_ : PairwiseKeyFor(to);
    const unsigned keyId = group ? script_.groupKeyIndex : 0;
    // One pairwise counter serves all stations, so a station may see gaps but never a repeat. A
    // number taken for a frame that then fails is simply skipped.
    const uint64_t counter = group ? groupCounter_++ : pairwiseCounter_++;
    const bool tkip = script_.cipher == PeerCipher::kTkip;
    const auto iv = tkip ? TkipIvFor(counter, keyId) : CcmpHeaderFor(counter, keyId);
    mpdu.insert(mpdu.end(), iv.begin(), iv.end());
    mpdu.insert(mpdu.end(), body.begin(), body.end());
    // Must come before the fixed-size spans below, which require the bytes to be there.
    if (!KeyFits(key, script_.cipher)) return std::nullopt;
    const std::span<const uint8_t, 16> tk(key.data(), 16);
    bool sealed;
    if (tkip) {
      std::array<uint8_t, 8> mic =
          MsduMichael(std::span<const uint8_t, 8>(key.data() + kTxMicKey, 8), da, sa, 0, body);
      // Flipped before sealing, so the ICV covers the altered MIC and the receiver fails at
      // Michael, not at the ICV.
      if (forgeNext_) mic[0] ^= 0x01;
      mpdu.insert(mpdu.end(), mic.begin(), mic.end());
      sealed = TkipSeal(mpdu, tk);
    } else {
      sealed = CcmpSeal(mpdu, tk);
      // CcmpSeal makes the MIC itself, so it can only be spoiled afterwards; the MIC ends the
      // MPDU.
      if (forgeNext_) mpdu.back() ^= 0x01;
    }
    if (!sealed) return std::nullopt;
    // Cleared only after a successful seal, so a frame that could not be sent leaves the forgery
    // for the next one.
    forgeNext_ = false;
  }
  if (!group) lastSent_[to] = mpdu;
  return mpdu;
}

std::optional<std::vector<uint8_t>> ApCiphers::Open(std::span<const uint8_t> received) {
  std::optional<OpenedFragment> opened = OpenFragment(received);
  if (!opened) return std::nullopt;
  const MacAddress station = AddressAt(received, 10);
  std::optional<std::vector<uint8_t>> body = CheckMsdu(station, AddressAt(received, 16), std::move(opened->body));
  // A frame that failed the MIC check leaves the mark where it was, so its counter can still be
  // used by a good frame.
  if (body) AcceptCounter(station, opened->counter);
  return body;
}

void ApCiphers::AcceptCounter(const MacAddress& station, uint64_t counter) {
  if (script_.cipher != PeerCipher::kNone) lastAccepted_[station] = counter;
}

std::optional<ApCiphers::OpenedFragment> ApCiphers::OpenFragment(std::span<const uint8_t> received) {
  const size_t header = kHeaderBytes;
  if (script_.cipher == PeerCipher::kNone) {
    if (!script_.wep || received.size() < header) return std::nullopt;
    std::optional<WepPlain> plain = WepDecrypt(script_.wepKeys, received.subspan(header));
    if (!plain) {
      ++counts_.undecryptable;
      return std::nullopt;
    }
    return OpenedFragment{std::move(plain->data), 0};
  }
  const bool tkip = script_.cipher == PeerCipher::kTkip;
  std::vector<uint8_t> mpdu(received.begin(), received.end());
  if (mpdu.size() < header + kIvBytes) {
    ++counts_.undecryptable;
    return std::nullopt;
  }
  const MacAddress station = AddressAt(mpdu, 10);
  const std::vector<uint8_t>& key = PairwiseKeyFor(station);
  if ((mpdu[header + 3] & kExtendedIv) == 0 || !KeyFits(key, script_.cipher)) {
    ++counts_.undecryptable;
    return std::nullopt;
  }
  const std::span<const uint8_t, 16> tk(key.data(), 16);
  const std::span<const uint8_t> iv(mpdu.data() + header, kIvBytes);
  // Read before the open call, which works on mpdu in place while iv points into it.
  const uint64_t counter = tkip ? TkipTscOf(iv) : CcmpPnOf(iv);
  if (!(tkip ? TkipOpen(mpdu, tk) : CcmpOpen(mpdu, tk))) {
    ++counts_.undecryptable;
    return std::nullopt;
  }
  const auto last = lastAccepted_.find(station);
  // Checked after decryption, so a damaged frame counts as undecryptable, not as a replay. Equal
  // counters are refused: after 7, 7 is dropped and 8 passes. A station with no mark may start
  // anywhere.
  if (last != lastAccepted_.end() && counter <= last->second) {
    ++counts_.replays;
    return std::nullopt;
  }
  return OpenedFragment{
      std::vector<uint8_t>(mpdu.begin() + static_cast<std::ptrdiff_t>(header + kIvBytes), mpdu.end()), counter};
}

std::optional<std::vector<uint8_t>> ApCiphers::CheckMsdu(const MacAddress& station, const MacAddress& destination,
                                                         std::vector<uint8_t> body) {
  if (script_.cipher != PeerCipher::kTkip) return body;
  if (body.size() < kMicBytes) {
    ++counts_.undecryptable;
    return std::nullopt;
  }
  const std::vector<uint8_t> mic(body.end() - kMicBytes, body.end());
  // Michael is computed over the body without its MIC, so the MIC is cut off first. A body of
  // exactly 8 bytes leaves an empty MSDU.
  body.resize(body.size() - kMicBytes);
  // From a station (ToDS): the destination in address 3, the source in
  // address 2.
  const std::vector<uint8_t>& key = PairwiseKeyFor(station);
  const auto expected =
      MsduMichael(std::span<const uint8_t, 8>(key.data() + kRxMicKey, 8), destination, station, 0, body);
  if (!std::equal(mic.begin(), mic.end(), expected.begin())) {
    ++counts_.micFailures;
    return std::nullopt;
  }
  return body;
}

std::optional<std::vector<uint8_t>> ApCiphers::LastSentTo(const MacAddress& to) const {
  const auto it = lastSent_.find(to);
  if (it == lastSent_.end()) return std::nullopt;
  return it->second;
}

}  // namespace machine::air
