// Fuzz target: the order file's reader over arbitrary bytes, and the
// placing of rows by the names it gives. The names never hold a line
// break or are empty, read back the same once written, and the placing is
// a permutation of the rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "utility/profiles/profile_order_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> names = profile_order::ParseOrderText(data, size);
  for (const std::string& name : names)
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) std::abort();
  const std::string text = profile_order::FormatOrderText(names);
  if (profile_order::ParseOrderText(reinterpret_cast<const unsigned char*>(text.data()), text.size()) != names)
    std::abort();
  // Rows named by every other name of the file, one of them the top row.
  std::vector<std::string> rows;
  for (size_t i = 0; i < names.size(); i += 2) rows.push_back(names[i]);
  const std::string top = rows.empty() ? std::string() : rows.back();
  const std::vector<size_t> order = profile_order::ApplyOrder(rows, names, top);
  std::vector<bool> seen(rows.size(), false);
  if (order.size() != rows.size()) std::abort();
  for (size_t index : order) {
    if (index >= rows.size() || seen[index]) std::abort();
    seen[index] = true;
  }
  return 0;
}
