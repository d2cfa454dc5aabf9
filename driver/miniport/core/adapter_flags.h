// The adapter's flags that are written and read without AdapterLock (the
// life-cycle flags SurpriseRemoved and Halting, ResetActive as the
// reference drop reads it, the survey's abort request): single bytes that
// one context writes (PnP, the ISR, the halt, the shutdown, a reset, a set
// request) while the others read them (timers, DPCs, requests, the send
// path), so they are only ever read and written atomically.
#pragma once

#include <atomic>

#include "platform/kernel/ndis/ndis_types.h"

inline bool MpFlagSet(UCHAR& Flag) { return std::atomic_ref<UCHAR>(Flag).load() != 0; }
inline void MpSetFlag(UCHAR& Flag) { std::atomic_ref<UCHAR>(Flag).store(1); }
inline void MpClearFlag(UCHAR& Flag) { std::atomic_ref<UCHAR>(Flag).store(0); }
