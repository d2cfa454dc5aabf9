// The host's player of frames from outside: a pcap file user mode sends
// over the request socket (kAirRequestPlay) is put on the machine's air on
// the channel the request names, through a player of its own on the air
// for each request, kept until the run ends (so the capture and the
// medium's counts keep its port).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "machine/air/medium/medium.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/host/request_socket.h"

namespace machine {

class AirPlayback {
 public:
  // `root` is the machine root: the file is read from a private copy there.
  AirPlayback(air::Medium& medium, std::filesystem::path root);
  // Serves one kAirRequestPlay: returns when every frame is on the air.
  hostlink::OidRequestResult Play(OidCall& call);

 private:
  air::Medium& medium_;
  std::filesystem::path root_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<air::PcapPlayer>> players_;
};

}  // namespace machine
