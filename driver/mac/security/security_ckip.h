// When cipher code 5 is CKIP: the key permutation and the CKIP MIC are used
// with an access point that announces the CCX element (id 133) while the
// adapter's CCX support (`SupportCCX`) is on and the transmit key has its
// 16-byte CKIP form; with any other network, and in an IBSS, code 5 frames
// are plain WEP. Callers hold AdapterLock.
#pragma once

struct AdapterContext;

// Sets both CKIP switches for the BSS being joined (its CCX element flag
// recorded). Switched on, the CKIP sequence state starts afresh, on both
// sides: the IV counter and the MIC sequence number sent, and the last MIC
// sequence number accepted under each key.
void SecSelectCkip(AdapterContext* Adapter);
