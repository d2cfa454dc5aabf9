// The NDIS 5.1 environment a miniport is written against.
#pragma once

#include "platform/kernel/ndis_dma.h"
#include "platform/kernel/ndis_interrupt.h"
#include "platform/kernel/ndis_io.h"
#include "platform/kernel/ndis_list.h"
#include "platform/kernel/ndis_lookaside.h"
#include "platform/kernel/ndis_memory.h"
#include "platform/kernel/ndis_miniport.h"
#include "platform/kernel/ndis_packet.h"
#include "platform/kernel/ndis_resources.h"
#include "platform/kernel/ndis_status.h"
#include "platform/kernel/ndis_sync.h"
#include "platform/kernel/ndis_system.h"
#include "platform/kernel/ndis_timer.h"
#include "platform/kernel/ndis_types.h"
