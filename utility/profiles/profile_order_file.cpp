// The order file's format, its reading and its safe writing; see
// profile_order_file.h.
#include "utility/profiles/profile_order_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <numeric>

namespace profile_order {

std::vector<std::string> ParseOrderText(const unsigned char* data, size_t size) {
  std::vector<std::string> names;
  size_t pos = size > 0 && data[0] == kMarker ? 1 : 0;
  // CR and LF never occur as trail bytes of a multibyte character in the
  // code pages names are kept in, so a byte split is multibyte-safe.
  while (pos < size) {
    size_t end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
    if (end > pos) names.emplace_back(reinterpret_cast<const char*>(data) + pos, end - pos);
    pos = end + 1;
  }
  return names;
}

std::string FormatOrderText(const std::vector<std::string>& names) {
  std::string text(1, static_cast<char>(kMarker));
  for (const std::string& name : names) {
    text += name;
    text += "\r\n";
  }
  return text;
}

std::vector<size_t> ApplyOrder(const std::vector<std::string>& rowNames, const std::vector<std::string>& fileNames,
                               const std::string& top) {
  std::vector<size_t> order(rowNames.size());
  std::iota(order.begin(), order.end(), size_t{0});
  size_t pos = top.empty() ? 0 : 1;
  for (const std::string& name : fileNames) {
    if (name == top) continue;
    // Only the rows not yet placed are looked at: a name the file repeats
    // finds its row already placed and moves nothing.
    for (size_t j = pos; j < order.size(); ++j) {
      if (rowNames[order[j]] != name) continue;
      std::swap(order[pos], order[j]);
      ++pos;
      break;
    }
    if (pos >= order.size()) break;
  }
  return order;
}

bool ReadOrderFile(const std::string& path, std::vector<std::string>* names) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= kMaxFileBytes;
  std::vector<unsigned char> data;
  if (ok) {
    data.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == data.size();
  }
  close(fd);
  if (ok) *names = ParseOrderText(data.data(), data.size());
  return ok;
}

bool WriteOrderFile(const std::string& path, const std::vector<std::string>& names) {
  const std::string text = FormatOrderText(names);
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t written = 0; ok && written < text.size();) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace profile_order
