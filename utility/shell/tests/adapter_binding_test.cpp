// The adapter search and the library binding at the main dialog's start,
// on both system families, over network cards written into the test's
// registry and a scripted adapter library standing as "Tamsolib.dll": which
// adapter decides, what OpenAPI is called with, the options that record
// the adapter, what the pages are told; then the removal decision after a
// device removal, with the scripted and the real presence library.
#include <filesystem>
#include <optional>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/setupapi/setupapi_devices.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

namespace fs = std::filesystem;
using Library = ProgramFolder::AdapterLibrary;
using Presence = ProgramFolder::Presence;

// Runs the main dialog against simulated network cards and checks which adapter it opens, records
// in the options and reports to its pages. Each test sets the system version and installs cards
// and libraries before the start, because the search happens while the dialog comes up. A callback
// then inspects the live dialog or sends it device messages, and posts the exit message that ends
// the run. Call counts come from the scripted library, whose counters are reset before each run.
constexpr char kOptionsKey[] = "Software\\Orvane\\OrvaneWireless";
constexpr char kClass[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

// The interface id is what the NT search passes to OpenAPI; the last four characters of the driver
// value, here 0003, are what the 9x search passes.
TestNetworkCard BrandCard() {
  TestNetworkCard card{"{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}",
                       "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18", "Wireless LAN Adapter",
                       std::string(kClass) + "\\0003"};
  return card;
}
// A card of another row of the table (its library is not installed).
TestNetworkCard OtherVendorCard() {
  return {"{0B0B0B0B-1E0F-4A5B-8C7D-6E5F4A3B2C1D}", "PCI\\VEN_1C4A&DEV_0301&SUBSYS_03011C4A&REV_01\\1&20",
          "Other Wireless Adapter", std::string(kClass) + "\\0004"};
}

// Keeps a missing value apart from an empty one: nullopt means the key or value does not exist,
// while an empty string means it was written without text. Numbers come back as decimal text, so
// the tests can compare every option as a string.
std::optional<std::string> OptionText(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char data[300] = {};
  // One byte less than the buffer is offered, so the last byte stays zero and the text ends inside
  // the array even if a value was stored without its terminator.
  DWORD size = sizeof data - 1, type = 0;
  const LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
  EXPECT_EQ(type, DWORD(REG_SZ));
  // The stored size counts the terminator, so even an empty text has size 1. This check also
  // guards the index size - 1 below from wrapping at zero.
  EXPECT_GT(size, 0u);
  EXPECT_EQ(data[size - 1], '\0') << name << ": stored with its NUL";
  return std::string(data);
}

// Calls the scripted library's control functions by export name, so the test needs no link-time
// dependency on it. The counters live in the module, not in this struct, so copies of it report
// the same numbers.
struct Scripted {
  HMODULE module;
  template <typename Fn>
  Fn Get(const char* name) {
    return win32::ProcAddress<Fn>(module, name);
  }
  void Reset() { Get<void (*)()>("ScriptedReset")(); }
  int OpenCalls() { return Get<int (*)()>("ScriptedOpenCalls")(); }
  int CloseCalls() { return Get<int (*)()>("ScriptedCloseCalls")(); }
  std::string OpenName() {
    char name[300] = {};
    Get<void (*)(char*, size_t)>("ScriptedLastOpenName")(name, sizeof name);
    return name;
  }
};

// The scripted library as this process has it (the program's loads share it).
Scripted ScriptedLibrary() {
  win32::SetProgramFolder("");
  // The handle is not released here, so this reference keeps the module and its counters in memory
  // after the dialog has let go of its own.
  HMODULE module = LoadLibraryA("ScriptedClientLibrary.dll");
  EXPECT_NE(module, nullptr);
  return {module};
}

// What the start's search left.
struct SearchOutcome {
  bool opened = false;
  bool statusPresent = false, profilesPresent = false, optionsPresent = false;
  bool stopEvent = false;
  int openCalls = 0;
  std::string openName;
  bool flagF = false;
  bool libraryBound = false;
};

class AdapterBindingTest : public ShellTest {
 protected:
  // The cards name this class in their driver value, so it is registered before a test installs
  // one.
  void SetUp() override {
    ShellTest::SetUp();
    win32::RegisterDeviceClass(kClass, "Net");
  }
  // Chooses the system family: 5.1 selects the NT search and 4.10 the 9x search. Call it before
  // the dialog starts, since a later change would miss the search at start-up.
  void SetVersion(const char* version) {
    HKEY key = nullptr;
    RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, &key);
    SetTestText(key, win32::kCurrentVersionValue, version);
    RegCloseKey(key);
  }
  // Performs one complete start and exit. The dialog's state is copied inside the callback, while
  // the dialog and its pages still exist; the scripted counters are read after the run and so
  // cover the exit too.
  SearchOutcome Start(const ProgramFolder& folder) {
    Scripted scripted = ScriptedLibrary();
    scripted.Reset();
    SearchOutcome outcome;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      outcome.opened = d.AdapterOpened();
      outcome.statusPresent = d.StatusPage().AdapterPresent();
      outcome.profilesPresent = d.ProfilesPage().AdapterPresent();
      outcome.optionsPresent = d.OptionsPage().AdapterPresent();
      outcome.stopEvent = d.StatusStopEvent() != nullptr;
      outcome.flagF = FamilyFlagF;
      outcome.libraryBound = g_hAdapterLibrary != nullptr;
      // Posted rather than sent, so the callback finishes before the exit is handled.
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    outcome.openCalls = scripted.OpenCalls();
    outcome.openName = scripted.OpenName();
    return outcome;
  }
};

