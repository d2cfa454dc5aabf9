// The library's further exports: a class without data, a function and a
// variable that nothing uses; see tamsostat.h.
#include "presence/tamsostat.h"

extern "C" {
int nTamsostat = 0;
int fnTamsostat() { return 42; }
}

CTamsostat::CTamsostat() {}

CTamsostat& CTamsostat::operator=(const CTamsostat&) { return *this; }
