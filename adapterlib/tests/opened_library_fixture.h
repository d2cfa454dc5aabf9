// An opened library on one brand card (driver key "...\0007", slot 3) and
// its SDK port in the test double, with the requests the opening made
// forgotten; helpers that read back the sets and the driver parameters.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/tests/adapter_cards_fixture.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {

using Bytes = std::vector<uint8_t>;
inline constexpr const char* kCardId = "{7A5C0003-0000-4000-8000-00000000C0DE}";

inline Bytes Word(uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

class OpenedLibraryFixture : public AdapterCardsFixture {
 protected:
  void SetUp() override {
    AdapterCardsFixture::SetUp();
    ResetProfileTable();
    Card card{"0007", kCardId};
    AddCard(card, 3);
    AddPort(kCardId);
    fake_sdk::script.answers[OID_802_3_CURRENT_ADDRESS] = {{0x02, 0, 0, 0, 0, 1}};
    ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
    Forget();
  }
  void TearDown() override {
    if (g_ClientApi.opened) CloseAPI(&handle_);
    CloseDriverSession(1);
    AdapterCardsFixture::TearDown();
  }
  void Forget() {
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
  }
  // The sets of `oid` in order, each as its buffer arrived.
  std::vector<Bytes> SetsOf(uint32_t oid) const {
    std::vector<Bytes> sets;
    size_t set = 0;
    for (const acNdisRequest& r : fake_sdk::record.requests)
      if (r.type == 1) {
        if (r.oid == oid) sets.push_back(fake_sdk::record.setBuffers[set]);
        ++set;
      }
    return sets;
  }
  size_t Requests() const { return fake_sdk::record.requests.size(); }
  std::string Parameter(int id) {
    char text[100] = {};
    uint32_t length = sizeof text - 1;
    g_DriverParameters[id].Read(kReadValueOrFallback, text, &length);
    return std::string(text, length);
  }
  TamsoApiHandle handle_ = 0;
};

}  // namespace tamsolib
