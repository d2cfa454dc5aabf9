// Wide strings of the Win32 calls (UTF-16, WCHAR) and MultiByteToWideChar /
// WideCharToMultiByte. The system code page (CP_ACP) of this system is
// UTF-8, the code page of the machine's narrow texts.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// Length -1: the text with its NUL. Returns the characters written (with
// the NUL when it was converted), or with size 0 the size needed; 0 with
// ERROR_INSUFFICIENT_BUFFER, or ERROR_NO_UNICODE_TRANSLATION for bytes
// that are not UTF-8.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int size);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int size,
                        LPCSTR defaultChar, BOOL* usedDefault);

namespace win32 {
std::u16string Widen(const std::string& text);
std::string Narrow(const std::u16string& wide);
}  // namespace win32
