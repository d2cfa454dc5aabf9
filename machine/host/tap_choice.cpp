// The command line's TAP interfaces; see tap_choice.h.
#include "machine/host/tap_choice.h"

#include <set>

#include "machine/air/wired/tap_port.h"

namespace machine {

std::optional<TapChoice> ParseTapChoice(std::string_view text) {
  // Splitting at the last colon lets an owner hold colons itself: "a:b:tap0" gives owner "a:b" and
  // interface "tap0".
  const size_t colon = text.rfind(':');
  TapChoice choice;
  if (colon != std::string_view::npos) {
    // A leading colon is refused because an empty owner already means the first card or access
    // point.
    if (colon == 0) return std::nullopt;
    choice.owner = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  if (!air::IsInterfaceName(text)) return std::nullopt;
  choice.interface = std::string(text);
  return choice;
}

// Choices are written as they are matched, so an error return can leave earlier ones in the
// description.
std::string ApplyTapChoices(MachineDescription& description, const std::vector<TapChoice>& protocol,
                            const std::vector<TapChoice>& distribution) {
  // Keyed by the card, not the owner text, so an unnamed choice and one naming the first card's
  // slot collide.
  std::set<CardDescription*> cardsChosen;
  for (const TapChoice& choice : protocol) {
    CardDescription* card = nullptr;
    // Without an owner only the first card passes the null test; with one, the slot is compared as
    // decimal text, so "03" does not match slot 3.
    for (CardDescription& c : description.cards)
      if (choice.owner.empty() ? card == nullptr : choice.owner == std::to_string(c.slot)) card = &c;
    if (card == nullptr)
      return choice.owner.empty() ? "--protocol-tap: the machine has no card"
                                  : "--protocol-tap: no card in slot " + choice.owner;
    if (!cardsChosen.insert(card).second)
      return "--protocol-tap: the card in slot " + std::to_string(card->slot) + " is chosen twice";
    card->protocolTap = choice.interface;
  }
  std::set<PeerDescription*> peersChosen;
  for (const TapChoice& choice : distribution) {
    PeerDescription* ap = nullptr;
    for (PeerDescription& p : description.peers) {
      // Skipped before matching, so an empty owner takes the first access point even when other
      // peers precede it.
      if (p.role != PeerRole::kAccessPoint) continue;
      if (choice.owner.empty() ? ap == nullptr : choice.owner == p.name) ap = &p;
    }
    if (ap == nullptr)
      return choice.owner.empty() ? "--distribution-tap: the machine has no access point"
                                  : "--distribution-tap: no access point named " + choice.owner;
    if (!peersChosen.insert(ap).second)
      return "--distribution-tap: the access point " + ap->name + " is chosen twice";
    ap->script.distributionTap = choice.interface;
  }
  // One interface carries one end ("%d" in a name lets the kernel number
  // each anew).
  std::set<std::string> bound;
  // Empty and "%" names pass without entering the set.
  auto once = [&](const std::string& name) {
    return name.empty() || name.find('%') != std::string::npos || bound.insert(name).second;
  };
  // Checked after the writes, so a name that a choice replaced no longer counts; cards and peers
  // share one set.
  for (const CardDescription& c : description.cards)
    if (!once(c.protocolTap)) return "the TAP interface " + c.protocolTap + " is bound twice";
  for (const PeerDescription& p : description.peers)
    if (!once(p.script.distributionTap)) return "the TAP interface " + p.script.distributionTap + " is bound twice";
  return "";
}

}  // namespace machine
