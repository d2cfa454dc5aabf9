// Interim: the SDK's credential requests are not answered yet (the client
// API's security settings and the SDK's 802.1X exchanges come later). Each
// request is written as a line and left without an answer, which the SDK
// times out; nothing of a credential is printed.
#include "adapterlib/sdk_glue.h"

namespace tamsolib {

void SdkCredentialCallback(void* context, const acCredRequest* request) {
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  if (!request || !IsListedSdkPort(context)) return;
  SdkPrint("request %u @%d/%d:%lu%c: unanswered\n", unsigned(request->type), int(request->depth),
           int(request->number), static_cast<unsigned long>(request->id), request->flag ? 'P' : 'C');
}

}  // namespace tamsolib
