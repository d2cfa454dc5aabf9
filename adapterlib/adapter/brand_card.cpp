// The brand card's hardware ids.
#include "adapterlib/adapter/brand_card.h"

#include <cctype>
#include <string>

namespace tamsolib {

// Folds the text and each id to lower case and searches for the id anywhere in the text, so
// "PCI\ven_7b5d&dev_6a11&rev_01" matches; null matches nothing.
bool HoldsBrandHardwareId(const char* text) {
  if (!text) return false;
  std::string folded(text);
  for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* id : kBrandHardwareIds) {
    std::string wanted(id);
    for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (folded.find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tamsolib
