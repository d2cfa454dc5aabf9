// The answers to the SDK's credential requests, from the settings the
// client API stored in the port's security block, and the check of the
// server's certificate.
//
// Mended against the plain reading: a server is accepted only by a check
// that passed, or without one when the profile says the server is not to
// be validated (the user's choice on the 802.1X page); with no check
// configured and no such choice it is rejected. A failure to read the
// server's certificate fields rejects it instead of leaving the request
// without a verdict. Nothing of a credential is printed.
#include <cstdio>
#include <cstring>
#include <string>

#include "adapterlib/sdk/sdk_glue.h"

namespace tamsolib {
namespace {

constexpr int32_t kEapSim = 18;
constexpr int32_t kEapFast = 43;
// A placeholder in the stored settings: the method answer replaces it with the server's own
// proposal.
constexpr int32_t kServerProposes = 255;

// Completes an answer; once more when the SDK asks for it.
void Complete(acPort port, uint32_t id) {
  // One retry at most, and its result is dropped, so a SDK that keeps asking can't hold the
  // callback in a loop.
  if (acCredComplete(port, id) == AC_ERR_RETRY) acCredComplete(port, id);
}

// Depth 0, number 1, id 7 and a zero flag with the word "start" print as "start @0/1:7C:
// deferred".
void Line(const char* word, const acCredRequest& r, const std::string& result) {
  SdkPrint("%s @%d/%d:%lu%c: %s\n", word, int(r.depth), int(r.number), static_cast<unsigned long>(r.id),
           r.flag ? 'P' : 'C', result.c_str());
}

bool IsMethod(const int32_t* method, int32_t vendor, int32_t type) { return method[0] == vendor && method[1] == type; }

// Prints the server's values of a field ("<not found>" when it has none);
// false when a value could not be read.
bool PrintServerField(acPort port, uint32_t id, int field, const char* name) {
  // A certificate can hold several values of one field, so the index climbs until the SDK reports
  // not found. With two values, indexes 0 and 1 are printed and index 2 ends the loop quietly;
  // only a miss at index 0 prints the placeholder.
  for (int index = 0;; ++index) {
    char value[257] = {};
    // Set anew in each round because the call receives it by pointer; 256 leaves the last of the
    // 257 bytes for the terminator.
    uint32_t length = 256;
    const int result = acCredServerGetField(port, id, field, index, value, &length);
    if (result == AC_ERR_NOT_FOUND) {
      if (index == 0) SdkPrint("INVALID SERVER: %s=\"%s\"\n", name, "<not found>");
      return true;
    }
    if (result != AC_OK) {
      SdkPrint("FAILURE: %s()=%s\n", "acCredServerGetField", acErrorString(result));
      return false;
    }
    value[256] = 0;
    SdkPrint("INVALID SERVER: %s=\"%s\"\n", name, value);
  }
}

// The server check; true to accept.
bool VerifyServer(acPort port, uint32_t id, const SdkSecurityBlock& s) {
  // Starts true and can only be lowered, so one failed check outweighs the passes of the others.
  // The separate flag checked records whether any check was configured at all.
  bool accepted = true;
  bool checked = false;
  int passed = 0;
  if (s.verifyChain) {
    checked = true;
    // A call that fails counts the same as a check that was not passed.
    if (acCredServerVerifyChain(port, id, &passed) != AC_OK || !passed) {
      SdkPrint("INVALID SERVER: invalid chain\n");
      accepted = false;
    }
  }
  if (s.trustedCa[0]) {
    checked = true;
    // Cleared so that a pass left by the chain check can't count for this one.
    passed = 0;
    if (acCredServerVerifyCA(port, id, s.trustedCa, &passed) != AC_OK || !passed) {
      SdkPrint("INVALID SERVER: missing CA\n");
      accepted = false;
    }
  }
  if (s.domain[0]) {
    checked = true;
    bool any = false;
    // One match in any of the three name fields is enough; a call that fails on one field just
    // moves on to the next.
    for (int field : {AC_CERT_FIELD_DNS_NAME, AC_CERT_FIELD_DOMAIN_NAME, AC_CERT_FIELD_DOMAIN_NAME_REVERSED}) {
      passed = 0;
      if (acCredServerVerifyDomain(port, id, field, s.domain, s.domainMatch, &passed) == AC_OK && passed) {
        any = true;
        break;
      }
    }
    if (!any) {
      accepted = false;
      // The verdict is already false here and the printing only explains it. An unreadable field
      // ends the whole check at once, while readable ones let the common name check still run and
      // report.
      if (!PrintServerField(port, id, AC_CERT_FIELD_DNS_NAME, "dNSName") ||
          !PrintServerField(port, id, AC_CERT_FIELD_DOMAIN_NAME, "domainName") ||
          !PrintServerField(port, id, AC_CERT_FIELD_DOMAIN_NAME_REVERSED, "domainNameReversed"))
        return false;
    }
  }
  if (s.commonName[0]) {
    checked = true;
    passed = 0;
    if (acCredServerVerifyField(port, id, AC_CERT_FIELD_COMMON_NAME, s.commonName, s.commonNameMatch, &passed) !=
            AC_OK ||
        !passed) {
      accepted = false;
      if (!PrintServerField(port, id, AC_CERT_FIELD_COMMON_NAME, "commonName")) return false;
    }
  }
  // The user's choice counts only when nothing was configured: with a failed chain check,
  // serverUnchecked doesn't help and the server is rejected.
  if (!checked && s.serverUnchecked) return true;
  if (!checked) SdkPrint("INVALID SERVER: no server check configured\n");
  return accepted && checked;
}

}  // namespace

void SdkCredentialCallback(void* context, const acCredRequest* request) {
  // Held until the answer is complete, so DetachSdkPort can't free the record meanwhile. The mutex
  // is recursive, so code called from here on the same thread may take it again.
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  // The context is only compared as a pointer until it is found in the list; a record already
  // freed is never read.
  if (!request || !IsListedSdkPort(context)) return;
  SdkPort* port = static_cast<SdkPort*>(context);
  SdkSecurityBlock& s = port->security;
  const acCredRequest& r = *request;
  const acPort h = port->portHandle;
  const uint32_t id = r.id;
  // Depth 0 is the outer authentication; anything deeper is treated as the inner one, inside the
  // tunnel.
  const bool outer = r.depth == 0;
  const bool sim = IsMethod(s.outerMethod, 0, kEapSim);
  switch (r.type) {
    // A canceled request gets no answer and no completion, only a trace line.
    case 1:
      Line("canceled", r, "deferred");
      break;
    case 2:
      // The SIM credential is handed over before the session starts; the identity request below
      // relies on that and only logs for SIM.
      if (sim) acCredEapSIM(h, id, s.simCredential);
      acCredDeferred(h, id);
      s.sessionStarted = 1;
      acCredSessionStart(h, id, 1);
      Complete(h, id);
      Line("start", r, "deferred");
      break;
    case 3:
      if (sim) {
        Line("identity", r, "deferred");
      } else if (outer) {
        acCredDeferred(h, id);
        acCredIdentity(h, id, s.identity);
        Complete(h, id);
        Line("identity", r, "deferred");
      } else if (s.identity) {
        acCredIdentity(h, id, s.secondIdentity);
        Complete(h, id);
        Line("identity", r, "ok");
      } else {
        acCredDeferred(h, id);
        Line("identity", r, "deferred");
      }
      break;
    case 4: {
      // Stays <0,0> in the trace, and in an answer taken from it, if the SDK writes no proposal.
      int32_t proposal[2] = {0, 0};
      acCredGetEapMethod(h, id, proposal, outer ? 0 : 1);
      int32_t answer[2];
      const int32_t* stored = s.outerMethod;
      if (!outer) {
        int mode = 0;
        stored = s.innerMethod;
        // Inside EAP-FAST the inner method depends on the mode the SDK reports: mode 1 takes
        // alternativeInner. Another mode, or a failed query, keeps innerMethod.
        if (IsMethod(s.outerMethod, 0, kEapFast) && acCredGetEapFASTMode(h, id, &mode) == AC_OK && mode == 1)
          stored = s.alternativeInner;
      }
      answer[0] = stored[0];
      answer[1] = stored[1];
      // With {0,255} stored and <0,25> proposed, the answer is <0,25>. With {0,13} stored, <0,13>
      // is sent whatever the server proposed.
      if (IsMethod(answer, 0, kServerProposes)) {
        answer[0] = proposal[0];
        answer[1] = proposal[1];
      }
      acCredEapMethods(h, id, answer, 1);
      Complete(h, id);
      // Four 32-bit numbers take at most 11 characters each and the fixed text 24, so 68
      // characters plus the terminator fit.
      char text[96];
      std::snprintf(text, sizeof text, "proposed<%ld,%ld>, response<%ld,%ld>", long(proposal[0]), long(proposal[1]),
                    long(answer[0]), long(answer[1]));
      Line("eap methods", r, text);
      break;
    }
    case 5: {
      // Needed for the trace line only; the same stored password answers both the outer and the
      // inner request.
      const int32_t* method = outer ? s.outerMethod : s.innerMethod;
      SdkPrint("eap method @%d%c: <%ld,%ld>\n", int(r.depth), r.flag ? 'P' : 'C', long(method[0]), long(method[1]));
      if (s.password) {
        acCredPassword(h, id, s.password);
        Complete(h, id);
        Line("password", r, "ok");
      } else {
        acCredDeferred(h, id);
        Line("password", r, "deferred");
      }
      break;
    }
    case 6:
    case 7:
    case 11:
    case 13:
    case 16: {
      // Indexed by the request type, so each case label sharing this branch needs its word at that
      // position: type 6 gives "password change" and type 16, the last entry, "ccx rogue ap".
      // These requests are deferred without being completed.
      static const char* const kWords[] = {"", "", "", "", "", "", "password change", "password retry", "", "", "",
                                           "eap fast pac", "", "eap fast pac save", "", "", "ccx rogue ap"};
      acCredDeferred(h, id);
      Line(kWords[r.type], r, "deferred");
      break;
    }
    case 8: {
      acCredDeferred(h, id);
      // Both verdicts are delivered and completed, so a rejection ends the request just as an
      // acceptance does.
      const bool accepted = VerifyServer(h, id, s);
      acCredServerVerified(h, id, accepted ? 1 : 0);
      Complete(h, id);
      Line("server verify", r, accepted ? "ok" : "rejected");
      Line("server verify", r, "deferred");
      break;
    }
    case 9:
      acCredUserCert(h, id, s.userCertificate);
      Complete(h, id);
      Line("user cert", r, "ok");
      break;
    case 10: {
      char text[256] = {};
      uint32_t length = 256;
      acCredGetEapNotification(h, id, text, &length);
      // The length offered is the whole buffer, so a text that fills it would otherwise lack its
      // terminator.
      text[255] = 0;
      Complete(h, id);
      Line("eap notification", r, text);
      break;
    }
    case 12: {
      uint8_t aid[128] = {};
      uint32_t length = sizeof aid;
      acCredGetEapFASTAID(h, id, aid, &length);
      SdkPrint("FAST AID:");
      // The SDK sets length, so the loop is bounded by the buffer size as well.
      for (uint32_t i = 0; i < length && i < sizeof aid; ++i) SdkPrint(" %02x", aid[i]);
      SdkPrint("\n");
      int choice = s.pacTypeChoice;
      // Mode 3 turns -1 into 0, which offers no PAC types; another mode or a failed query turns it
      // into 1, the first type alone. A stored 9 offers both types with a count of 2.
      if (choice == -1) {
        int mode = 0;
        choice = acCredGetEapFASTMode(h, id, &mode) == AC_OK && mode == 3 ? 0 : 1;
      }
      static const int kTunnel[] = {1}, kMachine[] = {2}, kBoth[] = {1, 2};
      const int* types = choice == 1 ? kTunnel : choice == 2 ? kMachine : choice == 9 ? kBoth : nullptr;
      const int count = choice == 1 || choice == 2 ? 1 : choice == 9 ? 2 : 0;
      acCredEapFASTPacTypes(h, id, types, count);
      Complete(h, id);
      Line("eap fast pac type request", r, "ok");
      break;
    }
    case 14: {
      char identity[256] = {};
      uint32_t length = 256;
      acCredGetEapSIMAltIdentity(h, id, identity, &length);
      Complete(h, id);
      Line("eap sim alt identity save", r, "ok");
      break;
    }
    case 15:
      acCredEapTTLSTunnelMethod(h, id, s.ttlsTunnelMethod);
      Complete(h, id);
      Line("eap ttls tunnel method", r, "ok");
      break;
    case 17:
      // Without a stored machine identity the request stays deferred and is not completed, as with
      // a missing password.
      if (s.machineIdentity) {
        acCredMachineIdentity(h, id, s.machineIdentity);
        Complete(h, id);
        Line("machine identity", r, "ok");
      } else {
        acCredDeferred(h, id);
        Line("machine identity", r, "deferred");
      }
      break;
    // Other request types are neither deferred nor completed, and leave no trace line.
    default:
      break;
  }
}

}  // namespace tamsolib
