// A profile store of its own per test: a machine root with the selected
// adapter's driver key set, the library open for the profile calls, and
// records and raw stored values built from the record's published layout.
#pragma once

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/tests/registry_fixture.h"

namespace tamsolib {

class ProfileFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    SelectedAdapter = {};
    std::snprintf(SelectedAdapter.driverKey, sizeof SelectedAdapter.driverKey, "%s",
                  "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0012");
    ResetProfileTable();
    g_ClientApi.opened = true;
  }
  void TearDown() override {
    g_ClientApi.opened = false;
    ResetProfileTable();
    RegistryFixture::TearDown();
  }

  // A record with every byte drawn from the seed (the utility's fields and
  // padding too), its texts terminated inside their fields.
  static WirelessProfile Record(const std::string& name, uint32_t seed) {
    WirelessProfile p;
    std::memset(&p, 0, sizeof p);
    std::mt19937 random(seed);
    auto* bytes = reinterpret_cast<uint8_t*>(&p);
    for (size_t i = 0; i < kWirelessProfileStoredSize; ++i) bytes[i] = static_cast<uint8_t>(random());
    auto text = [&](char* field, size_t size, const std::string& value) {
      std::memset(field, 0, size);
      std::memcpy(field, value.data(), value.size() < size ? value.size() : size - 1);
    };
    text(p.szProfileName, sizeof p.szProfileName, name);
    text(p.szSsid, sizeof p.szSsid, "net-" + name);
    text(p.szBssid, sizeof p.szBssid, "02:11:22:33:44:55");
    text(p.szKey, sizeof p.szKey, "key-of-" + name + "-" + std::to_string(seed));
    text(p.szPassword, sizeof p.szPassword, "password-of-" + name + "-" + std::to_string(seed));
    p.wVersion = kWirelessProfileVersion;
    p.dwNextSlot = 0;
    p.pNext = nullptr;
    return p;
  }
  // The stored value in the clear form: "ZXORV", version, last flag, image.
  static std::vector<uint8_t> ClearValue(const WirelessProfile& p, uint8_t last, uint8_t version = 1) {
    std::vector<uint8_t> v(7 + kWirelessProfileStoredSize);
    const uint8_t header[7] = {'Z', 'X', 'O', 'R', 'V', version, last};
    std::memcpy(v.data(), header, sizeof header);
    std::memcpy(v.data() + sizeof header, &p, kWirelessProfileStoredSize);
    return v;
  }
  void WriteValue(int position, const std::vector<uint8_t>& value) {
    HKEY key = Create(HKEY_CURRENT_USER, ProfileStoreKey().c_str());
    const std::string name = "Profile" + std::to_string(position);
    RegSetValueExA(key, name.c_str(), 0, REG_BINARY, value.data(), DWORD(value.size()));
    RegCloseKey(key);
  }
  // Every value of the store key, by name; empty when there is no key.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> StoredValues() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ProfileStoreKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD nameSize = sizeof name, size = 4000, type = 0;
      std::vector<uint8_t> data(4000);
      if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      data.resize(size);
      out.emplace_back(std::string(name, nameSize), data);
    }
    RegCloseKey(key);
    return out;
  }
  // The table GetProfiles hands out, as records.
  static std::vector<WirelessProfile> Listed() {
    WirelessProfile* first = nullptr;
    const int count = GetProfiles(0, &first);
    std::vector<WirelessProfile> out;
    for (int i = 0; i < count; ++i) out.push_back(first[i]);
    return out;
  }
  static bool SameStoredBytes(const WirelessProfile& a, const WirelessProfile& b) {
    return std::memcmp(&a, &b, offsetof(WirelessProfile, dwNextSlot)) == 0;
  }
};

}  // namespace tamsolib
