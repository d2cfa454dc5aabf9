// The NDIS 5.1 environment a miniport is written against.
#pragma once

#include "platform/kernel/ndis/ndis_dma.h"
#include "platform/kernel/ndis/ndis_interrupt.h"
#include "platform/kernel/ndis/ndis_io.h"
#include "platform/kernel/ndis/ndis_list.h"
#include "platform/kernel/ndis/ndis_lookaside.h"
#include "platform/kernel/ndis/ndis_memory.h"
#include "platform/kernel/ndis/ndis_miniport.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_resources.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_sync.h"
#include "platform/kernel/ndis/ndis_system.h"
#include "platform/kernel/ndis/ndis_timer.h"
#include "platform/kernel/ndis/ndis_types.h"
