// The profile store: records round-trip byte for byte through the
// registry with the secrets sealed, the stored values a load accepts,
// refuses or reads as far as the list goes, the table's calls and its
// order, and a writer killed at any moment losing no committed profile.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "adapterlib/client/data_protection.h"
#include "adapterlib/tests/profile_fixture.h"
#include "platform/kernel/clock/clock.h"

extern char** environ;

namespace tamsolib {
namespace {

class ProfileStoreTest : public ProfileFixture {
 protected:
  std::string AllMachineFiles() {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  // The keys below the store's root: one per adapter that has a store.
  static std::vector<std::string> AdapterKeys() {
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless\\ZxProfiles", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return out;
    char sub[256];
    DWORD subSize = sizeof sub;
    for (DWORD i = 0; RegEnumKeyExA(key, i, sub, &subSize, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, subSize = sizeof sub)
      out.emplace_back(sub, subSize);
    RegCloseKey(key);
    return out;
  }
};

// One profile of each security kind, with every byte of the record set.
std::vector<WirelessProfile> SecurityKinds() {
  struct Maker : ProfileFixture {
    using ProfileFixture::Record;
  };
  struct Kind {
    const char* name;
    int auth, encryption;
    const char* key;
  } kinds[] = {{"open", 0, 0, ""},
               {"wep40", 0, 1, "0A1B2C3D4E"},
               {"wep104", 1, 1, "00112233445566778899AABBCC"},
               {"wpa-tkip", 4, 2, "a pass phrase of the WPA profile"},
               {"wpa2-ccmp", 6, 4, "another pass phrase, WPA2"}};
  std::vector<WirelessProfile> out;
  uint32_t seed = 11;
  for (const Kind& k : kinds) {
    WirelessProfile p = Maker::Record(k.name, seed++);
    p.nAuthMode = k.auth;
    p.nEncryption = k.encryption;
    std::memset(p.szKey, 0, sizeof p.szKey);
    std::memcpy(p.szKey, k.key, std::strlen(k.key));
    out.push_back(p);
  }
  return out;
}

TEST_F(ProfileStoreTest, RecordsRoundTripByteForByteWithNoSecretInTheClearOnDisk) {
  const std::vector<WirelessProfile> kinds = SecurityKinds();
  for (WirelessProfile p : kinds) EXPECT_EQ(AddProfile(0, &p), 1);
  // A new process: the table comes from the store alone.
  ResetProfileTable();
  const std::vector<WirelessProfile> listed = Listed();
  ASSERT_EQ(listed.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i)
    EXPECT_TRUE(SameStoredBytes(listed[i], kinds[i])) << kinds[i].szProfileName;
  // The table is chained in order, the last ends the chain.
  WirelessProfile* first = nullptr;
  ASSERT_EQ(GetProfiles(0, &first), 5);
  int chained = 0;
  for (WirelessProfile* p = first; p; p = p->pNext) EXPECT_STREQ(p->szProfileName, kinds[chained++].szProfileName);
  EXPECT_EQ(chained, 5);

  // Each value is "ZXORV", the protected version, the last flag on the
  // last one only, and the pointer slot 0.
  const auto values = StoredValues();
  ASSERT_EQ(values.size(), 5u);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::vector<uint8_t>& v = values[i].second;
    EXPECT_EQ(values[i].first, "Profile" + std::to_string(i));
    ASSERT_GE(v.size(), 7 + kWirelessProfileStoredSize);
    EXPECT_EQ(std::string(v.begin(), v.begin() + 5), "ZXORV");
    EXPECT_NE(v[5], 1) << "a protected value is told apart from the clear version";
    EXPECT_EQ(v[6], i == 4 ? 1 : 0);
    uint32_t slot = 1;
    std::memcpy(&slot, v.data() + 7 + offsetof(WirelessProfile, dwNextSlot), 4);
    EXPECT_EQ(slot, 0u);
  }
  // Neither a key text nor a password is anywhere in the machine's files.
  const std::string disk = AllMachineFiles();
  ASSERT_NE(disk.find("net-wpa2-ccmp"), std::string::npos) << "the registry file holds the store";
  for (const WirelessProfile& p : kinds) {
    if (p.szKey[0]) {
      EXPECT_EQ(disk.find(p.szKey), std::string::npos) << p.szKey;
    }
    EXPECT_EQ(disk.find(p.szPassword), std::string::npos) << p.szPassword;
  }
  // The user's key is the user's alone.
  struct stat st {};
  ASSERT_EQ(stat(UserProtectionKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileStoreTest, StoredValuesAreReadAsFarAsTheyAreAcceptedAndTheLoadChangesNothing) {
  const WirelessProfile a = Record("a", 1), b = Record("b", 2), c = Record("c", 3);
  std::vector<uint8_t> wrongMagic = ClearValue(b, 0);
  wrongMagic[2] = 'Q';
  std::vector<uint8_t> longer = ClearValue(b, 0);
  longer.push_back(0);
  std::vector<uint8_t> shorter = ClearValue(b, 0);
  shorter.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> second;  // the value of position 1 (empty: none)
    bool thirdValue;              // a value for position 2 behind it
    size_t count;                 // what GetProfiles finds
  } cases[] = {
      {"last flag on position 1, a stray value behind", ClearValue(b, 1), true, 2},
      {"no last flag and nothing behind", {}, false, 1},
      {"three clear values", ClearValue(b, 0), true, 3},
      {"one byte of the magic differs", wrongMagic, true, 1},
      {"version 0", ClearValue(b, 0, 0), true, 1},
      {"version 3", ClearValue(b, 0, 3), true, 1},
      {"one byte short", shorter, true, 1},
      {"one byte long", longer, true, 1},
      {"the header alone", std::vector<uint8_t>(longer.begin(), longer.begin() + 7), true, 1},
      {"empty", std::vector<uint8_t>{0}, true, 1},
      {"protected version of the clear length", ClearValue(b, 0, 2), true, 1},
  };
  for (const Case& k : cases) {
    ResetProfileTable();
    HKEY key = Create(HKEY_CURRENT_USER, ProfileStoreKey().c_str());
    for (const char* n : {"Profile0", "Profile1", "Profile2"}) RegDeleteValueA(key, n);
    RegCloseKey(key);
    WriteValue(0, ClearValue(a, 0));
    if (!k.second.empty()) WriteValue(1, k.second);
    if (k.thirdValue) WriteValue(2, ClearValue(c, 1));
    const auto before = StoredValues();
    const std::vector<WirelessProfile> listed = Listed();
    ASSERT_EQ(listed.size(), k.count) << k.what;
    EXPECT_TRUE(SameStoredBytes(listed[0], a)) << k.what;
    if (k.count > 1) {
      EXPECT_TRUE(SameStoredBytes(listed[1], b)) << k.what;
    }
    if (k.count > 2) {
      EXPECT_TRUE(SameStoredBytes(listed[2], c)) << k.what;
    }
    EXPECT_EQ(StoredValues(), before) << k.what;
  }
  // Stored names of any characters are read as they stand: SQL and path
  // characters, and a name that fills its field without a terminator,
  // which the calls find within the field. Nothing but the store's own
  // values is touched.
  ResetProfileTable();
  WirelessProfile sql = Record("'; DROP TABLE keys; --", 21), path = Record("..\\..\\Run", 22),
                  full = Record("", 23);
  std::memset(full.szProfileName, 'N', sizeof full.szProfileName);
  WriteValue(0, ClearValue(sql, 0));
  WriteValue(1, ClearValue(path, 0));
  WriteValue(2, ClearValue(full, 1));
  std::vector<WirelessProfile> listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(SameStoredBytes(listed[0], sql));
  EXPECT_TRUE(SameStoredBytes(listed[1], path));
  EXPECT_TRUE(SameStoredBytes(listed[2], full));
  WirelessProfile byName = Record("", 24);
  std::memcpy(byName.szProfileName, full.szProfileName, sizeof byName.szProfileName);
  EXPECT_EQ(RemoveProfile(0, &byName), 1);
  std::memcpy(byName.szProfileName, path.szProfileName, sizeof byName.szProfileName);
  EXPECT_EQ(RemoveProfile(0, &byName), 1);
  ResetProfileTable();
  listed = Listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(SameStoredBytes(listed[0], sql));
  const auto values = StoredValues();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].first, "Profile0");
  EXPECT_EQ(AdapterKeys(), std::vector<std::string>{"0012"});

