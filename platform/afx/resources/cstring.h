// CString: a narrow text of the system code page with the operations the
// programs use, and LoadString from the resource module (the language
// module), which gives an empty text when the module or the id is missing.
#pragma once

#include <string>

#include "platform/afx/resources/checked_format.h"
#include "platform/win32/resources/string_resources.h"
#include "platform/win32/base/win_types.h"

class CString {
 public:
  CString() = default;
  CString(const char* text) : text_(text != nullptr ? text : "") {}
  CString(const std::string& text) : text_(text) {}

  operator const char*() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }

  // Loads a string of the resource module; FALSE (and empty) when missing.
  BOOL LoadString(UINT id);

  // Formats with checked arguments (see checked_format.h); a format that
  // does not match its arguments leaves the text empty and answers false.
  template <typename... Args>
  bool Format(const char* format, const Args&... args) {
    return afx::FormatChecked(&text_, format, args...);
  }

  CString& MakeUpper();
  CString& MakeLower();
  int Find(const char* sub, int start = 0) const;
  int CompareNoCase(const char* other) const;
  CString Left(int count) const;
  CString Mid(int first, int count = -1) const;

  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  CString& operator+=(const char* other) {
    text_ += other != nullptr ? other : "";
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
};
