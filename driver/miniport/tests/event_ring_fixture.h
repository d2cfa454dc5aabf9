// A fresh adapter record whose event ring starts empty at the driver's
// start time, for the tests of the ring and of its query.
#pragma once

#include <gtest/gtest.h>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"

class EventRingFixture : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    NdisGetCurrentSystemTime(&adapter_->DriverStartTime);
    MpClearEventLog(adapter_);
  }
  void TearDown() override {
    MpFreeAdapter(adapter_);
    CheckedEnvironment::TearDown();
  }

  AdapterContext* adapter_ = nullptr;
};
