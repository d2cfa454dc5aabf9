#include "machine/air/peers/client_station.h"

#include <utility>

#include "machine/air/medium/control_response.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/peers/peer_script.h"

namespace machine::air {

namespace {

constexpr unsigned kManagementRate = 2;  // 1 Mb/s
constexpr unsigned kDataRate = 22;       // 11 Mb/s
constexpr uint16_t kListenInterval = 10;
constexpr uint16_t kAidMask = 0x3FFF;
constexpr uint8_t kRates[] = {0x82, 0x84, 0x8B, 0x96};

}  // namespace

ClientStation::ClientStation(Medium& medium, const std::string& name, const MacAddress& address,
                             unsigned centreMhz)
    : medium_(medium), address_(address), centreMhz_(centreMhz) {
  port_ = medium_.Attach(name, *this);
}

ClientStation::~ClientStation() { medium_.Detach(port_); }

void ClientStation::SendLocked(FrameWriter&& frame, std::vector<AirFrame>& out) {
  std::vector<uint8_t> bytes = std::move(frame).Bytes();
  AirFrame f;
  f.mpdu = std::move(bytes);
  f.rate = (f.mpdu[0] & 0x0C) == 0x08 ? kDataRate : kManagementRate;
  out.push_back(std::move(f));
}

void ClientStation::Join(const MacAddress& bssid, const std::string& ssid) {
  std::vector<AirFrame> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bssid_ = bssid;
    ssid_ = ssid;
    associated_ = false;
    aid_ = 0;
    FrameWriter w(fc::kAuth, 0, UnicastDurationUs(kManagementRate, false, centreMhz_), bssid_, address_, bssid_,
                  sequence_++);
    w.U16(kAuthOpenSystem).U16(1).U16(status::kSuccess);
    SendLocked(std::move(w), out);
  }
  for (AirFrame& f : out) medium_.Transmit(port_, std::move(f));
}

bool ClientStation::Associated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return associated_;
}

uint16_t ClientStation::Aid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return aid_;
}

std::vector<uint16_t> ClientStation::AuthStatuses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return authStatuses_;
}

std::vector<uint16_t> ClientStation::AssocStatuses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return assocStatuses_;
}

void ClientStation::SetDozing(bool dozing) {
  std::vector<AirFrame> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t flags = fcflag::kToDs | (dozing ? fcflag::kPowerManagement : 0);
    FrameWriter w(fc::kNullData, flags, UnicastDurationUs(kDataRate, false, centreMhz_), bssid_, address_, bssid_,
                  sequence_++);
    SendLocked(std::move(w), out);
    dozing_ = dozing;
  }
  for (AirFrame& f : out) medium_.Transmit(port_, std::move(f));
}

bool ClientStation::SendData(std::span<const uint8_t> ethernet) {
  const std::optional<DataBody> data = DataBodyFromEthernet(ethernet);
  if (!data) return false;
  std::vector<AirFrame> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!associated_) return false;
    const uint8_t flags = fcflag::kToDs | (dozing_ ? fcflag::kPowerManagement : 0);
    // To the BSS: address 1 the BSSID, 2 the station, 3 the destination.
    FrameWriter w(fc::kData, flags, UnicastDurationUs(kDataRate, false, centreMhz_), bssid_, data->source,
                  data->destination, sequence_++);
    w.Raw(data->body);
    SendLocked(std::move(w), out);
  }
  for (AirFrame& f : out) medium_.Transmit(port_, std::move(f));
  return true;
}

std::vector<std::vector<uint8_t>> ClientStation::TakeReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(received_, {});
}

std::optional<unsigned> ClientStation::CentreMhz() const { return centreMhz_; }

void ClientStation::Receive(const Reception& reception) {
  std::optional<AirFrame> ack;
  std::vector<AirFrame> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dozing_) return;  // the receiver is off
    ack = ControlResponseTo(reception, address_);
    const std::optional<FrameView> v = ReadFrame(reception.frame.mpdu);
    if (v && v->a1 == address_ && v->a2 == bssid_ && v->Type() == 0) {
      if (v->Subtype() == fc::kAuth) {
        const std::optional<AuthBody> auth = ReadAuthBody(v->body);
        if (auth && auth->sequence == 2) {
          authStatuses_.push_back(auth->status);
          if (auth->status == status::kSuccess) {
            FrameWriter w(fc::kAssocRequest, 0, UnicastDurationUs(kManagementRate, false, centreMhz_), bssid_,
                          address_, bssid_, sequence_++);
            w.U16(capability::kEss).U16(kListenInterval);
            w.Element(eid::kSsid, std::span(reinterpret_cast<const uint8_t*>(ssid_.data()), ssid_.size()));
            w.Element(eid::kRates, kRates);
            SendLocked(std::move(w), out);
          }
        }
      } else if (v->Subtype() == fc::kAssocResponse && v->body.size() >= 6) {
        const uint16_t status = static_cast<uint16_t>(v->body[2] | v->body[3] << 8);
        assocStatuses_.push_back(status);
        if (status == status::kSuccess) {
          associated_ = true;
          aid_ = static_cast<uint16_t>((v->body[4] | v->body[5] << 8) & kAidMask);
        }
      }
    } else if (v && v->frameControl == fc::kData && (v->flags & fcflag::kFromDs) &&
               v->a2 == bssid_ && (v->a1 == address_ || IsGroupAddress(v->a1)) && v->a3 != address_) {
      // From the BSS: address 1 the destination, 3 the source.
      // A retry of the frame last taken is a duplicate (its ACK was lost).
      const bool duplicate = (v->flags & fcflag::kRetry) != 0 && lastSequence_ == v->sequence;
      lastSequence_ = v->sequence;
      if (!duplicate) received_.push_back(EthernetFromDataBody(v->a1, v->a3, v->body));
    }
  }
  if (ack) medium_.Respond(port_, *ack, reception.endUs);
  for (AirFrame& f : out) medium_.Transmit(port_, std::move(f));
}

}  // namespace machine::air