TEST_F(AdapterBindingTest, NtSearchBindsTheFirstListedAdapterThatMatchesARow) {
  const TestNetworkCard brand = BrandCard(), other = OtherVendorCard();
  TestNetworkCard lowerCase = brand;
  lowerCase.instanceId = "PCI\\ven_7b5d&dev_6a11&SUBSYS_6A117B5D&REV_20\\1&18";
  TestNetworkCard stopped = brand;
  stopped.started = false;
  const struct {
    const char* why;
    std::vector<TestNetworkCard> cards;  // in the adapter list's order
    Library library;
    // The two differ only in the last row: a library that loads but lacks OpenAPI counts as
    // opened, yet the pages hear nothing and no option is written.
    bool opened, told;  // told: the pages heard of an arrival
  } cases[] = {
      {"the brand card", {brand}, Library::kScripted, true, true},
      {"the brand card listed first decides, not the table's first row", {brand, other}, Library::kScripted, true,
       true},
      {"another row's adapter listed first decides: its library is missing", {other, brand}, Library::kScripted,
       false, false},
      {"the pattern in other letters' case does not match", {lowerCase}, Library::kScripted, false, false},
      {"the card's driver is not started: not in the list", {stopped}, Library::kScripted, false, false},
      {"the matching row's library is missing", {brand}, Library::kNone, false, false},
      {"a library without OpenAPI: bound, but nobody is told", {brand}, Library::kWithoutOpenApi, true, false},
  };
  SetVersion("5.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Options written by the previous case would otherwise satisfy or spoil the checks, above all
    // those that expect no value at all.
    win32::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Orvane");
    for (const TestNetworkCard& card : {brand, other}) {
      // Removing by the brand card's interface id also covers the lower-case and stopped variants,
      // which are copies of it. The lower-case variant has its own instance id, so its device
      // instance is deleted separately below.
      win32::RemoveNetworkCard(card.interfaceId);
      win32::DeleteDeviceInstance(card.instanceId);
    }
    win32::DeleteDeviceInstance(lowerCase.instanceId);
    // Installation order becomes the adapter list's order, which is what separates the case
    // {brand, other} from {other, brand}.
    for (const TestNetworkCard& card : c.cards) InstallTestNetworkCard(card);
    // This global outlives a dialog, so it is cleared to keep one case's library from appearing
    // bound in the next.
    g_hAdapterLibrary = nullptr;
    ProgramFolder folder({true, true, false, c.library});
    const SearchOutcome got = Start(folder);
    EXPECT_EQ(got.opened, c.opened);
    EXPECT_EQ(got.statusPresent, c.told);
    EXPECT_EQ(got.profilesPresent, c.told);
    EXPECT_EQ(got.optionsPresent, c.told);
    EXPECT_EQ(got.stopEvent, c.told);  // the status thread's stop event comes with the arrival
    // Zero covers two different failures: no library was bound, or the bound one has no OpenAPI to
    // call.
    EXPECT_EQ(got.openCalls, c.told ? 1 : 0);
    if (c.told) {
      EXPECT_EQ(got.openName, brand.interfaceId);
      EXPECT_TRUE(got.flagF);
      EXPECT_EQ(OptionText("CurCard"), brand.interfaceId);
      EXPECT_EQ(OptionText("PnpInstanceID"), brand.instanceId);
      // On this family the description is written but left empty, although the card has one. A
      // missing value would give nullopt and fail here.
      EXPECT_EQ(OptionText("DeviceDesc"), "");
      EXPECT_EQ(OptionText("VenFlag"), "11");
    } else {
      for (const char* option : {"CurCard", "PnpInstanceID", "DeviceDesc", "VenFlag"})
        EXPECT_EQ(OptionText(option), std::nullopt) << option;
    }
  }
}

