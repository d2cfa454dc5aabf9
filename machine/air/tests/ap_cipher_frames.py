#!/usr/bin/python3
# Protected data frames of a station towards the access point, and the
# judge of the access point's own protected frames, outside the machine:
# scapy's TKIP (its krack module: key mixing, Michael, ICV) and CCMP from
# the cryptography package (OpenSSL's AES-CCM).
#
#   ap_cipher_frames.py tkip <out> <station> <bssid> <destination> <payload-hex> <key-hex> <tsc> [badmic]
#       a ToDS data frame (LLC/SNAP, EtherType 0x88B5) sealed with TKIP: the
#       key is the 32-byte pairwise key, whose bytes 24-31 key the station's
#       Michael MIC; badmic flips a MIC bit (the ICV stays sound)
#   ap_cipher_frames.py ccmp <out> <station> <bssid> <destination> <payload-hex> <tk-hex> <pn>
#       the same frame sealed with CCMP
#   ap_cipher_frames.py judge <pcap> <tkip|ccmp> <key-hex> <bssid>
#       prints, per protected data frame from the access point, the counter
#       and the MSDU body in hex, or ICV-ERROR / MIC-ERROR (TKIP: Michael
#       under key bytes 16-23 over DA = address 1, SA = address 3)
import sys
import zlib

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESCCM
from scapy.all import Dot11, LLC, SNAP, rdpcap, wrpcap
from scapy.layers.dot11 import Dot11FCS
from scapy.modules.krack.crypto import (build_MIC_ICV, build_TKIP_payload, gen_TKIP_RC4_key,
                                        ARC4_decrypt, michael)
from scapy.utils import mac2str


def header(station, bssid, destination):
    return bytes(Dot11(type=2, subtype=0, FCfield="to-DS+protected", addr1=bssid, addr2=station,
                       addr3=destination, SC=0x120))


def msdu(payload):
    return bytes(LLC(dsap=0xAA, ssap=0xAA, ctrl=3) / SNAP(OUI=0, code=0x88B5)) + payload


def ccm_inputs(h, pn):
    aad = bytes([h[0] & 0x8F, (h[1] & 0xC7) | 0x40]) + h[4:22] + bytes([h[22] & 0x0F, 0])
    nonce = bytes([0]) + h[10:16] + pn.to_bytes(6, "big")
    return aad, nonce


def tkip(out, station, bssid, destination, payload, key, tsc, bad):
    data = build_MIC_ICV(msdu(payload), key[24:32], station, destination)
    if bad:
        clear, mic = data[:-12], bytearray(data[-12:-4])
        mic[0] ^= 0x01
        data = clear + bytes(mic) + zlib.crc32(clear + bytes(mic)).to_bytes(4, "little")
    wrpcap(out, [Dot11(header(station, bssid, destination) +
                       build_TKIP_payload(data, tsc, station, key[:16]))])


def ccmp(out, station, bssid, destination, payload, tk, pn):
    h = header(station, bssid, destination)
    aad, nonce = ccm_inputs(h, pn)
    p = pn.to_bytes(6, "little")
    iv = bytes([p[0], p[1], 0, 0x20, p[2], p[3], p[4], p[5]])
    wrpcap(out, [Dot11(h + iv + AESCCM(tk, tag_length=8).encrypt(nonce, msdu(payload), aad))])


def judge(pcap, cipher, key, bssid):
    for pkt in rdpcap(pcap):
        if pkt.haslayer(Dot11FCS):
            raw = bytes(pkt[Dot11FCS])[:-4]  # the FCS the capture keeps
        elif pkt.haslayer(Dot11):
            raw = bytes(pkt[Dot11])
        else:
            continue
        if len(raw) < 32 or (raw[0] & 0x0C) != 0x08 or not raw[1] & 0x40 or raw[10:16] != mac2str(bssid):
            continue
        h, iv, sealed = raw[:24], raw[24:32], raw[32:]
        if cipher == "tkip":
            tsc = iv[2] | iv[0] << 8 | iv[4] << 16 | iv[5] << 24 | iv[6] << 32 | iv[7] << 40
            tsc_bytes = [iv[2], iv[0], iv[4], iv[5], iv[6], iv[7]]
            plain = ARC4_decrypt(gen_TKIP_RC4_key(tsc_bytes, list(h[10:16]), list(key[:16])), sealed)
            if zlib.crc32(plain[:-4]).to_bytes(4, "little") != plain[-4:]:
                print("%d ICV-ERROR" % tsc)
                continue
            clear, mic = plain[:-12], plain[-12:-4]
            good = michael(key[16:24], h[4:10] + h[16:22] + b"\x00" * 4 + clear) == mic
            print("%d %s" % (tsc, clear.hex() if good else "MIC-ERROR"))
        else:
            pn = iv[0] | iv[1] << 8 | iv[4] << 16 | iv[5] << 24 | iv[6] << 32 | iv[7] << 40
            aad, nonce = ccm_inputs(h, pn)
            try:
                print("%d %s" % (pn, AESCCM(key, tag_length=8).decrypt(nonce, sealed, aad).hex()))
            except InvalidTag:
                print("%d MIC-ERROR" % pn)


if __name__ == "__main__":
    a = sys.argv
    if a[1] == "tkip":
        tkip(a[2], a[3], a[4], a[5], bytes.fromhex(a[6]), bytes.fromhex(a[7]), int(a[8], 0),
             len(a) > 9 and a[9] == "badmic")
    elif a[1] == "ccmp":
        ccmp(a[2], a[3], a[4], a[5], bytes.fromhex(a[6]), bytes.fromhex(a[7]), int(a[8], 0))
    elif a[1] == "judge":
        judge(a[2], a[3], bytes.fromhex(a[4]), a[5])
    else:
        sys.exit("unknown command " + a[1])
