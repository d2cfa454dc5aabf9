// Port I/O routed to the function whose I/O window holds the port, PCI
// configuration through the adapter handle, and miniport registration with
// its version policy.
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/memory/physical_memory.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace kernel::testing {
namespace {

// A function that answers every port with its number and the width, and
// records writes and what it was attached to.
class FakeFunction : public PciFunction {
 public:
  FakeFunction(uint32_t ioBase, uint32_t ioLength) { resources_.IoBase = ioBase, resources_.IoLength = ioLength; }
  // Fills the buffer with the low byte of the offset, so a test can tell which offset arrived.
  // With shortConfig_ set it transfers half: a request for 8 bytes writes and returns 4.
  uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length) override {
    uint32_t n = std::min<uint32_t>(length, shortConfig_ ? length / 2 : length);
    std::memset(buffer, static_cast<int>(offset), n);
    return n;
  }
  uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length) override { return length; }
  // Port 0x203E at width 2 gives 0x203E02. A USHORT read keeps 0x3E02 and a UCHAR read keeps only
  // the width, so just the ULONG read shows the whole port number.
  uint32_t ReadPort(uint32_t port, unsigned width) override { return (port << 8) | width; }
  void WritePort(uint32_t port, uint32_t value, unsigned width) override {
    writes.push_back({port, value, width});
  }
  uint32_t ReadMemory(uint32_t, unsigned) override { return 0; }
  void WriteMemory(uint32_t, uint32_t, unsigned) override {}
  PciResources Resources() const override { return resources_; }
  // Keeps whatever it is given, nulls included, which is how the tests see that a function was
  // detached.
  void Attach(PhysicalMemory* memory, InterruptLine* line) override {
    this->memory = memory;
    this->line = line;
  }
  struct Write {
    uint32_t port, value;
    unsigned width;
    // Lets the tests compare whole vectors of writes, so order, value and width are checked
    // together.
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  PhysicalMemory* memory = nullptr;
  InterruptLine* line = nullptr;
  bool shortConfig_ = false;

 private:
  PciResources resources_;
};

class PortTest : public CheckedEnvironment {};

TEST_F(PortTest, PortsReachTheFunctionDecodingThemAtTheirWidth) {
  FakeFunction low(0x1000, 0x100), high(0x2000, 0x40);
  AttachPciFunction(&low);
  AttachPciFunction(&high);
  EXPECT_EQ(low.memory, &HostPhysicalMemory());
  EXPECT_NE(low.line, nullptr);

  UCHAR b = 0;
  USHORT w = 0;
  ULONG d = 0;
  NdisRawReadPortUchar(0x1037, &b);
  // The last word of the second window: 0x203E and 0x203F, with the window ending before 0x2040.
  // The dword read at 0x10FC likewise ends on 0x10FF, the last port of the first window.
  NdisRawReadPortUshort(0x203E, &w);
  NdisRawReadPortUlong(0x10FC, &d);
  EXPECT_EQ(b, static_cast<UCHAR>((0x1037 << 8) | 1));
  EXPECT_EQ(w, static_cast<USHORT>((0x203E << 8) | 2));
  EXPECT_EQ(d, (0x10FCu << 8) | 4);
  NdisRawWritePortUchar(0x1050, 0xC0);
  NdisRawWritePortUshort(0x2000, 0x4FEF);
  NdisRawWritePortUlong(0x1020, 0x12345678);
  EXPECT_EQ(low.writes, (std::vector<FakeFunction::Write>{{0x1050, 0xC0, 1}, {0x1020, 0x12345678, 4}}));
  EXPECT_EQ(high.writes, (std::vector<FakeFunction::Write>{{0x2000, 0x4FEF, 2}}));
  EXPECT_TRUE(Violations().empty());

  // A port no window holds (or a dword running past the end of one).
  NdisRawReadPortUchar(0x3000, &b);
  // Starts inside the first window but covers 0x10FE to 0x1101, two ports past its end, so no
  // function gets any part of it.
  NdisRawReadPortUlong(0x10FE, &d);
  // An undecoded read yields all ones at its width, as on a PCI bus where no device answers.
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  EXPECT_EQ(TakeViolations(), (std::vector<ViolationKind>{ViolationKind::PortOutsideWindow,
                                                           ViolationKind::PortOutsideWindow}));
  DetachPciFunction(&low);
  EXPECT_EQ(low.memory, nullptr);
  EXPECT_EQ(low.line, nullptr);
  NdisRawWritePortUchar(0x1050, 0);
  // Still the two writes made before: after the detach the port belongs to no window, and the
  // write is reported instead of delivered.
  EXPECT_EQ(low.writes.size(), 2u);
  EXPECT_EQ(TakeViolations(), std::vector<ViolationKind>{ViolationKind::PortOutsideWindow});
  // The functions are locals of the test, so both have to be detached before they go out of scope.
  DetachPciFunction(&high);
}

TEST_F(PortTest, SlotInformationGoesToTheAdaptersFunctionAndReportsShortTransfers) {
  FakeFunction function(0x1000, 0x100);
  Probe probe;
  NDIS_HANDLE miniport = StartProbe(probe, &function);
  ASSERT_NE(miniport, nullptr);
  unsigned char config[8] = {};
  EXPECT_EQ(NdisReadPciSlotInformation(miniport, 0, 0x2C, config, 8), 8u);
  // Checks the last byte, which shows that the full 8 bytes were filled and that the offset came
  // through.
  EXPECT_EQ(config[7], 0x2C);
  function.shortConfig_ = true;
  // The count is the function's own, 4 of the 8 bytes asked for, and not the requested length.
  EXPECT_EQ(NdisReadPciSlotInformation(miniport, 0, 0x08, config, 8), 4u);
  // Destroying the instance also detaches its function, so it has to come before `function` goes
  // out of scope.
  DestroyMiniportInstance(miniport);
  EXPECT_EQ(function.memory, nullptr);
}

// A driver entry that registers whatever the current case asks for.
struct RegistrationCase {
  const char* name;
  bool refuse51;
  UCHAR major, minor;
  UINT length;
  NDIS_STATUS expected;
};
// A driver entry takes no argument of the test's choosing, so the case reaches CaseDriverEntry
// through this pointer. It must be set before each CallDriverEntry and points into the test's
// local table.
const RegistrationCase* gCase = nullptr;

void NoOpHalt(NDIS_HANDLE) {}

uint32_t CaseDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  NDIS_HANDLE wrapper = nullptr;
  NdisMInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
  // Zeroed, so handlers not set below stay null and do not appear in the recorded list.
  NDIS_MINIPORT_CHARACTERISTICS characteristics{};
  characteristics.MajorNdisVersion = gCase->major;
  characteristics.MinorNdisVersion = gCase->minor;
  characteristics.HaltHandler = NoOpHalt;
  characteristics.SendPacketsHandler = ProbeSendPackets;
  // Set in every case, even for 5.0, so whether it is recorded depends only on the version and
  // length passed.
  characteristics.PnPEventNotifyHandler = [](NDIS_HANDLE, NDIS_DEVICE_PNP_EVENT, PVOID, ULONG) {};
  // Passes the case's length and not the size of the record, which lets a case claim the shorter
  // 5.0 layout.
  return NdisMRegisterMiniport(wrapper, &characteristics, gCase->length);
}

