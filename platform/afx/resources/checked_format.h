// printf-style formatting of texts that come from outside the program (the
// language modules): the format's conversions are checked against the
// arguments given, by count and by kind, before anything is formatted. A
// format that does not match (a missing or extra argument, %s for a number,
// %n, %p, a '*' width) is refused: the result is empty and Format answers
// false, so a wrong translation cannot read or write past its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace afx {

struct FormatArgument {
  enum class Kind { kSigned, kUnsigned, kFloating, kText } kind;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  const char* s = nullptr;
};

template <typename T>
FormatArgument MakeFormatArgument(const T& value) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, std::string>) {
    return {FormatArgument::Kind::kText, 0, 0, 0, value.c_str()};
  } else if constexpr (std::is_pointer_v<V> &&
                       std::is_same_v<std::remove_cv_t<std::remove_pointer_t<V>>, char>) {
    return {FormatArgument::Kind::kText, 0, 0, 0, value};
  } else if constexpr (std::is_floating_point_v<V>) {
    return {FormatArgument::Kind::kFloating, 0, 0, static_cast<double>(value), nullptr};
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    return {FormatArgument::Kind::kSigned, static_cast<long long>(value), 0, 0, nullptr};
  } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
    return {FormatArgument::Kind::kUnsigned, 0, static_cast<unsigned long long>(value), 0, nullptr};
  } else {
    static_assert(std::is_same_v<V, const char*>, "argument of a kind a format cannot take");
  }
}

// The checked formatter; see the header comment.
bool FormatArguments(const char* format, const std::vector<FormatArgument>& arguments, std::string* out);

template <typename... Args>
bool FormatChecked(std::string* out, const char* format, const Args&... args) {
  return FormatArguments(format, {MakeFormatArgument(args)...}, out);
}

}  // namespace afx