// Checks that the 9x search identifies a card by its driver instance instead of its interface id,
// and that it opens a card of either vendor. Only the brand card sets the family flag.
TEST_F(AdapterBindingTest, NineXSearchOpensTheDriverInstance) {
  SetVersion("4.10");
  // The other vendor's library is there too: on this family OpenAPI is
  // called for whichever row matched.
  const struct {
    const char* why;
    TestNetworkCard card;
    const char* libraryFile;
    bool flagF;
  } cases[] = {
      {"the brand card", BrandCard(), "Tamsolib.dll", true},
      {"another row's card", OtherVendorCard(), "Zelvalib.dll", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    win32::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Orvane");
    for (const TestNetworkCard& card : {BrandCard(), OtherVendorCard()}) win32::DeleteDeviceInstance(card.instanceId);
    InstallTestNetworkCard(c.card);
    g_hAdapterLibrary = nullptr;
    ProgramFolder folder({});
    // The scripted library stands in under the file name that the matching row loads. Both names
    // lead to the same file, so its counters record the call whichever row matched. The link must
    // exist before Start, and creating it throws if the folder already has a file of that name.
    fs::create_symlink(fs::path(BuildProgramFolder()) / "ScriptedClientLibrary.dll",
                       fs::path(folder.path()) / c.libraryFile);
    const SearchOutcome got = Start(folder);
    EXPECT_TRUE(got.opened);
    EXPECT_TRUE(got.statusPresent && got.profilesPresent && got.optionsPresent);
    EXPECT_EQ(got.openCalls, 1);
    // The driver value is the class id, a backslash and the instance number, so the brand card
    // gives 0003 and the other card 0004.
    EXPECT_EQ(got.openName, c.card.driver.substr(c.card.driver.size() - 4));  // four characters
    EXPECT_EQ(got.flagF, c.flagF);
    EXPECT_EQ(OptionText("CurCard"), c.card.driver.substr(c.card.driver.size() - 4));
    EXPECT_EQ(OptionText("PnpInstanceID"), c.card.instanceId);
    // Unlike the NT search, this one records the card's real description.
    EXPECT_EQ(OptionText("DeviceDesc"), c.card.description);
  }
}

// Opens the brand card, sends one removal message and checks whether the dialog treats the adapter
// as gone. The answer depends on the presence library, and sleep changes only whether the client
// API is closed.
TEST_F(AdapterBindingTest, RemovalDecisionAfterADeviceRemoval) {
  const TestNetworkCard brand = BrandCard();
  const struct {
    const char* why;
    Presence presence;
    // Used only with the scripted presence library: 0 reports the adapter as present, 1 as
    // removed.
    int scriptedAnswer;   // of the scripted presence library
    bool cardStaysListed; // for the real one
    bool asleep;
    bool removed;
    int closeCalls;
  } cases[] = {
      {"the presence library finds the adapter", Presence::kScripted, 0, true, false, false, 0},
      {"the presence library says it is gone", Presence::kScripted, 1, true, false, true, 1},
      {"a presence library without DeviceRemoved: any removal counts", Presence::kWithoutDeviceRemoved, 0, true,
       false, true, 1},
      {"Tamsostat finds the card in the adapter list", Presence::kReal, 0, true, false, false, 0},
      {"Tamsostat no longer finds the card", Presence::kReal, 0, false, false, true, 1},
      {"asleep: removed, the client API stays open", Presence::kScripted, 1, true, true, true, 0},
  };
  SetVersion("5.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Installed again for each case, because the case where the card leaves the list removes it.
    InstallTestNetworkCard(brand);
    g_hAdapterLibrary = nullptr;
    g_bAdapterAsleep = false;
    ProgramFolder folder({true, true, false, Library::kScripted, c.presence});
    Scripted scripted = ScriptedLibrary();
    scripted.Reset();
    // The starting values are the opposite of a successful removal, so a callback that never ran
    // cannot pass for one.
    bool openedBefore = false, openedAfter = true, userDisconnected = false;
    std::vector<bool> present;
    TamsoApiHandle* closedHandle = nullptr;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      openedBefore = d.AdapterOpened();
      if (c.presence == Presence::kScripted)
        win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved")(c.scriptedAnswer);
      // Done only after the adapter has opened; without the card at start-up there would be
      // nothing to remove.
      if (!c.cardStaysListed) win32::RemoveNetworkCard(brand.interfaceId);
      // Set just before the message, so that the start itself runs awake and opens the adapter
      // normally.
      g_bAdapterAsleep = c.asleep;
      // Sent, not posted: the removal has been fully handled when the call returns, so the state
      // can be read on the next lines.
      d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
      openedAfter = d.AdapterOpened();
      userDisconnected = d.UserDisconnected();
      present = {d.StatusPage().AdapterPresent(), d.ProfilesPage().AdapterPresent(),
                 d.OptionsPage().AdapterPresent()};
      closedHandle = scripted.Get<TamsoApiHandle* (*)()>("ScriptedCloseHandle")();
      // The answer is held in the presence module and the sleep flag in a global, so both are put
      // back before the exit and the next case.
      if (c.presence == Presence::kScripted)
        win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved")(0);
      g_bAdapterAsleep = false;
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    EXPECT_TRUE(openedBefore);
    EXPECT_EQ(openedAfter, !c.removed);
    EXPECT_EQ(userDisconnected, c.removed);
    // All three pages must agree with the dialog: each still has the adapter, or none has.
    EXPECT_EQ(present, std::vector<bool>(3, !c.removed));
    // Read after the run, so the count includes the exit. Zero for an adapter that stayed present
    // means that leaving the program did not call the close function either.
    EXPECT_EQ(scripted.CloseCalls(), c.closeCalls);
    if (c.closeCalls > 0) {
      // The library must receive the address of the program's own handle variable, not that of a
      // copy.
      EXPECT_EQ(closedHandle, &g_hClientApi);
    }
  }
}

// Follows one card through arrival, a repeated arrival, a false removal, a real removal and a
// return. The open counter is reset once, so it adds up over the whole sequence.
TEST_F(AdapterBindingTest, AnArrivalSearchesAgainOnlyWhileNoAdapterIsOpen) {
  SetVersion("5.1");
  ProgramFolder folder({true, true, false, Library::kScripted});
  Scripted scripted = ScriptedLibrary();
  scripted.Reset();
  // No count can be -1, so a callback that never ran fails the checks below.
  int opensWhileOpen = -1, opensAfterReturn = -1;
  bool openedAfterReturn = false, statusPresent = false;
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    EXPECT_FALSE(d.AdapterOpened());  // no card at the start
    InstallTestNetworkCard(BrandCard());
    d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_TRUE(d.AdapterOpened());
    d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    // Still 1 after two arrivals: the second one found an adapter open and did not search.
    opensWhileOpen = scripted.OpenCalls();
    d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);  // the scripted presence: still there
    EXPECT_TRUE(d.AdapterOpened());
    win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved")(1);
    d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    // Restored before the card returns, so that the old answer does not outlast the removal it was
    // set for.
    win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved")(0);
    EXPECT_FALSE(d.AdapterOpened());
    d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    opensAfterReturn = scripted.OpenCalls();
    openedAfterReturn = d.AdapterOpened();
    statusPresent = d.StatusPage().AdapterPresent();
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  EXPECT_EQ(opensWhileOpen, 1);
  // The first arrival and the return each open once, giving 2; the repeated arrival and the false
  // removal add nothing.
  EXPECT_EQ(opensAfterReturn, 2);
  EXPECT_TRUE(openedAfterReturn);
  EXPECT_TRUE(statusPresent);
}

}  // namespace
