// UTF-8 and UTF-16 conversions; see wide_strings.h.
#include "platform/win32/base/wide_strings.h"

#include <cstring>

namespace {

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool Decode(const unsigned char* p, size_t n, std::u16string* out) {
  // There is no step in the loop header: i moves on by the length of the whole sequence at the end
  // of the body.
  for (size_t i = 0; i < n;) {
    uint32_t c = p[i];
    size_t extra = 0;
    if (c >= 0x80) {
      // The lead byte's top bits give the length: 110 means one more byte, 1110 two and 11110
      // three. A stray continuation byte matches none of them.
      if ((c >> 5) == 6) {
        extra = 1;
      } else if ((c >> 4) == 14) {
        extra = 2;
      } else if ((c >> 3) == 30) {
        extra = 3;
      } else {
        return false;
      }
      // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
      // three further bytes.
      c &= 0x3Fu >> extra;
      for (size_t k = 1; k <= extra; ++k) {
        // The bound is tested before the byte is read, so a sequence cut off at the end fails
        // instead of reading past it.
        if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
        c = c << 6 | (p[i + k] & 0x3F);
      }
      // The smallest value allowed for each length. C0 80 would decode to 0, which is below 0x80,
      // and is refused as overlong.
      const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
      if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
      // DE00.
      c -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
    i += extra + 1;
  }
  return true;
}

// Cannot fail: a surrogate without its partner becomes U+FFFD, the replacement character.
void Encode(const char16_t* w, size_t n, std::string* out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      // The increment takes the low half of the pair as well, so the loop does not meet it again
      // as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | c >> 6));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // For example, U+20AC becomes E2 82 AC.
      out->push_back(static_cast<char>(0xE0 | c >> 12));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | c >> 18));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace

int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int length, LPWSTR wide, int size) {
  if (text == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative length counts the terminating zero, so it is converted too and included in the
  // result.
  const size_t n = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
  std::u16string out;
  if (!Decode(reinterpret_cast<const unsigned char*>(text), n, &out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // A size of zero asks how many units are needed; wide is not looked at and may be null.
  if (size == 0) return static_cast<int>(out.size());
  // All or nothing: when the result does not fit, the buffer is left untouched.
  if (wide == nullptr || out.size() > static_cast<size_t>(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!out.empty()) std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int length, LPSTR text, int size, LPCSTR, BOOL* usedDefault) {
  if (usedDefault != nullptr) *usedDefault = FALSE;
  if (wide == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (length < 0) {
    while (wide[n] != 0) ++n;
    // Counts the terminator, as in the other direction.
    ++n;
  } else {
    n = static_cast<size_t>(length);
  }
  std::string out;
  Encode(wide, n, &out);
  if (size == 0) return static_cast<int>(out.size());
  if (text == nullptr || out.size() > static_cast<size_t>(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!out.empty()) std::memcpy(text, out.data(), out.size());
  return static_cast<int>(out.size());
}

namespace win32 {

// Reports no error: for text that is not UTF-8 the result is what came before the first bad
// sequence.
std::u16string Widen(const std::string& text) {
  std::u16string out;
  Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &out);
  return out;
}

std::string Narrow(const std::u16string& wide) {
  std::string out;
  Encode(wide.data(), wide.size(), &out);
  return out;
}

}  // namespace win32