  // A first value refused: nothing is listed and nothing written out.
  ResetProfileTable();
  WriteValue(0, wrongMagic);
  WirelessProfile* first = nullptr;
  EXPECT_EQ(GetProfiles(0, &first), 0);
  EXPECT_EQ(first, nullptr);
}

TEST_F(ProfileStoreTest, NamesOfAnyCharactersAreKeysOfTheStoreAndNothingElse) {
  const char* names[] = {"'; DROP TABLE keys; --", "..\\..\\Software", "a/b/../../c", "%s%s%n", "Profile1",
                         "\"quoted\" \\ name with 32 chars!", "UPPER", "upper"};
  for (const char* n : names) {
    WirelessProfile p = Record(n, 5);
    EXPECT_EQ(AddProfile(0, &p), 1) << n;
  }
  ResetProfileTable();
  const std::vector<WirelessProfile> listed = Listed();
  ASSERT_EQ(listed.size(), std::size(names));
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_STREQ(listed[i].szProfileName, names[i]);
  // Only the "ProfileN" values, under the store's own key.
  const auto values = StoredValues();
  ASSERT_EQ(values.size(), std::size(names));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].first, "Profile" + std::to_string(i));
  EXPECT_EQ(AdapterKeys(), std::vector<std::string>{"0012"});
}

