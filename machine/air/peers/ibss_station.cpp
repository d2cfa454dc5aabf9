// The scripted IBSS station (see ibss_station.h).
#include "machine/air/peers/ibss_station.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

#include "machine/air/medium/control_response.h"
#include "machine/air/ciphers/peer_wep.h"
#include "machine/air/medium/phy_timing.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/clock/run_seed.h"

namespace machine::air {

namespace {

using kernel::Clock;

uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }

uint32_t Fcs(const std::vector<uint8_t>& mpdu) {
  const uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, mpdu.data(), static_cast<uInt>(mpdu.size())));
}

uint64_t Le64(std::span<const uint8_t> p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// aCWmin of the PHY: 31 slots for DSSS and ERP at 2.4 GHz, 15 for OFDM at 5 GHz.
unsigned CwMin(unsigned centreMhz) { return Is24GHz(centreMhz) ? 31 : 15; }

}  // namespace

struct IbssStation::Core : Radio, std::enable_shared_from_this<Core> {
  Core(Medium& m, std::string n, PeerScript s) : medium(m), name(std::move(n)), script(std::move(s)) {}

  Medium& medium;
  const std::string name;
  const PeerScript script;
  Medium::Port port = 0;
  unsigned centreMhz = 0;
  std::atomic<bool> tuned{false};

  mutable std::mutex mutex;  // everything below
  MacAddress bssid{};
  int64_t tsfOffsetUs = 0;
  std::mt19937_64 random;
  uint64_t tbttTimer = 0;
  uint64_t beaconTimer = 0;
  bool beaconHeard = false;  // a beacon of the IBSS since the last TBTT
  bool sentLastBeacon = false;
  uint16_t sequence = 0;
  uint32_t nextIv = 0;
  DistributionSystem* host = nullptr;

  std::optional<unsigned> CentreMhz() const override {
    if (!tuned.load()) return std::nullopt;
    return centreMhz;
  }

  uint64_t TsfAt(uint64_t clockUs) const {
    return static_cast<uint64_t>(static_cast<int64_t>(clockUs) + tsfOffsetUs);
  }

  uint16_t NextSequence() {
    const uint16_t s = sequence;
    sequence = static_cast<uint16_t>((sequence + 1) & 0x0FFF);
    return s;
  }

  AirFrame Frame(std::vector<uint8_t> mpdu, unsigned rate) const {
    AirFrame f;
    f.mpdu = std::move(mpdu);
    f.rate = rate;
    f.txPowerDbm = script.txPowerDbm;
    return f;
  }

  void Start() {
    random.seed(kernel::SeedFor("ibss station " + name));
    nextIv = static_cast<uint32_t>(random()) & 0xFFFFFF;
    if (script.bssid) {
      bssid = *script.bssid;
    } else {
      // A random individual, locally administered address.
      const uint64_t r = random();
      for (int i = 0; i < 6; ++i) bssid[i] = static_cast<uint8_t>(r >> (8 * i));
      bssid[0] = static_cast<uint8_t>((bssid[0] & 0xFC) | 0x02);
    }
    tsfOffsetUs = script.tsfOffsetUs;
    const std::optional<unsigned> mhz = ScriptCentreMhz(script);
    centreMhz = mhz.value_or(0);
    port = medium.Attach(name, *this);
    if (!mhz) return;
    tuned = true;
    std::lock_guard<std::mutex> lock(mutex);
    ScheduleTbtt();
  }

  // The TBTT timer on the TSF (caller holds the lock); started again when
  // the TSF changes.
  void ScheduleTbtt() {
    Clock::Get().Cancel(tbttTimer);
    const int64_t periodUs = int64_t(script.beaconIntervalTu) * 1024;
    if (periodUs == 0) return;
    const int64_t now = static_cast<int64_t>(NowUs());
    const int64_t tsf = now + tsfOffsetUs;
    int64_t at = (tsf <= 0 ? 0 : (tsf + periodUs - 1) / periodUs * periodUs) - tsfOffsetUs;
    while (at <= now) at += periodUs;
    std::weak_ptr<Core> weak = shared_from_this();
    tbttTimer = Clock::Get().ScheduleAt(
        uint64_t(at) * Clock::kMicrosecond,
        [weak] {
          if (auto core = weak.lock()) core->Tbtt();
        },
        uint64_t(periodUs) * Clock::kMicrosecond);
  }

