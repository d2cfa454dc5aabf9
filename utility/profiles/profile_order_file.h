// The order file "order.txt" of the profile list: the user's order of
// profiles kept across runs. One marker byte 0xFF, then for each row in
// list order the profile name followed by CR LF; no count, no version, no
// terminator (an empty list is the marker alone).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace profile_order {

inline constexpr unsigned char kMarker = 0xFF;
inline constexpr char kFileName[] = "order.txt";
// A longer file is not an order file of ours (100 profiles of 32
// characters take 3401 bytes): it is refused unread.
inline constexpr size_t kMaxFileBytes = 64 * 1024;

// The names of an order file's contents: a leading marker is skipped when
// present, the rest is split at CR and LF, empty names between adjacent
// delimiters are skipped. A last name without its CR LF still counts.
std::vector<std::string> ParseOrderText(const unsigned char* data, size_t size);
// The file's contents for the names in order.
std::string FormatOrderText(const std::vector<std::string>& names);

// Where the rows go after the file is applied: result[k] is the index of
// the row that takes place k. Rows named in the file come first, in file
// order, from `first` on (1 when the pending top profile already took place
// 0, whose name `top` the file cannot move); the others follow in the order
// the moves leave them. Names without a row and repeated names are passed
// over.
std::vector<size_t> ApplyOrder(const std::vector<std::string>& rowNames, const std::vector<std::string>& fileNames,
                               const std::string& top);

// Reads the file's names; false when it cannot be opened or read whole, or
// is longer than kMaxFileBytes.
bool ReadOrderFile(const std::string& path, std::vector<std::string>* names);
// Writes the file through a temporary in the same folder that replaces it
// only once written whole, so a write that breaks off leaves the previous
// file as it was. False on any failure.
bool WriteOrderFile(const std::string& path, const std::vector<std::string>& names);

}  // namespace profile_order
