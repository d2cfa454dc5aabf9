// TAP interfaces chosen on the host's command line, over what the machine
// description says:
//
//   --protocol-tap [<slot>:]<name>        the protocol side of the card in
//                                         that slot (else the first card)
//   --distribution-tap [<peer>:]<name>    the distribution system of the
//                                         access point of that name (else
//                                         the first access point)
//
// An interface name never holds a colon, so the owner is what comes before
// the last one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/system/machine_description.h"

namespace machine {

struct TapChoice {
  std::string owner;      // a slot number or a peer's name; empty: the first
  std::string interface;  // the TAP interface's name
};

// Nullopt when the text is not [<owner>:]<interface name>.
std::optional<TapChoice> ParseTapChoice(std::string_view text);

// Writes the choices into the description; the error text (empty when
// every choice names a card or access point, none is chosen twice, and no
// interface is bound twice, counting those the description names).
[[nodiscard]] std::string ApplyTapChoices(MachineDescription& description, const std::vector<TapChoice>& protocol,
                                          const std::vector<TapChoice>& distribution);

}  // namespace machine
