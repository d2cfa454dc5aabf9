// The driver's configuration reads over the machine's registry: which key an
// adapter opens, integer and string conversions of what user mode stores,
// the network-address parse, and the lifetime of what a read hands out.
#include "platform/kernel/system/configuration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/tests/class_key_fixture.h"
#include "platform/win32/registry/registry.h"

namespace {

using Bytes = std::vector<BYTE>;

// Bytes without a terminating NUL, so "42" stores two bytes; cases that want the NUL stored spell
// their bytes out.
Bytes Sz(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Dword(DWORD v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Drives the public calls against a real registry key: Set stores a value as user mode would, Open
// and Read go through the NDIS entry points. A test closes each handle it opens, and must do so
// after its last look at a value Read returned.
class Configuration : public kernel::testing::ClassKeyFixture {
 protected:
  Configuration() : ClassKeyFixture(1) {}
  void Set(const char* name, DWORD type, const Bytes& data) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  NDIS_HANDLE Open() {
    // Starts as a failure, so an open that never wrote its status would not pass.
    NDIS_STATUS status = NDIS_STATUS_FAILURE;
    NDIS_HANDLE handle = nullptr;
    NdisOpenConfiguration(&status, &handle, Context());
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    return handle;
  }
  static PNDIS_CONFIGURATION_PARAMETER Read(NDIS_HANDLE handle, const char16_t* keyword,
                                            NDIS_PARAMETER_TYPE type, NDIS_STATUS& status) {
    // Length counts bytes, not characters: u"SSID" is 4 * 2 = 8. The cast only satisfies the
    // non-const Buffer field.
    NDIS_STRING name{static_cast<USHORT>(std::char_traits<char16_t>::length(keyword) * 2), 0,
                     const_cast<WCHAR*>(keyword)};
    name.MaximumLength = name.Length;
    PNDIS_CONFIGURATION_PARAMETER value = nullptr;
    NdisReadConfiguration(&status, &value, handle, &name, type);
    return value;
  }

};

TEST_F(Configuration, IntegersFromWhatUserModeStores) {
  struct Case {
    // Doubles as the registry value's name, so it must be unique among the cases or one would
    // overwrite another.
    const char* why;
    DWORD type;
    Bytes data;
    NDIS_PARAMETER_TYPE asked;
    std::optional<ULONG> expected;  // none: the read fails
  } cases[] = {
      {"decimal text as the library writes it, no NUL", REG_SZ, Sz("42"), NdisParameterInteger, 42},
      {"decimal text with its NUL", REG_SZ, Bytes{'6', '4', 0}, NdisParameterInteger, 64},
      {"blanks around the digits", REG_SZ, Sz(" 7 "), NdisParameterInteger, 7},
      {"the largest 32-bit value", REG_SZ, Sz("4294967295"), NdisParameterInteger, 0xFFFFFFFFu},
      {"beyond 32 bits", REG_SZ, Sz("4294967296"), NdisParameterInteger, std::nullopt},
      {"trailing garbage", REG_SZ, Sz("12abc"), NdisParameterInteger, std::nullopt},
      {"a sign", REG_SZ, Sz("-1"), NdisParameterInteger, std::nullopt},
      {"empty text", REG_SZ, Sz(""), NdisParameterInteger, std::nullopt},
      {"hex digits read as decimal", REG_SZ, Sz("1F"), NdisParameterInteger, std::nullopt},
      {"expandable text", REG_EXPAND_SZ, Sz("8"), NdisParameterInteger, 8},
      {"a DWORD", REG_DWORD, Dword(0x12345678), NdisParameterInteger, 0x12345678},
      {"a DWORD of the wrong size", REG_DWORD, Bytes{1, 0}, NdisParameterInteger, std::nullopt},
      {"binary data", REG_BINARY, Bytes{1, 0, 0, 0}, NdisParameterInteger, std::nullopt},
      {"hexadecimal text", REG_SZ, Sz("1f"), NdisParameterHexInteger, 0x1F},
      {"hexadecimal text, largest", REG_SZ, Sz("FFFFFFFF"), NdisParameterHexInteger, 0xFFFFFFFFu},
      {"a DWORD asked as a string", REG_DWORD, Dword(3), NdisParameterString, std::nullopt},
  };
  // All values are stored before the handle is opened and read back through that single handle.
  for (const Case& c : cases) Set(c.why, c.type, c.data);
  NDIS_HANDLE handle = Open();
  for (const Case& c : cases) {
    // Widens character by character, which is enough because the names are plain ASCII.
    std::u16string keyword(c.why, c.why + std::strlen(c.why));
    // Preset to success, so a failing case passes only when the read itself writes the failure.
    NDIS_STATUS status = NDIS_STATUS_SUCCESS;
    PNDIS_CONFIGURATION_PARAMETER value = Read(handle, keyword.c_str(), c.asked, status);
    if (!c.expected) {
      EXPECT_EQ(status, NDIS_STATUS_FAILURE) << c.why;
      EXPECT_EQ(value, nullptr) << c.why;
      continue;
    }
    // ASSERT rather than EXPECT, because the next lines dereference `value`.
    ASSERT_EQ(status, NDIS_STATUS_SUCCESS) << c.why;
    EXPECT_EQ(value->ParameterType, c.asked) << c.why;
    EXPECT_EQ(value->ParameterData.IntegerData, *c.expected) << c.why;
  }
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
  EXPECT_EQ(Read(handle, u"Absent", NdisParameterInteger, status), nullptr);
  EXPECT_EQ(status, NDIS_STATUS_FAILURE);
  NdisCloseConfiguration(handle);
}

TEST_F(Configuration, StringsAreCountedUtf16WithoutNulAndLiveUntilClose) {
  Set("SSID", REG_SZ, Sz("home"));
  Set("DriverDesc", REG_SZ, Bytes{'A', 'b', 0});
  // 0xE9 has its top bit set, so a sign-extending conversion would show up as 0xFFE9.
  Set("Latin", REG_SZ, Bytes{'c', 'a', 'f', 0xE9});
  // No bytes at all: as a string this is a valid value of length 0, whereas the integer test
  // expects empty text to fail.
  Set("Empty", REG_SZ, Bytes{});
  NDIS_HANDLE handle = Open();
  NDIS_STATUS status = NDIS_STATUS_FAILURE;
  // Keywords compare without regard to case.
  PNDIS_CONFIGURATION_PARAMETER ssid = Read(handle, u"ssid", NdisParameterString, status);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  PNDIS_CONFIGURATION_PARAMETER desc = Read(handle, u"DriverDesc", NdisParameterString, status);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  PNDIS_CONFIGURATION_PARAMETER latin = Read(handle, u"Latin", NdisParameterString, status);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  PNDIS_CONFIGURATION_PARAMETER empty = Read(handle, u"Empty", NdisParameterString, status);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  // Many reads later the first parameters are still intact.
  for (int i = 0; i < 100; ++i) Read(handle, u"SSID", NdisParameterString, status);

  // Builds the text from the counted Length, as the buffer is not promised to end in a NUL.
  auto text = [](PNDIS_CONFIGURATION_PARAMETER p) {
    const NDIS_STRING& s = p->ParameterData.StringData;
    return std::u16string(s.Buffer, s.Length / sizeof(WCHAR));
  };
  // Checked only after the hundred extra reads: had the storage moved while growing, these early
  // pointers would now dangle.
  EXPECT_EQ(ssid->ParameterType, NdisParameterString);
  EXPECT_EQ(ssid->ParameterData.StringData.Length, 8u);
  EXPECT_EQ(text(ssid), u"home");
  EXPECT_EQ(text(desc), u"Ab") << "a stored NUL is not part of the string";
  EXPECT_EQ(text(latin), std::u16string({u'c', u'a', u'f', char16_t(0xE9)}))
      << "each stored byte is one character";
  EXPECT_EQ(empty->ParameterData.StringData.Length, 0u);
  NdisCloseConfiguration(handle);
}

TEST_F(Configuration, NetworkAddressParse) {
  struct Case {
    const char* why;
    // Absent and empty are separate cases: no value in the key at all, against a value holding
    // zero bytes.
    std::optional<Bytes> stored;  // none: absent
    DWORD type;
    std::optional<Bytes> expected;
  } cases[] = {
      {"twelve digits", Sz("001122AABBCC"), REG_SZ, Bytes{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}},
      {"lower case, with its NUL", Bytes{'0', '2', 'a', 'b', 0}, REG_SZ, Bytes{0x02, 0xAB}},
      {"another length is handed on", Sz("0011223344"), REG_SZ,
       Bytes{0x00, 0x11, 0x22, 0x33, 0x44}},
      {"separators", Sz("00-11-22-33-44-55"), REG_SZ, std::nullopt},
      {"an odd number of digits", Sz("00112"), REG_SZ, std::nullopt},
      {"not hex", Sz("00112233445G"), REG_SZ, std::nullopt},
      {"empty", Sz(""), REG_SZ, std::nullopt},
      {"not text", Dword(1), REG_DWORD, std::nullopt},
      {"absent", std::nullopt, REG_SZ, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Clears what the previous case stored, or the "absent" case would read it. The result is
    // ignored because there may be nothing to delete.
    RegDeleteValueA(key_, "NetworkAddress");
    if (c.stored) Set("NetworkAddress", c.type, *c.stored);
    NDIS_HANDLE handle = Open();
    // Neither of the two expected results, so the read has to set the status in both branches.
    NDIS_STATUS status = NDIS_STATUS_PENDING;
    PVOID address = nullptr;
    // A nonzero start shows that a failed read resets the length to 0.
    UINT length = 99;
    NdisReadNetworkAddress(&status, &address, &length, handle);
    if (c.expected) {
      ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
      // Vector equality compares the length as well as the bytes: twelve digits must give exactly
      // six.
      EXPECT_EQ(Bytes(static_cast<BYTE*>(address), static_cast<BYTE*>(address) + length),
                *c.expected);
    } else {
      EXPECT_EQ(status, NDIS_STATUS_FAILURE);
      EXPECT_EQ(length, 0u);
    }
    NdisCloseConfiguration(handle);
  }
}

// Walks a second context through its whole life: unknown, named but without a key, opened, then
// forgotten. The fixture's own adapter is read last, to show that none of this disturbed it.
TEST_F(Configuration, OpensTheClassKeyOfTheAdapter) {
  EXPECT_EQ(kernel::AdapterClassKeyPath(7),
            "SYSTEM\\CurrentControlSet\\Control\\Class\\"
            "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007");
  Set("Channel", REG_SZ, Sz("6"));
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
  NDIS_HANDLE handle = nullptr;
  // Only its address matters, as a context different from the fixture's.
  int other = 0;
  NdisOpenConfiguration(&status, &handle, &other);
  EXPECT_EQ(status, NDIS_STATUS_FAILURE) << "a context the kernel knows no class key for";
  // Naming the class key creates nothing in the registry, so the next open still fails, this time
  // on the missing key.
  kernel::SetAdapterClassKey(&other, 2);
  NdisOpenConfiguration(&status, &handle, &other);
  EXPECT_EQ(status, NDIS_STATUS_FAILURE) << "a class key that does not exist";
  HKEY second = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(2).c_str(), &second),
            ERROR_SUCCESS);
  NdisOpenConfiguration(&status, &handle, &other);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  // The open left `status` at success, so the failure expected next can only come from this read:
  // "Channel" was stored under the fixture's key, not under instance 2.
  Read(handle, u"Channel", NdisParameterInteger, status);
  EXPECT_EQ(status, NDIS_STATUS_FAILURE) << "the other adapter's value is not this one's";
  NdisCloseConfiguration(handle);
  // The registry key still exists here, so the open that follows fails purely because the context
  // lost its mapping.
  kernel::ForgetAdapterClassKey(&other);
  NdisOpenConfiguration(&status, &handle, &other);
  EXPECT_EQ(status, NDIS_STATUS_FAILURE);
  RegCloseKey(second);

  handle = Open();
  PNDIS_CONFIGURATION_PARAMETER channel = Read(handle, u"Channel", NdisParameterInteger, status);
  ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(channel->ParameterData.IntegerData, 6u);
  NdisCloseConfiguration(handle);
}

}  // namespace
