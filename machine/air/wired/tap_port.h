// A Linux TAP interface as an 802.3 port of the machine: Open creates (or
// attaches to) the interface by name, a reader thread hands every frame
// the kernel sends out of it to the receiver, and Write gives a frame to
// the kernel as if it arrived on the interface. The reader waits outside
// the machine clock (it is an idle participant), so it holds no virtual
// time; TAP binding is meant for machines on real time.
//
// Needs /dev/net/tun and the right to create interfaces (CAP_NET_ADMIN).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "machine/air/wired/distribution_system.h"

namespace machine::air {

// A name Linux takes for a network interface: 1 to 15 characters, no
// slash, colon or white space, neither "." nor "..".
bool IsInterfaceName(std::string_view name);

class TapPort {
 public:
  using Receiver = std::function<void(std::vector<uint8_t> frame)>;

  TapPort() = default;
  ~TapPort();
  TapPort(const TapPort&) = delete;
  TapPort& operator=(const TapPort&) = delete;

  // Opens the interface (a name up to 15 characters; "%d" in it lets the
  // kernel number it) and starts the reader; false with `error` set when
  // it cannot.
  [[nodiscard]] bool Open(const std::string& name, Receiver receiver, std::string& error);
  // The interface's name as the kernel gave it.
  const std::string& Name() const { return name_; }
  // Sends a frame into the kernel; false when it was not taken.
  bool Write(std::span<const uint8_t> frame);
  // The interface's hardware address and its carrier (up: the link is
  // there), set through the TAP itself, so they reach the interface in
  // whatever network namespace it has been moved to. False with `error`
  // set when the kernel refuses.
  bool SetAddress(const std::array<uint8_t, 6>& address, std::string& error);
  bool SetCarrier(bool up, std::string& error);
  void Close();

  // Whether this process may create TAP interfaces here (the device is
  // there and opens).
  static bool Available(std::string& why);

 private:
  void ReadLoop();

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string name_;
  Receiver receiver_;
  std::thread reader_;
};

// An access point's distribution system on a TAP interface: what leaves
// the BSS is written to the interface, and what the kernel sends out of
// it is given to the access point.
class AccessPoint;
class TapDistributionSystem : public DistributionSystem {
 public:
  explicit TapDistributionSystem(AccessPoint& ap) : ap_(ap) {}
  ~TapDistributionSystem() override;
  [[nodiscard]] bool Open(const std::string& name, std::string& error);
  const std::string& Name() const { return tap_.Name(); }
  void FromBss(std::vector<uint8_t> frame) override;

 private:
  AccessPoint& ap_;
  TapPort tap_;
};

}  // namespace machine::air
