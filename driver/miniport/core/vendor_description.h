// The vendor description text of the build: 76 characters and a NUL,
// answered to OID_GEN_VENDOR_DESCRIPTION under NDIS 5.1 and to the
// identification text query.
#pragma once

inline constexpr char kVendorDescription[] =
    "Tamso 802.11b/g Wireless LAN PCI/CardBus Adapter, ZPX6A01/6A02 NDIS miniport";
static_assert(sizeof kVendorDescription == 77);
