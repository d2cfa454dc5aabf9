// GetAdaptersInfo lists the cards of the NetworkCards list whose device is
// in the machine and started, in the list's order, within the caller's
// buffer; the size rules are those callers rely on (ask with no buffer, get
// ERROR_BUFFER_OVERFLOW and the size; ERROR_NO_DATA with no adapter).
#include <vector>

#include "platform/win32/tests/network_card_fixture.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

class IpHelperTest : public RegistryFixture {};

const TestNetworkCard kFirst = kTestWirelessCard;
// The fields left out keep their defaults, so this card has no station address or index of its own
// to report.
const TestNetworkCard kSecond{"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}",
                              "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\1&20", "Wired Ethernet Adapter",
                              "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001"};

// Asks for the size, then for the list, as callers do. The result is that of the last call made,
// so ERROR_NO_DATA from the first one reaches the test with an empty list.
std::vector<IP_ADAPTER_INFO> ReadList(DWORD& result) {
  ULONG size = 0;
  result = GetAdaptersInfo(nullptr, &size);
  if (result != ERROR_BUFFER_OVERFLOW) return {};
  // One element more than the division gives, so a size that is not a multiple of the record still
  // fits.
  std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
  result = GetAdaptersInfo(buffer.data(), &size);
  std::vector<IP_ADAPTER_INFO> list;
  if (result == ERROR_SUCCESS)
    for (const IP_ADAPTER_INFO* e = buffer.data(); e != nullptr; e = e->Next) list.push_back(*e);
  return list;
}

TEST_F(IpHelperTest, ListsStartedCardsInTheirOrderWithTheProtocolSidesRecord) {
  InstallTestNetworkCard(kFirst);
  InstallTestNetworkCard(kSecond);
  DWORD result = 0;
  const std::vector<IP_ADAPTER_INFO> list = ReadList(result);
  ASSERT_EQ(result, ERROR_SUCCESS);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[0].AdapterName, kFirst.interfaceId.c_str());
  EXPECT_STREQ(list[0].Description, "Wireless LAN Adapter");
  // Asserted, not just expected, because the next line reads six bytes on the strength of it.
  ASSERT_EQ(list[0].AddressLength, 6u);
  EXPECT_EQ(std::vector<BYTE>(list[0].Address, list[0].Address + 6), kFirst.physicalAddress);
  EXPECT_EQ(list[0].Index, 5u);
  EXPECT_EQ(list[0].Type, MIB_IF_TYPE_ETHERNET);
  EXPECT_STREQ(list[0].IpAddressList.IpAddress.String, "0.0.0.0");
  EXPECT_EQ(list[0].IpAddressList.Next, nullptr);
  EXPECT_STREQ(list[1].AdapterName, kSecond.interfaceId.c_str());
  EXPECT_STREQ(list[1].Description, "Wired Ethernet Adapter");
  EXPECT_EQ(list[1].AddressLength, 0u);  // no record of the protocol side
  EXPECT_EQ(list[1].Index, 2u);          // its place in the list
}

TEST_F(IpHelperTest, SizeRulesAndCardsThatAreNotListed) {
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), DWORD(ERROR_INVALID_PARAMETER));
  // With no adapter the answer is ERROR_NO_DATA even though no buffer was given, so callers cannot
  // count on ERROR_BUFFER_OVERFLOW from the first call.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);

  TestNetworkCard stopped = kSecond;
  stopped.started = false;
  TestNetworkCard phantom = kSecond;
  // An interface and instance of its own keep the phantom apart from the stopped card, so each is
  // left out for its own reason.
  phantom.interfaceId = "{CCCCCCCC-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  phantom.instanceId = "PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\1&28";
  phantom.present = false;
  InstallTestNetworkCard(stopped);
  InstallTestNetworkCard(phantom);
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);

  InstallTestNetworkCard(kFirst);
  size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  // Room for exactly one record shows that the stopped and the absent card, still installed, add
  // nothing to the size.
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));
  IP_ADAPTER_INFO one[1];
  // One byte short is the closest size that must be refused.
  ULONG tooSmall = size - 1;
  // A marker that would be lost if the refused call wrote to the record.
  one[0].ComboIndex = 0xABCD;
  EXPECT_EQ(GetAdaptersInfo(one, &tooSmall), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(tooSmall, size);
  EXPECT_EQ(one[0].ComboIndex, 0xABCDu);  // the buffer untouched
  // The size still holds the exact need from the first call, so a buffer with no spare byte is
  // accepted.
  ASSERT_EQ(GetAdaptersInfo(one, &size), ERROR_SUCCESS);
  EXPECT_STREQ(one[0].AdapterName, kFirst.interfaceId.c_str());
  EXPECT_EQ(one[0].Next, nullptr);
}

}  // namespace