class RegistrationTest : public CheckedEnvironment {
 protected:
  void TearDown() override {
    // Drivers go before the base class tears down, also when a failed ASSERT left the loop before
    // its own unload.
    UnloadAllDrivers();
    CheckedEnvironment::TearDown();
  }
};

TEST_F(RegistrationTest, VersionAndLengthDecideTheAnswer) {
  const UINT full = sizeof(NDIS51_MINIPORT_CHARACTERISTICS);
  const RegistrationCase cases[] = {
      {"5.1 accepted", false, 5, 1, full, NDIS_STATUS_SUCCESS},
      {"5.1 refused by an NDIS 5.0 system", true, 5, 1, full, NDIS_STATUS_BAD_VERSION},
      {"5.0 accepted with the 5.1 record", true, 5, 0, full, NDIS_STATUS_SUCCESS},
      {"5.0 accepted with its own length", false, 5, 0, kCharacteristics50Bytes, NDIS_STATUS_SUCCESS},
      {"5.1 with the 5.0 length", false, 5, 1, kCharacteristics50Bytes, NDIS_STATUS_BAD_CHARACTERISTICS},
      {"unknown version", false, 6, 0, full, NDIS_STATUS_BAD_VERSION},
  };
  for (const RegistrationCase& c : cases) {
    gCase = &c;
    SetRegistrationPolicy(RegistrationPolicy{c.refuse51});
    LoadedDriver driver;
    CallDriverEntry(CaseDriverEntry, "case", driver);
    EXPECT_EQ(driver.EntryStatus, c.expected) << c.name;
    // An ASSERT because the lines below index Attempts[0].
    ASSERT_EQ(driver.Attempts.size(), 1u) << c.name;
    EXPECT_EQ(driver.Attempts[0].Result, c.expected) << c.name;
    EXPECT_EQ(driver.Attempts[0].MajorVersion, c.major) << c.name;
    EXPECT_EQ(driver.Attempts[0].MinorVersion, c.minor) << c.name;
    EXPECT_EQ(driver.Registered(), c.expected == NDIS_STATUS_SUCCESS) << c.name;
    // Slots beyond the length passed are not seen, nor those beyond the
    // version's own record (PnPEventNotifyHandler came with 5.1).
    std::vector<std::string> handlers = {"HaltHandler", "SendPacketsHandler"};
    // Holds for refused attempts too: the 6.0 case fails with NDIS_STATUS_BAD_VERSION, yet its
    // full-length record is expected to list all three handlers. The 5.0 case with the full length
    // lists only two.
    if (c.length == full && !(c.major == 5 && c.minor == 0)) handlers.push_back("PnPEventNotifyHandler");
    EXPECT_EQ(driver.Attempts[0].Handlers, handlers) << c.name;
    EXPECT_EQ(CreateMiniportInstance("case", nullptr) != nullptr, driver.Registered()) << c.name;
    // Each case loads under the same name, "case", so the previous driver must be gone before the
    // next is looked up.
    UnloadAllDrivers();
  }
}

// Registers successfully and then ends its own wrapper, but returns the registration status, so
// the load itself looks like a success.
uint32_t TerminatingDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  NDIS_HANDLE wrapper = nullptr;
  NdisMInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
  NDIS_MINIPORT_CHARACTERISTICS characteristics{};
  characteristics.MajorNdisVersion = 5;
  characteristics.MinorNdisVersion = 1;
  NDIS_STATUS status = NdisMRegisterMiniport(wrapper, &characteristics, sizeof characteristics);
  NdisTerminateWrapper(wrapper, nullptr);
  return status;
}

TEST_F(RegistrationTest, TerminatedWrapperHasNoDriverToStart) {
  LoadedDriver driver;
  CallDriverEntry(TerminatingDriverEntry, "gone", driver);
  // Records that the registration took place; it does not mean that the driver can still be
  // started, as the next check shows.
  EXPECT_TRUE(driver.Registered());
  EXPECT_EQ(CreateMiniportInstance("gone", nullptr), nullptr);
}

TEST_F(RegistrationTest, LoadingAMissingModuleFailsWithAReason) {
  LoadedDriver driver;
  std::string error;
  EXPECT_FALSE(LoadDriverModule("/nonexistent/tamso.so", "x", driver, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kernel::testing