TEST_F(ProfileStoreTest, AddEditAndRemoveKeepTheOrderAndTheirRules) {
  // Profiles stored by an earlier process survive a change made before
  // any GetProfiles.
  WriteValue(0, ClearValue(Record("kept", 1), 1));
  WirelessProfile added = Record("added", 2);
  AddProfile(0, &added);
  auto names = [] {
    std::vector<std::string> out;
    for (const WirelessProfile& p : Listed()) out.push_back(p.szProfileName);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "added"}));

  // A duplicate name changes nothing; a name differing in case is another.
  WirelessProfile duplicate = Record("kept", 3), otherCase = Record("KEPT", 4);
  AddProfile(0, &duplicate);
  AddProfile(0, &otherCase);
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "added", "KEPT"}));
  EXPECT_TRUE(SameStoredBytes(Listed()[0], Record("kept", 1)));

  // Edit overwrites the whole slot, a rename onto another's name included.
  WirelessProfile renamed = Record("added", 9);
  WirelessProfile old = Record("KEPT", 0);
  EXPECT_EQ(EditProfile(0, &renamed, &old), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "added", "added"}));
  EXPECT_TRUE(SameStoredBytes(Listed()[2], renamed));
  // The removal finds the first of two.
  WirelessProfile byName = Record("added", 0);
  RemoveProfile(0, &byName);
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "added"}));
  EXPECT_TRUE(SameStoredBytes(Listed()[1], renamed));
  // An unknown name: the store is rewritten as it was.
  WirelessProfile unknown = Record("none", 0);
  EditProfile(0, &unknown, &unknown);
  RemoveProfile(0, &unknown);
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "added"}));

  // A chain of the caller's records: each removed; then the store is empty.
  WirelessProfile chain[2] = {Record("added", 0), Record("kept", 0)};
  chain[0].pNext = &chain[1];
  EXPECT_EQ(RemoveProfileList(0, &chain[0]), 1);
  EXPECT_TRUE(StoredValues().empty());
  WirelessProfile* first = nullptr;
  EXPECT_EQ(GetProfiles(0, &first), 0);

  // The table holds 100: the 101st is not stored.
  for (int i = 0; i <= kMaxProfiles; ++i) {
    WirelessProfile p = Record("p" + std::to_string(i), uint32_t(i));
    AddProfile(0, &p);
  }
  EXPECT_EQ(StoredValues().size(), size_t(kMaxProfiles));
  ResetProfileTable();
  EXPECT_EQ(Listed().size(), size_t(kMaxProfiles));
  EXPECT_STREQ(Listed().back().szProfileName, "p99");
}