  // At TBTT: a beacon after a random delay of 0 to 2 * aCWmin slots,
  // unless one of the IBSS is heard first.
  void Tbtt() {
    std::lock_guard<std::mutex> lock(mutex);
    beaconHeard = false;
    std::uniform_int_distribution<unsigned> slots(0, 2 * CwMin(centreMhz));
    const uint64_t delayUs = uint64_t(slots(random)) * SlotUs(centreMhz);
    std::weak_ptr<Core> weak = shared_from_this();
    Clock::Get().Cancel(beaconTimer);
    beaconTimer = Clock::Get().ScheduleAt((NowUs() + delayUs) * Clock::kMicrosecond, [weak] {
      if (auto core = weak.lock()) core->Beacon();
    });
  }

  void Beacon() {
    AirFrame f;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!tuned.load()) return;
      // The delay does not run while the air is busy: try again when it is
      // free, by when a beacon on the air has been heard.
      const uint64_t freeUs = medium.EarliestStartUs(port);
      if (freeUs > NowUs()) {
        std::weak_ptr<Core> weak = shared_from_this();
        beaconTimer = Clock::Get().ScheduleAt(freeUs * Clock::kMicrosecond, [weak] {
          if (auto core = weak.lock()) core->Beacon();
        });
        return;
      }
      if (beaconHeard) {
        sentLastBeacon = false;
        return;
      }
      sentLastBeacon = true;
      BssFrame b = BuildBssFrame(script, BssFrameKind::kBeacon, true, kBroadcast, bssid,
                                 NextSequence(), 0, 0);
      f = Frame(std::move(b.mpdu), ManagementRate(script));
      StampTimestamp(f, TsfAt(NowUs()));
    }
    medium.Transmit(port, std::move(f));
  }

  void Receive(const Reception& reception) override {
    if (!tuned.load()) return;
    const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
    if (reception.fcs != Fcs(mpdu)) return;
    uint64_t freeUs = reception.endUs + DifsUs(centreMhz);
    if (const std::optional<AirFrame> response = ControlResponseTo(reception, script.address, script.rates)) {
      if (const std::optional<Airing> ack = medium.Respond(port, *response, reception.endUs))
        freeUs = ack->endUs + DifsUs(centreMhz);
    }
    const std::optional<FrameView> f = ReadFrame(mpdu);
    if (!f) return;
    std::vector<AirFrame> out;
    std::optional<std::vector<uint8_t>> toHost;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (f->Subtype() == fc::kBeacon && f->Type() == 0) Beaconed(*f, reception);
      else if (f->Subtype() == fc::kProbeRequest && f->Type() == 0) Probed(*f, out);
      else if (f->Type() == 2) toHost = Data(*f);
      if (toHost && host == nullptr) toHost.reset();
    }
    if (toHost) host->FromBss(std::move(*toHost));
    SendWhenFree(std::make_shared<std::vector<AirFrame>>(std::move(out)), freeUs);
  }

  // Sends the frames at `atUs` or once the air is free after it, each with
  // its timestamp the TSF when it leaves.
  void SendWhenFree(std::shared_ptr<std::vector<AirFrame>> frames, uint64_t atUs) {
    if (frames->empty()) return;
    std::weak_ptr<Core> weak = shared_from_this();
    Clock::Get().ScheduleAt(atUs * Clock::kMicrosecond, [weak, frames] {
      auto core = weak.lock();
      if (!core || !core->tuned.load()) return;
      while (!frames->empty()) {
        const uint64_t freeUs = core->medium.EarliestStartUs(core->port);
        if (freeUs > NowUs()) return core->SendWhenFree(frames, freeUs);
        AirFrame frame = std::move(frames->front());
        frames->erase(frames->begin());
        {
          std::lock_guard<std::mutex> lock(core->mutex);
          StampTimestamp(frame, core->TsfAt(NowUs()));
        }
        core->medium.Transmit(core->port, std::move(frame));
      }
    });
  }

  // A beacon heard: of this IBSS, it stands for this period's beacon and
  // its later TSF is adopted; of another IBSS with the SSID and a later
  // (older) TSF, this station joins it.
  void Beaconed(const FrameView& f, const Reception& reception) {
    if (f.body.size() < 12) return;
    const uint16_t capability = static_cast<uint16_t>(f.body[10] | f.body[11] << 8);
    if ((capability & capability::kIbss) == 0) return;
    // The sender's TSF now: its timestamp plus the time since its first
    // bit left.
    const uint64_t sentAt = reception.startUs + FirstBitOfByteUs(reception.frame.rate,
                                                                  reception.frame.shortPreamble,
                                                                  BssFrame::kTimestampOffset);
    const uint64_t theirs = Le64(f.body.first(8)) + (NowUs() - sentAt);
    const uint64_t ours = TsfAt(NowUs());
    if (f.a3 == bssid) {
      beaconHeard = true;
    } else {
      const auto elements = ReadElements(f.body.subspan(12));
      if (!elements) return;
      const auto ssid = FindElement(*elements, eid::kSsid);
      const bool same = ssid && std::equal(ssid->begin(), ssid->end(), script.ssid.begin(), script.ssid.end());
      if (!same || theirs <= ours) return;
      bssid = f.a3;
      beaconHeard = true;
    }
    if (theirs > ours) {
      tsfOffsetUs = static_cast<int64_t>(theirs) - static_cast<int64_t>(NowUs());
      ScheduleTbtt();
    }
  }

  // Probe requests are answered by the station that sent the last beacon.
  void Probed(const FrameView& f, std::vector<AirFrame>& out) {
    if (!sentLastBeacon) return;
    if (f.a1 != kBroadcast && f.a1 != script.address) return;
    if (f.a3 != kBroadcast && f.a3 != bssid) return;
    const auto elements = ReadElements(f.body);
    if (!elements) return;
    const auto ssid = FindElement(*elements, eid::kSsid);
    if (!ssid) return;
    if (!ssid->empty() && !std::equal(ssid->begin(), ssid->end(), script.ssid.begin(), script.ssid.end()))
      return;
    const unsigned rate = ManagementRate(script);
    BssFrame r = BuildBssFrame(script, BssFrameKind::kProbeResponse, true, f.a2, bssid, NextSequence(),
                               UnicastDurationUs(rate, false, centreMhz), 0);
    out.push_back(Frame(std::move(r.mpdu), rate));
  }

  // A data frame of the IBSS for this station or a group: its 802.3 frame.
  std::optional<std::vector<uint8_t>> Data(const FrameView& f) {
    if ((f.flags & (fcflag::kToDs | fcflag::kFromDs)) != 0 || f.a3 != bssid) return std::nullopt;
    if (f.a1 != script.address && !IsGroupAddress(f.a1)) return std::nullopt;
    if ((f.frameControl & 0x40) != 0) return std::nullopt;  // no data
    std::vector<uint8_t> body;
    if (f.Protected() != script.wep) return std::nullopt;
    if (f.Protected()) {
      const std::optional<WepPlain> plain = WepDecrypt(script.wepKeys, f.body);
      if (!plain) return std::nullopt;
      body = plain->data;
    } else {
      body.assign(f.body.begin(), f.body.end());
    }
    return EthernetFromDataBody(f.a1, f.a2, body);
  }

  bool FromHost(std::span<const uint8_t> frame) {
    const std::optional<DataBody> d = DataBodyFromEthernet(frame);
    if (!d || !tuned.load()) return false;
    AirFrame out;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Unicast data at a mandatory rate of the band: 11 Mb/s, 24 Mb/s at 5 GHz.
      const unsigned rate = IsGroupAddress(d->destination) ? ManagementRate(script)
                                                           : (Is24GHz(centreMhz) ? 22 : 48);
      const uint16_t duration = IsGroupAddress(d->destination) ? 0 : UnicastDurationUs(rate, false, centreMhz);
      FrameWriter w(fc::kData, script.wep ? fcflag::kProtected : 0, duration, d->destination,
                    script.address, bssid, NextSequence());
      if (script.wep) {
        w.Raw(WepEncrypt(script.wepKeys[script.wepTxKey & 3], nextIv, script.wepTxKey, d->body));
        nextIv = (nextIv + 1) & 0xFFFFFF;
      } else {
        w.Raw(d->body);
      }
      out = Frame(std::move(w).Bytes(), rate);
    }
    medium.Transmit(port, std::move(out));
    return true;
  }
};

IbssStation::IbssStation(Medium& medium, const std::string& name, PeerScript script)
    : core_(std::make_shared<Core>(medium, name, std::move(script))) {
  core_->Start();
}

IbssStation::~IbssStation() {
  core_->tuned = false;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    Clock::Get().Cancel(core_->tbttTimer);
    Clock::Get().Cancel(core_->beaconTimer);
    core_->host = nullptr;
  }
  core_->medium.Detach(core_->port);
}

Medium::Port IbssStation::Port() const { return core_->port; }
const PeerScript& IbssStation::Script() const { return core_->script; }

MacAddress IbssStation::Bssid() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->bssid;
}

uint64_t IbssStation::TsfUs() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->TsfAt(NowUs());
}

void IbssStation::SetHost(DistributionSystem* host) {
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->host = host;
}

bool IbssStation::FromHost(std::span<const uint8_t> frame) { return core_->FromHost(frame); }

}  // namespace machine::air
