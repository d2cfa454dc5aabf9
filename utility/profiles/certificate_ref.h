// CertificateRef: one certificate of a system store ("MY", the user's own,
// or "ROOT", the trusted authorities), either held as a certificate
// context (one duplicate the reference owns) or known by its stored SHA-1
// thumbprint and looked up in its store when asked about.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/system/system_time.h"
#include "platform/win32/trust/cert_store.h"

class CertificateRef {
 public:
  explicit CertificateRef(const char* store = "MY");
  CertificateRef(PCCERT_CONTEXT context, const char* store);
  CertificateRef(const BYTE* thumbprint, size_t length, const char* store);
  CertificateRef(const CertificateRef& other);
  CertificateRef& operator=(const CertificateRef& other);
  ~CertificateRef();

  // The store's certificate of the thumbprint (the caller frees it), or
  // none; the held certificate is not looked at.
  PCCERT_CONTEXT Resolve() const;
  BOOL HasCertificate() const;
  BOOL GetThumbprint(std::vector<BYTE>& out) const;
  void GetDisplayName(std::string& out) const;
  void GetIssuerName(std::string& out) const;
  // The user principal name, else the first subjectAltName entry's
  // other-name value, else the display name.
  void GetCertUserName(std::string& out) const;
  void GetFriendlyName(std::string& out) const;
  FILETIME GetNotBefore() const;
  FILETIME GetNotAfter() const;
  BOOL Equals(const CertificateRef& other) const;

  const std::string& Store() const { return m_strStore; }
  void SetStore(const char* store) { m_strStore = store; }

 private:
  // The held certificate, or one resolved for the call (freed by Use).
  template <typename F>
  void Use(F&& f) const;

  PCCERT_CONTEXT m_pContext = nullptr;
  std::vector<BYTE> m_Thumbprint;
  std::string m_strStore;
};

// "%02d/%02d/%d" of a UTC time in the current time zone: month, day, year.
std::string LocalDateText(const FILETIME& time);