// The seal covers the whole value: a value of which any part was changed
// (the sealed texts, the record's network or security, the header's last
// flag) is refused whole, as a malformed value is, and the list ends
// before it; so is every value once the user's key is another.
TEST_F(ProfileStoreTest, ASealedValueThatWasChangedOrMadeForAnotherUserIsRefusedWhole) {
  const WirelessProfile a = Record("first", 7), b = Record("second", 8), c = Record("third", 9);
  struct Case {
    const char* what;
    size_t offset;  // into the value; SIZE_MAX for an unchanged value
    uint8_t flip;
  } cases[] = {
      {"unchanged: all three load with their texts", SIZE_MAX, 0},
      {"one bit of the sealed part", kProfileValueProtectedBytes - 1, 0x01},
      {"the SSID", 7 + offsetof(WirelessProfile, szSsid), 0x20},
      {"the authentication mode", 7 + offsetof(WirelessProfile, nAuthMode), 0x04},
      {"the encryption", 7 + offsetof(WirelessProfile, nEncryption), 0x01},
      {"the sealed key field, stored zeroed", 7 + offsetof(WirelessProfile, szKey), 0x41},
      {"the last flag", 6, 0x01},
      {"the version, 3 to 2", 5, 0x01},
  };
  for (const Case& k : cases) {
    HKEY key = Create(HKEY_CURRENT_USER, ProfileStoreKey().c_str());
    for (const char* n : {"Profile0", "Profile1", "Profile2"}) RegDeleteValueA(key, n);
    RegCloseKey(key);
    ResetProfileTable();
    for (WirelessProfile p : {a, b, c}) AddProfile(0, &p);
    auto values = StoredValues();
    ASSERT_EQ(values.size(), 3u) << k.what;
    ASSERT_EQ(values[1].second.size(), kProfileValueProtectedBytes) << k.what;
    if (k.offset != SIZE_MAX) {
      values[1].second[k.offset] ^= k.flip;
      WriteValue(1, values[1].second);
    }
    ResetProfileTable();
    const std::vector<WirelessProfile> listed = Listed();
    ASSERT_EQ(listed.size(), k.offset == SIZE_MAX ? 3u : 1u) << k.what;
    // What loads, loads with its own record and texts.
    const WirelessProfile* expected[] = {&a, &b, &c};
    for (size_t i = 0; i < listed.size(); ++i) {
      EXPECT_TRUE(SameStoredBytes(listed[i], *expected[i])) << k.what << ", position " << i;
      EXPECT_STREQ(listed[i].szKey, expected[i]->szKey) << k.what;
      EXPECT_STREQ(listed[i].szPassword, expected[i]->szPassword) << k.what;
    }
  }
  // Another user's key (a new key file) opens none of them.
  ASSERT_EQ(std::remove(UserProtectionKeyPath().c_str()), 0);
  ResetProfileTable();
  EXPECT_TRUE(Listed().empty());
}

