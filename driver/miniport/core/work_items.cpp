// The work-item register: one row per record (role, routine), the NDIS
// routine shared by all five that runs the row's routine and then gives
// back the reference taken when it was scheduled, and the scheduling.
#include "driver/miniport/core/work_items.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/references.h"

constexpr WorkItemRow WorkItemTable[kWorkItemCount] = {
    {WorkItemId::BandSwitch, "band switch", MacBandSwitchWorkItem},
    {WorkItemId::BandCommand, "band command", MacBandCommandWorkItem},
    {WorkItemId::NicRestart, "NIC restart", MpRestartNicWorkItem},
    {WorkItemId::ChannelSwitch, "channel switch", MacChannelSwitchWorkItem},
    {WorkItemId::SiteSurvey, "site survey", MacSiteSurveyWorkItem},
};

namespace {

constexpr bool RowsInRecordOrder() {
  for (size_t i = 0; i < kWorkItemCount; ++i) {
    if (static_cast<size_t>(WorkItemTable[i].Id) != i) return false;
  }
  return true;
}
static_assert(RowsInRecordOrder());

void RunWorkItem(PNDIS_WORK_ITEM workItem, PVOID context) {
  auto* adapter = static_cast<AdapterContext*>(context);
  const size_t index = static_cast<size_t>(workItem - adapter->WorkItems);
  WorkItemTable[index].Routine(adapter);
  MpDereferenceAdapter(adapter);
}

}  // namespace

void MpInitializeWorkItems(AdapterContext* Adapter) {
  for (size_t i = 0; i < kWorkItemCount; ++i) {
    NdisInitializeWorkItem(&Adapter->WorkItems[i], RunWorkItem, Adapter);
  }
}

PNDIS_WORK_ITEM MpWorkItem(AdapterContext* Adapter, WorkItemId id) {
  return &Adapter->WorkItems[static_cast<size_t>(id)];
}

NDIS_STATUS MpScheduleWorkItem(AdapterContext* Adapter, WorkItemId id) {
  MpReferenceAdapter(Adapter);
  NDIS_STATUS status = NdisScheduleWorkItem(MpWorkItem(Adapter, id));
  if (status != NDIS_STATUS_SUCCESS) MpDereferenceAdapter(Adapter);
  return status;
}
