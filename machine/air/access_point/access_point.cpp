// The scripted access point (see access_point.h).
#include "machine/air/access_point/access_point.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "machine/air/access_point/ap_authenticator.h"
#include "machine/air/access_point/ap_dot11h.h"
#include "machine/air/medium/control_response.h"
#include "machine/air/ciphers/peer_wep.h"
#include "machine/air/medium/phy_timing.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/clock/run_seed.h"

namespace machine::air {

namespace {

using kernel::Clock;

uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }

// The PS-Poll: frame control, AID, BSSID, transmitter.
constexpr uint8_t kPsPollFrameControl = 0xA4;
constexpr size_t kPsPollBytes = 16;

uint32_t Fcs(const std::vector<uint8_t>& mpdu) {
  const uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, mpdu.data(), static_cast<uInt>(mpdu.size())));
}

// The LLC/SNAP header and EtherType of an EAPOL frame's data-frame body.
constexpr uint8_t kEapolSnap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0x8E};
constexpr uint16_t kReasonHandshakeTimeout = 15;

bool IsEapol(std::span<const uint8_t> body) {
  return body.size() > sizeof kEapolSnap && std::equal(std::begin(kEapolSnap), std::end(kEapolSnap), body.begin());
}

// The WPA or RSN element (whole) of an association request: the one the
// handshake expects back in message 2.
std::vector<uint8_t> StationElement(const std::vector<ElementRef>& elements, PskHandshake handshake) {
  static constexpr uint8_t kWpaOui[] = {0x00, 0x50, 0xF2, 0x01};
  for (const ElementRef& e : elements) {
    const bool wanted = handshake == PskHandshake::kWpa2
                            ? e.id == eid::kRsn
                            : e.id == eid::kVendor && e.body.size() >= 4 &&
                                  std::equal(std::begin(kWpaOui), std::end(kWpaOui), e.body.begin());
    if (!wanted) continue;
    std::vector<uint8_t> whole = {e.id, static_cast<uint8_t>(e.body.size())};
    whole.insert(whole.end(), e.body.begin(), e.body.end());
    return whole;
  }
  return {};
}

// Whether the station's rates hold every basic rate of the BSS.
bool HoldsBasicRates(const std::vector<uint8_t>& bss, const std::vector<uint8_t>& station) {
  for (uint8_t r : bss) {
    if ((r & 0x80) == 0) continue;
    const bool held = std::any_of(station.begin(), station.end(),
                                  [&](uint8_t s) { return RateValue(s) == RateValue(r); });
    if (!held) return false;
  }
  return true;
}

}  // namespace

struct AccessPoint::Core : Radio, std::enable_shared_from_this<Core> {
  struct Station {
    bool associated = false;
    uint16_t aid = 0;
    uint16_t listenInterval = 0;
    std::vector<uint8_t> rates;  // from the association request
    std::optional<std::vector<uint8_t>> challenge;
    uint64_t dropTimer = 0;
    std::optional<uint16_t> lastSequenceControl;  // for duplicate detection
    // Power save: the station's last Power Management bit, and the frames
    // held for it while it dozes (sent on its PS-Polls or when it wakes).
    bool dozing = false;
    std::deque<AirFrame> held;
    uint64_t handshakeTimer = 0;  // the next try of the unanswered handshake message
    // The MSDU being put together from the station's fragments: its
    // sequence number, the fragment number expected next, the bodies so
    // far (opened) and the last fragment's cipher counter.
    struct Reassembly {
      bool active = false;
      uint16_t sequence = 0;
      uint8_t nextFragment = 0;
      std::vector<uint8_t> body;
      uint64_t counter = 0;
    } reassembly;
  };

  Core(Medium& m, std::string n, PeerScript s) : medium(m), name(std::move(n)), script(std::move(s)) {}

  Medium& medium;
  const std::string name;
  const PeerScript script;
  Medium::Port port = 0;
  std::atomic<unsigned> centreMhz{0};
  std::atomic<bool> onAir{false};

  mutable std::mutex mutex;  // everything below
  std::map<MacAddress, Station> stations;
  DistributionSystem* ds = nullptr;
  uint16_t sequence = 0;
  std::optional<ApCiphers> ciphers;
  std::optional<ApAuthenticator> authenticator;  // with a pre-shared-key handshake
  std::mt19937_64 random;
  uint64_t beaconTimer = 0;
  uint64_t leaveTimer = 0;
  // Group-addressed frames held while any station dozes, sent after the
  // next DTIM beacon.
  std::vector<AirFrame> heldGroup;
  // The scripted channel switch: the beacons left before it (nothing
  // before the first announcement), and the script as it is after it (the
  // new channel).
  std::optional<uint8_t> switchCountLeft;
  std::optional<PeerScript> moved;
  std::vector<uint64_t> requestTimers;

  // The BSS as its beacons and probe responses describe it now.
  const PeerScript& Current() const { return moved ? *moved : script; }

  std::optional<unsigned> CentreMhz() const override {
    if (!onAir.load()) return std::nullopt;
    return centreMhz;
  }

  uint64_t TsfAt(uint64_t clockUs) const {
    return static_cast<uint64_t>(static_cast<int64_t>(clockUs) + script.tsfOffsetUs);
  }

