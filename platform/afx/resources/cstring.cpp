// CString operations; see cstring.h.
#include "platform/afx/resources/cstring.h"

#include <strings.h>

#include <cctype>

#include "platform/afx/resources/resources.h"
#include "platform/win32/resources/string_resources.h"

// Fills, changes and searches a byte string, turning null pointers and odd positions into defined
// results instead of errors. LoadString replaces the old text even when the lookup fails, so its
// return value is what tells a missing string from an empty one. The case changes work in place,
// while Left and Mid return new strings.
BOOL CString::LoadString(UINT id) {
  const char* text = win32::FindStringResource(AfxGetResourceHandle(), id);
  text_ = text != nullptr ? text : "";
  return text != nullptr ? TRUE : FALSE;
}

CString& CString::MakeUpper() {
  // The cast matters: toupper is undefined for negative values, which bytes above 127 can be as
  // plain char.
  for (char& c : text_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return *this;
}

CString& CString::MakeLower() {
  for (char& c : text_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return *this;
}

int CString::Find(const char* sub, int start) const {
  if (sub == nullptr || start < 0) return -1;
  // A start beyond the end is allowed and finds nothing.
  const size_t at = text_.find(sub, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::CompareNoCase(const char* other) const { return strcasecmp(text_.c_str(), other != nullptr ? other : ""); }

CString CString::Left(int count) const { return CString(text_.substr(0, count < 0 ? 0 : static_cast<size_t>(count))); }

CString CString::Mid(int first, int count) const {
  // Checked first because substr throws when the position is past the end. Mid(1, 3) of "hello" is
  // "ell".
  if (first < 0 || static_cast<size_t>(first) >= text_.size()) return CString();
  return CString(text_.substr(static_cast<size_t>(first), count < 0 ? std::string::npos : static_cast<size_t>(count)));
}
