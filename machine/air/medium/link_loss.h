// The air's model of a link's frame loss by rate and signal: each PHY rate
// needs a signal-to-noise ratio to be decoded; a frame heard with less is
// lost nearly always, one heard with more nearly never, with a steep
// logistic step (about 1 dB wide) between. Faster rates need more.
#pragma once

#include <optional>

namespace machine::air {

// The SNR in dB a rate (500 kb/s units) needs to be decoded half the time;
// nothing for a rate no PHY has.
std::optional<double> RequiredSnrDb(unsigned rate);

// The share of frames at the rate lost at this signal over this noise
// floor: 1 / (1 + exp(2 * (snr - required))).
double RateLossShare(unsigned rate, int signalDbm, int noiseFloorDbm);

}  // namespace machine::air