  uint16_t NextSequence() {
    const uint16_t s = sequence;
    sequence = static_cast<uint16_t>((sequence + 1) & 0x0FFF);
    return s;
  }

  // Frames a handler wants sent, in order, once the lock is let go.
  using Outbox = std::vector<AirFrame>;

  AirFrame Frame(std::vector<uint8_t> mpdu, unsigned rate) const {
    AirFrame f;
    f.mpdu = std::move(mpdu);
    f.rate = rate;
    f.txPowerDbm = TxPowerAt(script, NowUs());
    return f;
  }

  uint16_t Duration(const MacAddress& to, unsigned rate) const {
    return IsGroupAddress(to) ? 0 : UnicastDurationUs(rate, false, centreMhz);
  }

  // Puts the frames on the air now, or at `atUs` (the air free again after
  // a frame heard and its ACK), in order. Beacons and probe responses get
  // their timestamp as they leave.
  void Send(Outbox& out, uint64_t atUs = 0) {
    if (out.empty()) return;
    if (atUs <= NowUs()) {
      Transmit(out);
      return;
    }
    std::weak_ptr<Core> weak = shared_from_this();
    auto frames = std::make_shared<Outbox>(std::move(out));
    out.clear();
    Clock::Get().ScheduleAt(atUs * Clock::kMicrosecond, [weak, frames] {
      if (auto core = weak.lock()) core->Transmit(*frames);
    });
  }

