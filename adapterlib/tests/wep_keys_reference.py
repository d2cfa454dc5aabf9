#!/usr/bin/env python3
"""A second, independent implementation of the two WEP pass-phrase methods.

Reads one pass phrase per line (hex of its bytes) on standard input and
prints, per phrase, "<40-bit output 53 bytes hex, '..' for bytes left
alone> <generator state> <104-bit output 16 bytes hex>".

40-bit: fold the phrase into four bytes (byte i mod 4 XOR character i),
read them little-endian as the state, then for each of four keys and each
of five bytes: state = state * 214013 + 2531011 mod 2^32, the byte is bits
16-23 of the state, key k at offset 16k.
104-bit: MD5 over the phrase repeated to 64 bytes (its first 64 bytes when
it is longer).
"""
import hashlib
import sys


def wep40(phrase: bytes):
    if not phrase:
        return None, 0
    folded = [0, 0, 0, 0]
    for i, c in enumerate(phrase):
        folded[i % 4] ^= c
    state = int.from_bytes(bytes(folded), "little")
    out = [None] * 53
    for k in range(4):
        for j in range(5):
            state = (state * 214013 + 2531011) % (1 << 32)
            out[16 * k + j] = (state >> 16) & 0xFF
    return out, state


def wep104(phrase: bytes):
    if not phrase:
        return None
    block = (phrase * (64 // len(phrase) + 1))[:64]
    return hashlib.md5(block).digest()


for line in sys.stdin:
    phrase = bytes.fromhex(line.strip())
    out, state = wep40(phrase)
    text40 = "".join(".." if b is None else "%02x" % b for b in out) if out else "-"
    digest = wep104(phrase)
    print(text40, state, digest.hex() if digest else "-")
