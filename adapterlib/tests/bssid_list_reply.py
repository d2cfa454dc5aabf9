#!/usr/bin/python3
# Builds OID_802_11_BSSID_LIST replies as NDIS lays them out (the
# NDIS_802_11_BSSID_LIST header, then NDIS_WLAN_BSSID or NDIS_WLAN_BSSID_EX
# items) with the information elements built by scapy, and prints each
# reply as one line of hexadecimal.
#   fixed:    two items of the element-less form, at -60 and -30 dBm
#   extended: five items of the extended form, one per security kind
import struct
import sys

from scapy.layers.dot11 import (AKMSuite, Dot11Elt, Dot11EltMicrosoftWPA, Dot11EltRates, Dot11EltRSN,
                                RSNCipherSuite)

WPA_OUI = 0x0050F2


def ssid_field(ssid):
    return struct.pack("<I", len(ssid)) + ssid.ljust(32, b"\0")


def configuration(khz):
    # NDIS_802_11_CONFIGURATION: Length, BeaconPeriod, ATIMWindow, DSConfig,
    # then the frequency-hopping record (Length, HopPattern, HopSet, DwellTime).
    return struct.pack("<IIII", 32, 100, 0, khz) + struct.pack("<IIII", 16, 0, 0, 0)


def common(bssid, ssid, privacy, rssi, network_type, khz, mode):
    return (bytes.fromhex(bssid.replace(":", "")) + b"\0\0" + ssid_field(ssid) + struct.pack("<Ii", privacy, rssi) +
            struct.pack("<I", network_type) + configuration(khz) + struct.pack("<I", mode))


def fixed_item(bssid, ssid, privacy, rssi, khz, mode, rates):
    body = common(bssid, ssid, privacy, rssi, 1, khz, mode) + bytes(rates).ljust(8, b"\0")
    return struct.pack("<I", 4 + len(body)) + body


def extended_item(bssid, ssid, privacy, rssi, khz, mode, rates, elements):
    fixed_fields = struct.pack("<QHH", 0, 100, 0x11 if privacy else 0x01)  # timestamp, interval, capability
    ies = fixed_fields + b"".join(bytes(e) for e in elements)
    body = common(bssid, ssid, privacy, rssi, 3, khz, mode) + bytes(rates).ljust(16, b"\0") + struct.pack(
        "<I", len(ies)) + ies
    length = (len(ies) + 122) & ~3
    item = struct.pack("<I", length) + body
    return item.ljust(length, b"\0")[:length] if length >= len(item) else item[:length]


def reply(items):
    return struct.pack("<I", len(items)) + b"".join(items)


RATES_B = [0x82, 0x84, 0x8B, 0x96]
RATES_G = RATES_B + [0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C]


def rsn(pairwise, akms):
    return Dot11EltRSN(group_cipher_suite=RSNCipherSuite(cipher=pairwise[0]),
                       pairwise_cipher_suites=[RSNCipherSuite(cipher=c) for c in pairwise],
                       akm_suites=[AKMSuite(suite=a) for a in akms])


def wpa(pairwise, akms):
    return Dot11EltMicrosoftWPA(group_cipher_suite=RSNCipherSuite(oui=WPA_OUI, cipher=pairwise[0]),
                                pairwise_cipher_suites=[RSNCipherSuite(oui=WPA_OUI, cipher=c) for c in pairwise],
                                akm_suites=[AKMSuite(oui=WPA_OUI, suite=a) for a in akms])


def extended_rates():
    return Dot11Elt(ID=50, info=bytes([0x0C, 0x12, 0x18, 0x24]))


if sys.argv[1] == "fixed":
    print(reply([
        fixed_item("02:00:00:00:00:0a", b"first", 0, -60, 2412000, 1, RATES_B),
        fixed_item("02:00:00:00:00:0b", b"second", 1, -30, 2437000, 0, RATES_B),
    ]).hex())
else:
    print(reply([
        extended_item("02:00:00:00:01:01", b"wpa2-psk", 1, -40, 2437000, 1, RATES_G, [rsn([4], [2])]),
        extended_item("02:00:00:00:01:02", b"wpa-8021x", 1, -50, 2462000, 1, RATES_G, [wpa([2], [1])]),
        extended_item("02:00:00:00:01:03", b"rsn-8021x", 1, -55, 2412000, 1, RATES_G, [rsn([4], [1])]),
        extended_item("02:00:00:00:01:04", b"wep", 1, -70, 2484000, 1, RATES_B, [extended_rates()]),
        extended_item("02:00:00:00:01:05", b"adhoc-open", 0, -80, 2422000, 0, RATES_B, []),
    ]).hex())
