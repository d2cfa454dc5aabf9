// A program that starts the SDK on the running machine and ends without
// acExit, as a program does that closed the client API after the library
// had started the SDK again: it must end normally. Exit 0 once its main
// returns; 2 when acInit failed.
#include "outside/sdk/acauth.h"

namespace {
void Ignore(void*, int) {}
}  // namespace

int main() {
  const acInitRecord record = {Ignore, nullptr};
  return acInit(&record) == AC_OK ? 0 : 2;
}
