// The radio medium: every radio of the machine (the cards' chips, the
// peers) attached to one air. A frame is on the air of its centre
// frequency for the PPDU's air time on the machine clock and is heard, at
// its end, by every other attached radio tuned to the same centre
// frequency, at the transmit power less the link's path loss, unless the
// link drops it or the level is below the sensitivity. A radio that is not
// tuned (its synthesizer names no channel) neither transmits nor hears.
//
// Access to the air: a frame handed to Transmit starts at once when the
// air of its channel is free, else when it becomes free: at the end of the
// frame on the air, its NAV (the Duration field of a frame that carries
// one) and a DIFS. A control response (ACK, CTS) handed to Respond starts
// a SIFS after the frame it answers, whatever the NAV says, and whenever
// the host got to it.
//
// Every frame on the air goes into the capture when one is open.
// Receive runs on the clock's dispatcher thread; a radio may transmit or
// respond from inside it. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/air/capture/air_capture.h"
#include "machine/air/medium/air_frame.h"

namespace machine::air {

class Radio {
 public:
  virtual ~Radio() = default;
  // The centre frequency the radio is tuned to, in MHz; nothing when not
  // tuned.
  virtual std::optional<unsigned> CentreMhz() const = 0;
  // The antenna the radio sends and listens on (radios with one answer 0);
  // called with the medium's lock held, like CentreMhz.
  virtual unsigned Antenna() const { return 0; }
  // A frame heard, at the end of its air time.
  virtual void Receive(const Reception& reception) = 0;
};

struct LinkSettings {
  double pathLossDb = 50.0;  // the level heard is transmit power - path loss
  double lossRate = 0.0;     // share of frames the link drops, 0 ... 1
  // With a noise floor the link also drops frames by their rate and the
  // level heard, as link_loss.h models it (whichever share is larger).
  std::optional<int> noiseFloorDbm{};
};

// When a frame is on the air (machine clock, microseconds).
struct Airing {
  uint64_t startUs = 0;
  uint64_t endUs = 0;
};

class Medium {
 public:
  using Port = unsigned;
  static constexpr int kSensitivityDbm = -92;

  Medium();
  ~Medium();
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  // The radio stays attached until Detach (or the medium goes); it must
  // outlive its attachment. The name labels the radio in links and counts.
  Port Attach(const std::string& name, Radio& radio);
  // After Detach returns no Receive of the radio runs or will run.
  void Detach(Port port);

  // Settings of the link from one radio to another (one direction); every
  // link without its own takes the default.
  void SetLink(Port from, Port to, const LinkSettings& settings);
  void SetDefaultLink(const LinkSettings& settings);
  // Settings of a link while the sender uses one antenna and the receiver
  // another; they take precedence over SetLink's for that pair.
  void SetAntennaLink(Port from, Port to, unsigned fromAntenna, unsigned toAntenna,
                      const LinkSettings& settings);
  // The frame drop decisions come from a generator with this seed; by
  // default (and again whenever the run seed is set anew) it is seeded from
  // the run seed (platform/kernel/clock/run_seed.h), so a run repeats from its seed.
  void SeedLoss(uint32_t seed);

  // Puts a frame on the air of the sender's channel (frame.centreMhz is
  // set from the sender's tuning). Nothing when the sender is not tuned or
  // the rate is not one of the PHYs'.
  std::optional<Airing> Transmit(Port from, AirFrame frame);
  // A control response starting a SIFS after `answeredEndUs`, on the air's
  // own timeline: when the host reaches the call late (it is busy, on real
  // time), the response still has the time the responder's PHY gives it.
  std::optional<Airing> Respond(Port from, AirFrame frame, uint64_t answeredEndUs);
  // The latest frame another radio put on the port's channel that started
  // at or before `atUs` and ends after it: what the port's receiver is
  // taking in at that moment; nothing when none is.
  std::optional<Airing> HeardAt(Port port, uint64_t atUs) const;

  // Capture of every frame on the air from now on.
  [[nodiscard]] bool OpenCapture(const std::string& path, std::string& error);
  std::string CapturePath() const;

  // Frames the port has put on the air.
  uint64_t FramesSent(Port port) const;
  std::optional<std::string> Name(Port port) const;
  // When a frame the port hands to Transmit now would start: now when the
  // air of its channel is free, else the end of what is on it (its NAV and
  // a DIFS) — what a station's carrier sense tells it.
  uint64_t EarliestStartUs(Port port) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The centre frequency in MHz of a channel number: 2.4 GHz channels 1-13 at
// 2407 + 5n and 14 at 2484; 5 GHz channels 34-165 at 5000 + 5n.
std::optional<unsigned> ChannelCentreMhz(unsigned channel);

}  // namespace machine::air
