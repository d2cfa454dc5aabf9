// IEEE 802.11 channel centre frequencies, for the models whose synthesizer
// words give a frequency: 2.4 GHz channels 1-13 at 2407 + 5n MHz and
// channel 14 at 2484 MHz; 5 GHz channels at 5000 + 5n MHz.
#pragma once

#include <optional>

namespace machine {

// The channel whose centre lies within the tolerance (in parts per million
// of the frequency) of the given frequency, or nothing.
std::optional<unsigned> Channel24GHzAt(double mhz, double tolerancePpm);
std::optional<unsigned> Channel5GHzAt(double mhz, double tolerancePpm);
// The centre frequency of a channel number: 1-14 in the 2.4 GHz band, 15-200
// in the 5 GHz band; nothing for 0 and above 200.
std::optional<double> ChannelCentreFrequencyMhz(unsigned channel);

}  // namespace machine
