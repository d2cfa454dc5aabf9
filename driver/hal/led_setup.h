// The LED behaviour chosen at initialisation.
#pragma once

struct AdapterContext;

// By CustomLEDConfig: the LED mode, state and blink period; the chip's LED
// mode bit (I/O 0x51 bit 4) under the configuration write enable; the
// periodic LED timer (24 ms for configuration 4 on board type 1, else
// 50 ms).
void HalInitLed(AdapterContext* Adapter);
