// The CKIP switches of the association being made.
#include "driver/mac/security/security_ckip.h"

#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/crypto/crypto_ckip.h"
#include "driver/mac/security/security_frame.h"
#include "driver/miniport/core/adapter.h"

void SecSelectCkip(AdapterContext* Adapter) {
  const KeyRecord& key = Adapter->KeyRecords[Adapter->PairwiseKeyIndex & 3];
  const bool on = Adapter->SupportCCX != 0 && Adapter->EncAlgorithm == CipherWepCkip &&
                  Adapter->BssHasElement133 != 0 && key.Length >= kCkipKeyLength;
  Adapter->CkipPermuteOn = on ? 1 : 0;
  Adapter->CkipMicOn = on ? 1 : 0;
  if (!on) return;
  // A new association: the access point counts its MIC sequence afresh.
  Adapter->CkipIvCounter = 0;
  Adapter->CkipMicSequence = 0;
  for (ULONG i = 0; i < kKeyRecordCount; ++i) SecResetRxCounters(Adapter, i);
}