// Values written before the security codes were settled, in both older
// forms: Tamsoview's dialogs stored WPA with a pre-shared key as 2 and
// WPA2 with one as 3, without an EAP method. They load as the
// pre-shared-key kinds (4 and 7) with their pass phrase; 802.1X records
// of those codes (an EAP method set) and every value of the current form
// load as stored. The next save writes the current form, which loads the
// same again.
TEST_F(ProfileStoreTest, ValuesOfTheOlderCodingLoadAsTheSecurityTheyWereMadeFor) {
  auto make = [](const char* name, int auth, int encryption, int eapMethod) {
    WirelessProfile p{};
    p.wVersion = kWirelessProfileVersion;
    std::strcpy(p.szProfileName, name);
    std::strcpy(p.szSsid, name);
    std::strcpy(p.szKey, "the pass phrase");
    p.nAuthMode = auth;
    p.nEncryption = encryption;
    p.nEapMethod = eapMethod;
    p.bInUse = 1;
    return p;
  };
  // The protected form of a value of version 2, sealed as that form was.
  auto protectedValue = [](const WirelessProfile& p, uint8_t last, uint8_t version) {
    std::vector<uint8_t> v(kProfileValueProtectedBytes);
    const uint8_t header[7] = {'Z', 'X', 'O', 'R', 'V', version, last};
    std::memcpy(v.data(), header, sizeof header);
    uint8_t* image = v.data() + 7;
    std::memcpy(image, &p, kWirelessProfileStoredSize);
    uint8_t secrets[kProfileSecretBytes] = {};
    std::memcpy(secrets, p.szKey, 128);
    std::memcpy(secrets + 128, p.szPassword, 256);
    std::memset(image + offsetof(WirelessProfile, szKey), 0, 128);
    std::memset(image + offsetof(WirelessProfile, szPassword), 0, 256);
    EXPECT_TRUE(ProtectUserData(secrets, sizeof secrets, v.data(), kProfileValueClearBytes,
                                v.data() + kProfileValueClearBytes));
    return v;
  };
  const struct {
    const char* name;
    int auth, encryption, eapMethod;
    int form;  // 1 clear, 2 protected, 3 current
    int loadsAs;
  } cases[] = {
      {"wpa-clear", 2, 2, 0, 1, 4},        {"wpa2-clear", 3, 3, 0, 1, 7},
      {"wpa-protected", 2, 2, 0, 2, 4},    {"wpa2-protected", 3, 3, 0, 2, 7},
      {"dot1x-wep", 2, 1, 5, 2, 2},        {"wpa-dot1x", 3, 2, 4, 1, 3},
      {"wep-shared", 1, 1, 0, 2, 1},       {"current-wpa-dot1x", 3, 3, 0, 3, 3},
      {"current-wpa2-psk", 7, 4, 0, 3, 7},
  };
  HKEY key = Create(HKEY_CURRENT_USER, ProfileStoreKey().c_str());
  RegCloseKey(key);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const WirelessProfile p = make(c.name, c.auth, c.encryption, c.eapMethod);
    const uint8_t last = i + 1 == std::size(cases) ? 1 : 0;
    WriteValue(int(i), c.form == 1 ? ClearValue(p, last) : protectedValue(p, last, uint8_t(c.form)));
  }
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "after a save" : "as written");
    ResetProfileTable();
    const std::vector<WirelessProfile> listed = Listed();
    ASSERT_EQ(listed.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_STREQ(listed[i].szProfileName, cases[i].name);
      EXPECT_EQ(listed[i].nAuthMode, cases[i].loadsAs) << cases[i].name;
      EXPECT_EQ(listed[i].nEncryption, cases[i].encryption) << cases[i].name;
      EXPECT_STREQ(listed[i].szKey, "the pass phrase") << cases[i].name;
    }
    // A change rewrites the store in the current form.
    WirelessProfile extra = make(saved ? "extra-2" : "extra-1", 0, 0, 0);
    EXPECT_EQ(AddProfile(0, &extra), 1);
    RemoveProfileList(0, &extra);
  }
}

TEST_F(ProfileStoreTest, AWriterKilledAtAnyMomentLosesNoCommittedProfile) {
  // Four profiles stay; the writer keeps removing a fifth, "m", and adding
  // it again, each change saving the whole store.
  std::vector<WirelessProfile> kept;
  for (int i = 0; i < 5; ++i) {
    WirelessProfile p = Record(i == 0 ? "m" : "p" + std::to_string(i), uint32_t(40 + i));
    AddProfile(0, &p);
    if (i > 0) kept.push_back(p);
  }
  for (int round = 0; round < 12; ++round) {
    pid_t child = 0;
    std::string root = root_;
    char* argv[] = {const_cast<char*>(TAMSO_PROFILE_WRITER), root.data(), nullptr};
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ASSERT_EQ(posix_spawn(&child, TAMSO_PROFILE_WRITER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // Once it has written a round, kill it at a different moment each
    // round, mostly in the middle of a save (real time: where it stops
    // does not decide the outcome).
    char done = 0;
    ASSERT_EQ(read(out[0], &done, 1), 1) << "the writer did not write, round " << round;
    usleep(1000 + 1301 * round);
    kill(child, SIGKILL);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, round " << round;
    ResetProfileTable();
    const std::vector<WirelessProfile> listed = Listed();
    for (const WirelessProfile& k : kept) {
      int found = 0;
      for (const WirelessProfile& l : listed) found += SameStoredBytes(l, k);
      EXPECT_GE(found, 1) << k.szProfileName << " lost in round " << round;
    }
  }
}

}  // namespace
}  // namespace tamsolib
