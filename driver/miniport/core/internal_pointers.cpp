// MpSetInternalPointers: the record's {buffer, length} holders pointed at
// their buffers inside the record, each with length 0. The holders that
// exist so far are the registry's texts (the SSID and the eight WEP key
// texts) and the four key records; the holders of the MAC state join here
// as that state comes in.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/initialize.h"

void MpSetInternalPointers(AdapterContext* Adapter) {
  MpSetRegistryTextHolders(Adapter);
  TextHolder* texts[] = {&Adapter->SSID,         &Adapter->DefaultKey0,  &Adapter->DefaultKey1,
                         &Adapter->DefaultKey2,  &Adapter->DefaultKey3,  &Adapter->DefaultKeyW0,
                         &Adapter->DefaultKeyW1, &Adapter->DefaultKeyW2, &Adapter->DefaultKeyW3};
  for (TextHolder* text : texts) text->Length = 0;
  Adapter->DriverDescLength = 0;
  for (UINT i = 0; i < kKeyRecordCount; ++i) {
    Adapter->KeyRecords[i].Buffer = Adapter->KeyBuffers[i];
    Adapter->KeyRecords[i].Length = 0;
  }
}