  // Sends while the air is free; what is left waits for it (carrier
  // sense), so a frame starts when it is handed over and its timestamp is
  // the TSF then.
  void Transmit(Outbox& out) {
    if (!onAir.load()) return;
    size_t sent = 0;
    for (; sent < out.size(); ++sent) {
      if (medium.EarliestStartUs(port) > NowUs()) break;
      AirFrame& f = out[sent];
      if (f.mpdu[0] == fc::kBeacon || f.mpdu[0] == fc::kProbeResponse)
        StampTimestamp(f, TsfAt(NowUs()));
      medium.Transmit(port, std::move(f));
    }
    Outbox rest(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(sent)),
                std::make_move_iterator(out.end()));
    out.clear();
    if (!rest.empty()) Send(rest, medium.EarliestStartUs(port));
  }

  // A management frame with the fixed fields and elements in `body`.
  void SendManagement(Outbox& out, uint8_t kind, const MacAddress& to,
                  std::span<const uint8_t> body) {
    const unsigned rate = ManagementRate(script);
    FrameWriter w(kind, 0, Duration(to, rate), to, script.address, script.address, NextSequence());
    w.Raw(body);
    out.push_back(Frame(std::move(w).Bytes(), rate));
  }

  void Start() {
    std::optional<unsigned> mhz = ScriptCentreMhz(script);
    centreMhz = mhz.value_or(0);
    random.seed(kernel::SeedFor("access point " + std::string(script.address.begin(),
                                                              script.address.end())));
    ciphers.emplace(script, static_cast<uint32_t>(random()) & 0xFFFFFF);
    if (script.handshake != PskHandshake::kNone) {
      authenticator.emplace(script, [this] { return random(); });
      ciphers->SetGroupKey(authenticator->GroupKey());
    }
    port = medium.Attach(name, *this);
    if (!mhz) return;
    onAir = !script.offAirAtStart;
    std::lock_guard<std::mutex> lock(mutex);
    if (onAir.load()) ScheduleBeacons();
    ScheduleSpectrumRequests();
    if (script.leaveAtUs) {
      std::weak_ptr<Core> weak = shared_from_this();
      leaveTimer = Clock::Get().ScheduleAt(*script.leaveAtUs * Clock::kMicrosecond, [weak] {
        if (auto core = weak.lock()) core->Leave();
      });
    }
  }

  // The beacon timer: at every TBTT, a multiple of the beacon interval
  // (in TU of 1024 us) on the TSF.
  void ScheduleBeacons() {
    const uint64_t periodUs = uint64_t(script.beaconIntervalTu) * 1024;
    if (periodUs == 0) return;
    const int64_t now = static_cast<int64_t>(NowUs());
    const int64_t tsf = now + script.tsfOffsetUs;
    int64_t next = (tsf + int64_t(periodUs) - 1) / int64_t(periodUs) * int64_t(periodUs);
    if (tsf < 0) next = 0;
    int64_t at = next - script.tsfOffsetUs;
    while (at < now) at += int64_t(periodUs);
    std::weak_ptr<Core> weak = shared_from_this();
    beaconTimer = Clock::Get().ScheduleAt(
        uint64_t(at) * Clock::kMicrosecond,
        [weak] {
          if (auto core = weak.lock()) core->Beacon();
        },
        periodUs * Clock::kMicrosecond);
  }

  void Beacon() {
    if (!onAir.load()) return;
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const uint64_t periodUs = uint64_t(script.beaconIntervalTu) * 1024;
      const uint64_t tsf = TsfAt(NowUs());
      const uint8_t period = std::max<uint8_t>(script.dtimPeriod, 1);
      const uint8_t dtimCount = static_cast<uint8_t>((period - (tsf / periodUs) % period) % period);
      const bool dtim = dtimCount == 0;
      std::optional<AirFrame> announcement;
      const std::vector<uint8_t> spectrum = SpectrumElements(announcement);
      BssFrame b = BuildBssFrame(Current(), BssFrameKind::kBeacon, false, kBroadcast, script.address,
                                 NextSequence(), 0, dtimCount, TimBitmap(dtim && !heldGroup.empty()), spectrum);
      out.push_back(Frame(std::move(b.mpdu), ManagementRate(script)));
      if (announcement) out.push_back(std::move(*announcement));
      if (dtim) ReleaseGroup(out);
    }
    Send(out);
  }

  // The 802.11h elements of the beacon going out now: the Channel Switch
  // Announcement counting down (the first one also as an action frame
  // when scripted), the switch itself once the count has run out, and the
  // Quiet element.
  std::vector<uint8_t> SpectrumElements(std::optional<AirFrame>& announcement) {
    std::vector<uint8_t> elements;
    const std::optional<ChannelSwitchPlan>& plan = script.channelSwitch;
    if (plan && !moved && NowUs() >= plan->fromUs) {
      const bool first = !switchCountLeft;
      if (first) switchCountLeft = std::max<uint8_t>(plan->count, 1);
      if (*switchCountLeft == 0) {
        SwitchChannel(plan->newChannel);
      } else {
        const uint8_t channel = static_cast<uint8_t>(plan->newChannel);
        elements = ChannelSwitchElement(plan->mode, channel, *switchCountLeft);
        if (first && plan->action) {
          const ActionAddressing to{kBroadcast, script.address, 0, NextSequence()};
          announcement = Frame(ChannelSwitchAction(to, plan->mode, channel, *switchCountLeft), ManagementRate(script));
        }
        --*switchCountLeft;
      }
    }
    if (const std::optional<QuietPlan>& q = script.quiet) {
      const std::vector<uint8_t> quiet = QuietElement(q->count, q->period, q->durationTu, q->offsetTu);
      elements.insert(elements.end(), quiet.begin(), quiet.end());
    }
    return elements;
  }

  // The access point moves to the new channel; its stations stay.
  void SwitchChannel(unsigned channel) {
    PeerScript now = script;
    now.channel = channel;
    if (const std::optional<unsigned> mhz = ScriptCentreMhz(now)) centreMhz = *mhz;
    moved = std::move(now);
  }

  void ScheduleSpectrumRequests() {
    std::weak_ptr<Core> weak = shared_from_this();
    for (size_t i = 0; i < script.spectrumRequests.size(); ++i) {
      requestTimers.push_back(Clock::Get().ScheduleAt(script.spectrumRequests[i].atUs * Clock::kMicrosecond, [weak, i] {
        if (auto core = weak.lock()) core->SendSpectrumRequest(i);
      }));
    }
  }

  // A scripted request to every station associated now.
  void SendSpectrumRequest(size_t index) {
    if (!onAir.load()) return;
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const SpectrumRequest& r = script.spectrumRequests[index];
      const unsigned rate = ManagementRate(script);
      for (const auto& [address, s] : stations) {
        if (!s.associated) continue;
        const ActionAddressing to{address, script.address, Duration(address, rate), NextSequence()};
        std::vector<uint8_t> mpdu;
        if (r.kind == SpectrumRequestKind::kTpc) {
          mpdu = TpcRequestAction(to, r.dialogToken);
        } else {
          const int64_t start = static_cast<int64_t>(TsfAt(NowUs())) + r.startOffsetUs;
          MeasurementRequestFields m;
          m.dialogToken = r.dialogToken;
          m.measurementToken = r.measurementToken;
          m.type = r.measurementType;
          m.channel = static_cast<uint8_t>(r.measurementChannel != 0 ? r.measurementChannel : Current().channel);
          m.startTsf = start < 0 ? 0 : static_cast<uint64_t>(start);
          m.durationTu = r.durationTu;
          mpdu = MeasurementRequestAction(to, m);
        }
        Deliver(out, address, Frame(std::move(mpdu), rate));
      }
    }
    Send(out);
  }

  // The TIM's bitmap control and partial virtual bitmap: a bit for each
  // associated station with frames held, the group bit when asked.
  std::vector<uint8_t> TimBitmap(bool group) const {
    std::vector<uint16_t> list;
    for (const auto& [address, s] : stations)
      if (s.associated && !s.held.empty()) list.push_back(s.aid);
    return EncodeTimBitmap(list, group);
  }

  // After a DTIM beacon: the group frames held, More Data on all but the
  // last.
  void ReleaseGroup(Outbox& out) {
    for (size_t i = 0; i < heldGroup.size(); ++i) {
      if (i + 1 < heldGroup.size()) heldGroup[i].mpdu[1] |= fcflag::kMoreData;
      out.push_back(std::move(heldGroup[i]));
    }
    heldGroup.clear();
  }

  bool AnyStationDozing() const {
    return std::any_of(stations.begin(), stations.end(),
                       [](const auto& e) { return e.second.associated && e.second.dozing; });
  }

  // A frame for a station: held while it dozes, else sent.
  void Deliver(Outbox& out, const MacAddress& to, AirFrame frame) {
    if (IsGroupAddress(to)) {
      if (AnyStationDozing()) heldGroup.push_back(std::move(frame));
      else out.push_back(std::move(frame));
      return;
    }
    auto it = stations.find(to);
    if (it != stations.end() && it->second.associated && it->second.dozing) {
      it->second.held.push_back(std::move(frame));
      return;
    }
    out.push_back(std::move(frame));
  }

  // The Power Management bit of a station's frame: its mode from now on.
  // A station that wakes gets what was held for it.
  void TrackPowerManagement(Outbox& out, Station& s, const FrameView& f) {
    if (!s.associated) return;
    const bool dozing = (f.flags & fcflag::kPowerManagement) != 0;
    if (s.dozing && !dozing) {
      for (AirFrame& held : s.held) out.push_back(std::move(held));
      s.held.clear();
    }
    s.dozing = dozing;
  }

  // A PS-Poll for this BSS: acknowledged, then the first frame held for
  // the station, with More Data while more remain.
  void PsPoll(const Reception& reception) {
    const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
    MacAddress bssid{}, station{};
    std::copy(mpdu.begin() + 4, mpdu.begin() + 10, bssid.begin());
    std::copy(mpdu.begin() + 10, mpdu.begin() + 16, station.begin());
    if (bssid != script.address) return;
    AirFrame ack;
    ack.rate = ResponseRate(reception.frame.rate, script.rates);
    ack.shortPreamble = reception.frame.shortPreamble;
    ack.mpdu = {fc::kAck, 0x00, 0x00, 0x00};
    ack.mpdu.insert(ack.mpdu.end(), station.begin(), station.end());
    ack.txPowerDbm = TxPowerAt(script, NowUs());
    uint64_t freeUs = reception.endUs + DifsUs(centreMhz);
    if (const std::optional<Airing> a = medium.Respond(port, ack, reception.endUs))
      freeUs = a->endUs + DifsUs(centreMhz);
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = stations.find(station);
      const uint16_t aid = static_cast<uint16_t>((mpdu[2] | mpdu[3] << 8) & 0x3FFF);
      if (it == stations.end() || !it->second.associated || it->second.aid != aid) return;
      std::deque<AirFrame>& held = it->second.held;
      if (held.empty()) return;
      AirFrame frame = std::move(held.front());
      held.pop_front();
      if (!held.empty()) frame.mpdu[1] |= fcflag::kMoreData;
      out.push_back(std::move(frame));
    }
    Send(out, freeUs);
  }

  void Arrive() {
    if (centreMhz == 0 || onAir.exchange(true)) return;
    std::lock_guard<std::mutex> lock(mutex);
    ScheduleBeacons();
  }

  void Leave() {
    onAir = false;
    std::lock_guard<std::mutex> lock(mutex);
    Clock::Get().Cancel(beaconTimer);
    for (uint64_t t : requestTimers) Clock::Get().Cancel(t);
    for (auto& [address, station] : stations) {
      Clock::Get().Cancel(station.dropTimer);
      Clock::Get().Cancel(station.handshakeTimer);
    }
    stations.clear();
  }

  void Receive(const Reception& reception) override {
    if (!onAir.load()) return;
    const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
    if (reception.fcs != Fcs(mpdu)) return;
    if (mpdu.size() >= kPsPollBytes && mpdu[0] == kPsPollFrameControl) return PsPoll(reception);
    // What the access point answers goes out once the air is free: a DIFS
    // after the frame heard, or after its ACK.
    uint64_t freeUs = reception.endUs + DifsUs(centreMhz);
    if (std::optional<AirFrame> response = ControlResponseTo(reception, script.address, script.rates)) {
      response->txPowerDbm = TxPowerAt(script, NowUs());
      if (const std::optional<Airing> ack = medium.Respond(port, *response, reception.endUs))
        freeUs = ack->endUs + DifsUs(centreMhz);
    }
    const std::optional<FrameView> frame = ReadFrame(mpdu);
    if (!frame) return;
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (frame->Type() == 0) Management(out, *frame);
      else Data(out, *frame);
    }
    Send(out, freeUs);
  }

  bool IsDuplicate(Station& s, const FrameView& f) {
    const uint16_t control = static_cast<uint16_t>(f.sequence << 4 | f.fragment);
    const bool duplicate = (f.flags & fcflag::kRetry) != 0 && s.lastSequenceControl == control;
    s.lastSequenceControl = control;
    return duplicate;
  }

  void Management(Outbox& out, const FrameView& f) {
    if (f.Subtype() == fc::kProbeRequest) return Probe(out, f);
    // Everything else is for this BSS only.
    if (f.a1 != script.address || f.a3 != script.address) return;
    auto known = stations.find(f.a2);
    if (known != stations.end() && IsDuplicate(known->second, f)) return;
    if (known != stations.end()) TrackPowerManagement(out, known->second, f);
    switch (f.Subtype()) {
      case fc::kAuth: return Authentication(out, f);
      case fc::kAssocRequest: return Association(out, f, false);
      case fc::kReassocRequest: return Association(out, f, true);
      case fc::kDeauth:
        if (known != stations.end()) Forget(known);
        return;
      case fc::kDisassoc:
        if (known != stations.end()) Unassociate(known->first, known->second);
        return;
      default:
        return;
    }
  }

  void Probe(Outbox& out, const FrameView& f) {
    if (f.a1 != kBroadcast && f.a1 != script.address) return;
    if (f.a3 != kBroadcast && f.a3 != script.address) return;
    const auto elements = ReadElements(f.body);
    if (!elements) return;
    const auto ssid = FindElement(*elements, eid::kSsid);
    if (!ssid) return;
    const bool wildcard = ssid->empty();
    if (wildcard) {
      const bool answer = script.answerWildcardProbes.value_or(script.hiding == SsidHiding::kShown);
      if (!answer) return;
    } else if (!std::equal(ssid->begin(), ssid->end(), script.ssid.begin(), script.ssid.end())) {
      return;
    }
    const unsigned rate = ManagementRate(script);
    BssFrame r = BuildBssFrame(Current(), BssFrameKind::kProbeResponse, false, f.a2, script.address,
                               NextSequence(), Duration(f.a2, rate), 0);
    out.push_back(Frame(std::move(r.mpdu), rate));
  }

  void AuthResponse(Outbox& out, const MacAddress& to, uint16_t algorithm, uint16_t sequence,
                    uint16_t code, const std::vector<uint8_t>* challenge = nullptr) {
    std::vector<uint8_t> fields = {static_cast<uint8_t>(algorithm), static_cast<uint8_t>(algorithm >> 8),
                                   static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
                                   static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    if (challenge != nullptr) {
      fields.push_back(eid::kChallengeText);
      fields.push_back(static_cast<uint8_t>(challenge->size()));
      fields.insert(fields.end(), challenge->begin(), challenge->end());
    }
    SendManagement(out, fc::kAuth, to, fields);
  }

  void Authentication(Outbox& out, const FrameView& f) {
    if (script.auth == Answer::kSilent) return;
    if (f.Protected()) return SharedKeyResponse(out, f);
    const std::optional<AuthBody> a = ReadAuthBody(f.body);
    if (!a || a->sequence != 1) return;
    const uint16_t wanted = script.sharedKeyAuth ? kAuthSharedKey : kAuthOpenSystem;
    if (a->algorithm != wanted)
      return AuthResponse(out, f.a2, a->algorithm, 2, status::kUnsupportedAlgorithm);
    if (script.auth == Answer::kRefuse) return AuthResponse(out, f.a2, a->algorithm, 2, script.authStatus);
    // A new authentication ends what the station had.
    auto known = stations.find(f.a2);
    if (known != stations.end()) Forget(known);
    Station& s = stations[f.a2];
    if (a->algorithm == kAuthOpenSystem) return AuthResponse(out, f.a2, a->algorithm, 2, status::kSuccess);
    std::vector<uint8_t> challenge(kChallengeBytes);
    for (uint8_t& b : challenge) b = static_cast<uint8_t>(random());
    s.challenge = challenge;
    AuthResponse(out, f.a2, a->algorithm, 2, status::kSuccess, script.omitChallenge ? nullptr : &challenge);
  }

  // The third frame of a shared-key authentication: the challenge back,
  // encrypted with the shared WEP key.
  void SharedKeyResponse(Outbox& out, const FrameView& f) {
    auto known = stations.find(f.a2);
    if (!script.sharedKeyAuth || known == stations.end() || !known->second.challenge) {
      return AuthResponse(out, f.a2, kAuthSharedKey, 4, status::kAuthSequence);
    }
    Station& s = known->second;
    const std::vector<uint8_t> challenge = *s.challenge;
    s.challenge.reset();
    const std::optional<WepPlain> plain = WepDecrypt(script.wepKeys, f.body);
    std::optional<AuthBody> a;
    if (plain) a = ReadAuthBody(plain->data);
    const bool passed = a && a->algorithm == kAuthSharedKey && a->sequence == 3 && a->challenge &&
                        std::equal(a->challenge->begin(), a->challenge->end(), challenge.begin(),
                                   challenge.end());
    if (!passed) {
      stations.erase(known);
      return AuthResponse(out, f.a2, kAuthSharedKey, 4, status::kChallengeFailure);
    }
    AuthResponse(out, f.a2, kAuthSharedKey, 4, status::kSuccess);
  }

  uint16_t FreeAid() const {
    for (uint16_t aid = std::max<uint16_t>(script.firstAid, 1); aid <= 2007; ++aid) {
      const bool used = std::any_of(stations.begin(), stations.end(), [&](const auto& e) {
        return e.second.associated && e.second.aid == aid;
      });
      if (!used) return aid;
    }
    return 0;
  }

  void Association(Outbox& out, const FrameView& f, bool reassociation) {
    auto known = stations.find(f.a2);
    if (known == stations.end() || known->second.challenge) {
      return Deauthentication(out, f.a2, reason::kClass2FromUnauthenticated);
    }
    if (script.assoc == Answer::kSilent) return;
    const std::optional<AssocRequestBody> request = ReadAssocRequest(f.body, reassociation);
    if (!request) return;
    Station& s = known->second;
    std::vector<uint8_t> rates;
    for (const ElementRef& e : request->elements)
      if (e.id == eid::kRates || e.id == eid::kExtendedRates) rates.insert(rates.end(), e.body.begin(), e.body.end());
    const auto ssid = FindElement(request->elements, eid::kSsid);
    uint16_t code = status::kSuccess;
    uint16_t aid = 0;
    if (script.assoc == Answer::kRefuse) {
      code = script.assocStatus;
    } else if (!ssid || !std::equal(ssid->begin(), ssid->end(), script.ssid.begin(), script.ssid.end())) {
      code = status::kUnspecified;
    } else if (!HoldsBasicRates(BssRates(script), rates)) {
      code = 18;  // the station does not support every basic rate
    } else {
      aid = s.associated ? s.aid : FreeAid();
      if (aid == 0) code = status::kApFull;
    }
    std::vector<uint8_t> body;
    const uint16_t cap = BssCapability(script, false);
    const uint16_t aidField = aid == 0 ? 0 : static_cast<uint16_t>(aid | 0xC000);
    for (uint16_t v : {cap, code, aidField}) {
      body.push_back(static_cast<uint8_t>(v));
      body.push_back(static_cast<uint8_t>(v >> 8));
    }
    const RateElements split = SplitRates(BssRates(script));
    body.push_back(eid::kRates);
    body.push_back(static_cast<uint8_t>(split.supported.size()));
    body.insert(body.end(), split.supported.begin(), split.supported.end());
    if (!split.extended.empty()) {
      body.push_back(eid::kExtendedRates);
      body.push_back(static_cast<uint8_t>(split.extended.size()));
      body.insert(body.end(), split.extended.begin(), split.extended.end());
    }
    SendManagement(out, reassociation ? fc::kReassocResponse : fc::kAssocResponse, f.a2, body);
    if (code != status::kSuccess) {
      s.associated = false;
      s.aid = 0;
      return;
    }
    s.associated = true;
    s.aid = aid;
    s.listenInterval = request->listenInterval;
    s.rates = rates;
    if (script.dropAfter) ScheduleDrop(f.a2, s);
    if (authenticator) {
      // The keys of an earlier association are gone; the handshake starts.
      ciphers->ForgetStation(f.a2);
      Clock::Get().Cancel(s.handshakeTimer);
      SendEapol(out, f.a2, authenticator->Start(f.a2, StationElement(request->elements, script.handshake)));
      ScheduleHandshakeTry(f.a2, s);
    }
  }

  // An EAPOL packet to a station in a data frame from the access point:
  // under the station's pairwise key once it has one, else in the clear.
  void SendEapol(Outbox& out, const MacAddress& to, const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> body(std::begin(kEapolSnap), std::end(kEapolSnap));
    body.insert(body.end(), packet.begin(), packet.end());
    const unsigned rate = DataRate(to);
    FrameWriter w(fc::kData, fcflag::kFromDs, Duration(to, rate), to, script.address, script.address,
                  NextSequence());
    std::vector<uint8_t> header = std::move(w).Bytes();
    std::optional<std::vector<uint8_t>> mpdu;
    if (ciphers->HasKeyFor(to)) {
      mpdu = ciphers->Protect(std::move(header), body, to, script.address);
    } else {
      header.insert(header.end(), body.begin(), body.end());
      mpdu = std::move(header);
    }
    if (mpdu) Deliver(out, to, Frame(std::move(*mpdu), rate));
  }

  // The handshake's message goes again when unanswered; after the last try
  // the station is deauthenticated (4-way handshake timeout).
  void ScheduleHandshakeTry(const MacAddress& address, Station& s) {
    std::weak_ptr<Core> weak = shared_from_this();
    s.handshakeTimer = Clock::Get().ScheduleAt(
        (NowUs() + ApAuthenticator::kRetryUs) * Clock::kMicrosecond, [weak, address] {
          if (auto core = weak.lock()) core->HandshakeTry(address);
        });
  }

  void HandshakeTry(const MacAddress& address) {
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = stations.find(address);
      if (it == stations.end() || !onAir.load() || !authenticator->Awaiting(address)) return;
      if (std::optional<std::vector<uint8_t>> again = authenticator->Resend(address)) {
        SendEapol(out, address, *again);
        ScheduleHandshakeTry(address, it->second);
      } else {
        Forget(it);
        Deauthentication(out, address, kReasonHandshakeTimeout);
      }
    }
    Send(out);
  }

  // An EAPOL packet from an associated station, for the authenticator.
  void Eapol(Outbox& out, const MacAddress& from, Station& s, std::span<const uint8_t> packet) {
    if (!authenticator) return;
    ApAuthenticator::Step step = authenticator->Receive(from, packet);
    if (step.pairwiseKey) ciphers->SetStationKey(from, std::move(*step.pairwiseKey));
    for (const std::vector<uint8_t>& p : step.send) SendEapol(out, from, p);
    Clock::Get().Cancel(s.handshakeTimer);
    if (authenticator->Awaiting(from)) ScheduleHandshakeTry(from, s);
  }

  // A station no longer associated: its keys and its handshake end.
  void Unassociate(const MacAddress& address, Station& s) {
    s.associated = false;
    s.aid = 0;
    Clock::Get().Cancel(s.dropTimer);
    Clock::Get().Cancel(s.handshakeTimer);
    if (authenticator) authenticator->Forget(address);
    ciphers->ForgetStation(address);
  }

  void ScheduleDrop(const MacAddress& address, Station& s) {
    Clock::Get().Cancel(s.dropTimer);
    std::weak_ptr<Core> weak = shared_from_this();
    const LaterDrop drop = *script.dropAfter;
    s.dropTimer = Clock::Get().ScheduleAt(
        (NowUs() + drop.afterUs) * Clock::kMicrosecond, [weak, address, drop] {
          auto core = weak.lock();
          if (!core) return;
          if (drop.deauthenticate) core->DeauthenticateNow(address, drop.reason);
          else core->DisassociateNow(address, drop.reason);
        });
  }

  void Deauthentication(Outbox& out, const MacAddress& to, uint16_t code) {
    const uint8_t body[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    SendManagement(out, fc::kDeauth, to, body);
  }

  void Disassociation(Outbox& out, const MacAddress& to, uint16_t code) {
    const uint8_t body[2] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    SendManagement(out, fc::kDisassoc, to, body);
  }

  void Forget(std::map<MacAddress, Station>::iterator it) {
    Unassociate(it->first, it->second);
    stations.erase(it);
  }

  bool DeauthenticateNow(const MacAddress& address, uint16_t code) {
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = stations.find(address);
      if (it == stations.end() || !onAir.load()) return false;
      Forget(it);
      Deauthentication(out, address, code);
    }
    Send(out);
    return true;
  }

  bool DisassociateNow(const MacAddress& address, uint16_t code) {
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = stations.find(address);
      if (it == stations.end() || !it->second.associated || !onAir.load()) return false;
      Unassociate(it->first, it->second);
      Disassociation(out, address, code);
    }
    Send(out);
    return true;
  }

  // The rate of data frames to a station: the highest rate both have.
  unsigned DataRate(const MacAddress& to) const {
    const std::vector<uint8_t> ours = BssRates(script);
    auto it = stations.find(to);
    unsigned best = 0;
    for (uint8_t r : ours) {
      const bool theirs = it != stations.end() &&
                          std::any_of(it->second.rates.begin(), it->second.rates.end(),
                                      [&](uint8_t s) { return RateValue(s) == RateValue(r); });
      if (theirs && RateValue(r) > best) best = RateValue(r);
    }
    return best != 0 ? best : ManagementRate(script);
  }

  // A data frame from the distribution system side of the BSS.
  void DataToStation(Outbox& out, const MacAddress& to, const MacAddress& source,
                     std::span<const uint8_t> body) {
    const unsigned rate = IsGroupAddress(to) ? ManagementRate(script) : DataRate(to);
    FrameWriter w(fc::kData, fcflag::kFromDs, Duration(to, rate), to, script.address, source, NextSequence());
    std::optional<std::vector<uint8_t>> mpdu = ciphers->Protect(std::move(w).Bytes(), body, to, source);
    if (mpdu) Deliver(out, to, Frame(std::move(*mpdu), rate));
  }

  void Data(Outbox& out, const FrameView& f) {
    if (f.Type() != 2 || (f.flags & fcflag::kToDs) == 0 || (f.flags & fcflag::kFromDs) != 0) return;
    if (f.a1 != script.address) return;
    auto known = stations.find(f.a2);
    if (known == stations.end()) return Deauthentication(out, f.a2, reason::kClass3FromUnassociated);
    if (!known->second.associated) return Disassociation(out, f.a2, reason::kClass3FromUnassociated);
    if (IsDuplicate(known->second, f)) return;
    TrackPowerManagement(out, known->second, f);
    if ((f.frameControl & 0x40) != 0) return;  // no data: null function and the like
    std::optional<std::vector<uint8_t>> msdu = Defragment(known->second, f);
    if (!msdu) return;
    std::vector<uint8_t> body = std::move(*msdu);
    if (authenticator && IsEapol(body)) {
      Eapol(out, f.a2, known->second, std::span<const uint8_t>(body).subspan(sizeof kEapolSnap));
      return;
    }
    const MacAddress& destination = f.a3;
    const MacAddress& source = f.a2;
    if (IsGroupAddress(destination)) {
      DataToStation(out, destination, source, body);
    } else {
      auto to = stations.find(destination);
      if (to != stations.end() && to->second.associated) {
        DataToStation(out, destination, source, body);
        return;
      }
      if (script.distributionEcho) {
        DataToStation(out, source, destination, body);
        return;
      }
    }
    if (ds != nullptr) ds->FromBss(EthernetFromDataBody(destination, source, body));
  }

  // A data frame's part of its MSDU, opened: the body, decrypted when
  // protected (under TKIP with its Michael MIC still at the end), and its
  // cipher counter; nothing when it does not open or is unprotected where
  // privacy is on (the key handshake's frames excepted).
  std::optional<ApCiphers::OpenedFragment> OpenPart(const FrameView& f) {
    if (f.Protected()) {
      if (!ciphers->Protecting()) return std::nullopt;
      // The view's body follows its 24-byte header in the MPDU.
      return ciphers->OpenFragment({f.body.data() - kHeaderBytes, f.body.size() + kHeaderBytes});
    }
    const bool handshake = f.fragment == 0 && authenticator && IsEapol(f.body);
    if (ciphers->Protecting() && !handshake) return std::nullopt;
    return ApCiphers::OpenedFragment{std::vector<uint8_t>(f.body.begin(), f.body.end()), 0};
  }

  // 802.11 defragmentation: a frame with fragment number 0 and More
  // Fragments clear is an MSDU by itself; fragment 0 with More Fragments
  // set starts one (dropping any unfinished); each later fragment must
  // carry the same sequence number and the next fragment number, or the
  // unfinished MSDU is dropped; the fragment with More Fragments clear
  // completes it. Each fragment is opened on its own; the whole MSDU is
  // checked (TKIP's Michael MIC) before its counter is accepted.
  std::optional<std::vector<uint8_t>> Defragment(Station& s, const FrameView& f) {
    Station::Reassembly& r = s.reassembly;
    const bool more = (f.flags & fcflag::kMoreFragments) != 0;
    if (f.fragment != 0 && (!r.active || f.sequence != r.sequence || f.fragment != r.nextFragment)) {
      r = {};
      return std::nullopt;
    }
    std::optional<ApCiphers::OpenedFragment> part = OpenPart(f);
    if (!part || (f.fragment != 0 && part->counter != 0 && part->counter <= r.counter)) {
      r = {};
      return std::nullopt;
    }
    if (f.fragment == 0) r = {true, f.sequence, 0, {}, 0};
    r.body.insert(r.body.end(), part->body.begin(), part->body.end());
    r.counter = part->counter;
    r.nextFragment = static_cast<uint8_t>(f.fragment + 1);
    if (more) return std::nullopt;
    std::vector<uint8_t> whole = std::move(r.body);
    const uint64_t counter = r.counter;
    r = {};
    if (!f.Protected()) return whole;
    std::optional<std::vector<uint8_t>> msdu = ciphers->CheckMsdu(f.a2, f.a3, std::move(whole));
    if (msdu) ciphers->AcceptCounter(f.a2, counter);
    return msdu;
  }

  bool FromDs(std::span<const uint8_t> frame) {
    const std::optional<DataBody> d = DataBodyFromEthernet(frame);
    if (!d || !onAir.load()) return false;
    Outbox out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!IsGroupAddress(d->destination)) {
        auto to = stations.find(d->destination);
        if (to == stations.end() || !to->second.associated) return false;
      }
      DataToStation(out, d->destination, d->source, d->body);
    }
    Send(out);
    return true;
  }
};

void AccessPoint::ForgeNextMic() {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->ciphers->ForgeNextMic();
}

bool AccessPoint::ReplayLastTo(const MacAddress& station) {
  Core::Outbox out;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    std::optional<std::vector<uint8_t>> last = core_->ciphers->LastSentTo(station);
    if (!last || !core_->onAir.load()) return false;
    out.push_back(core_->Frame(std::move(*last), core_->DataRate(station)));
  }
  core_->Send(out);
  return true;
}

AuthenticatorCounts AccessPoint::HandshakeCounts() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->authenticator ? core_->authenticator->Counts() : AuthenticatorCounts{};
}

ApCipherCounts AccessPoint::CipherCounts() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->ciphers->Counts();
}

AccessPoint::AccessPoint(Medium& medium, const std::string& name, PeerScript script)
    : core_(std::make_shared<Core>(medium, name, std::move(script))) {
  core_->Start();
}

AccessPoint::~AccessPoint() {
  core_->onAir = false;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Clock::Get().Cancel(core_->beaconTimer);
    Clock::Get().Cancel(core_->leaveTimer);
    for (auto& [address, station] : core_->stations) {
      Clock::Get().Cancel(station.dropTimer);
      Clock::Get().Cancel(station.handshakeTimer);
    }
    core_->ds = nullptr;
  }
  core_->medium.Detach(core_->port);
}

Medium::Port AccessPoint::Port() const { return core_->port; }
const PeerScript& AccessPoint::Script() const { return core_->script; }

void AccessPoint::SetDistributionSystem(DistributionSystem* ds) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->ds = ds;
}

bool AccessPoint::FromDistributionSystem(std::span<const uint8_t> frame) {
  return core_->FromDs(frame);
}

std::vector<StationEntry> AccessPoint::Stations() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  std::vector<StationEntry> list;
  for (const auto& [address, s] : core_->stations) {
    if (s.challenge) continue;  // still in the middle of a shared-key exchange
    list.push_back({address, s.associated, s.aid, s.listenInterval});
  }
  return list;
}

bool AccessPoint::Deauthenticate(const MacAddress& station, uint16_t code) {
  return core_->DeauthenticateNow(station, code);
}

bool AccessPoint::Disassociate(const MacAddress& station, uint16_t code) {
  return core_->DisassociateNow(station, code);
}

void AccessPoint::Leave() { core_->Leave(); }
void AccessPoint::Arrive() { core_->Arrive(); }
bool AccessPoint::OnAir() const { return core_->onAir.load(); }
uint64_t AccessPoint::TsfUs() const { return core_->TsfAt(NowUs()); }

}  // namespace machine::air
