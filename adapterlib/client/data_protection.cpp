// AES-256-GCM with OpenSSL's libcrypto under the user's key file.
#include "adapterlib/client/data_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "adapterlib/crypto/secure_wipe.h"
#include "platform/win32/files/drives.h"

namespace tamsolib {
namespace {

// Encrypts and decrypts small secrets with a random 32-byte key held in a per-user file. Both
// public calls fetch the key through UserKey, which creates it if the file does not exist, run Gcm
// in one direction, and wipe their copy of the key before returning. The key stays on the stack
// for one call and is not cached, so each call reads the file again.
constexpr size_t kKeyBytes = 32;

// A key file is used only when it is a regular file of this user that no
// one else can read or write, and holds exactly one key.
bool ReadKey(int fd, uint8_t key[kKeyBytes]) {
  struct stat st{};
  // Checked on the open descriptor, not the path, so the file examined is the one read below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
      st.st_size != static_cast<off_t>(kKeyBytes))
    return false;
  size_t got = 0;
  while (got < kKeyBytes) {
    // A read may return fewer bytes than asked, so the loop continues from `got`; end of file or
    // an error fails.
    const ssize_t n = read(fd, key + got, kKeyBytes - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool UserKey(uint8_t key[kKeyBytes]) {
  const std::string path = UserProtectionKeyPath();
  if (path.empty()) return false;
  // For root/users/1000/data-protection.key, `folder` is root/users/1000 and `users` is
  // root/users.
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string users = folder.substr(0, folder.rfind('/'));
  // The result is ignored because the folder usually exists; a real failure shows up in the next
  // mkdir.
  mkdir(users.c_str(), 0755);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  // lstat does not follow a symbolic link, so a link in place of the folder is refused.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return false;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    const bool ok = ReadKey(fd, key);
    close(fd);
    // An existing key that fails the checks is not replaced, since blobs made under it could no
    // longer be opened.
    return ok;
  }
  // Made under a temporary name and linked into place, so that another
  // process never reads half a key; a process that loses the race reads
  // the winner's.
  const std::string temporary = path + ".new." + std::to_string(getpid());
  fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = RAND_bytes(key, kKeyBytes) == 1 && write(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes) &&
            fsync(fd) == 0;
  close(fd);
  // link fails when the name exists, where rename would overwrite a key another process may
  // already have used.
  if (ok && link(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    if (errno == EEXIST) {
      fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      ok = fd >= 0 && ReadKey(fd, key);
      if (fd >= 0) close(fd);
    }
  }
  unlink(temporary.c_str());
  if (!ok) SecureWipe(key, kKeyBytes);
  return ok;
}

bool Gcm(bool encrypt, const uint8_t key[kKeyBytes], const uint8_t* nonce, const uint8_t* in, size_t length,
         const uint8_t* extra, size_t extraLength, uint8_t* out, uint8_t* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n = 0;
  // The nonce length must be set before the nonce, hence two init calls; an update with a null
  // output feeds the additional data.
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kProtectionNonceBytes, nullptr) == 1 &&
            EVP_CipherInit_ex(ctx, nullptr, nullptr, key, nonce, -1) == 1 &&
            (extraLength == 0 || EVP_CipherUpdate(ctx, nullptr, &n, extra, static_cast<int>(extraLength)) == 1) &&
            EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(length)) == 1;
  if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kProtectionTagBytes, tag) == 1;
  // When decrypting, this step checks the tag, after `out` has already received text, so the
  // caller must discard `out` on false.
  if (ok) ok = EVP_CipherFinal_ex(ctx, out + n, &n) == 1;
  if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kProtectionTagBytes, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

}  // namespace

std::string UserProtectionKeyPath() {
  const std::string root = win32::MachineRootFolder();
  if (root.empty()) return {};
  return root + "/users/" + std::to_string(geteuid()) + "/data-protection.key";
}

bool ProtectUserData(const uint8_t* plain, size_t length, const uint8_t* extra, size_t extraLength, uint8_t* out) {
  uint8_t key[kKeyBytes];
  if (!UserKey(key)) return false;
  uint8_t* nonce = out;
  // For a length of 32, the nonce takes bytes 0..11, the cipher text 12..43 and the tag 44..59.
  bool ok = RAND_bytes(nonce, kProtectionNonceBytes) == 1 &&
            Gcm(true, key, nonce, plain, length, extra, extraLength, out + kProtectionNonceBytes,
                out + kProtectionNonceBytes + length);
  SecureWipe(key, sizeof key);
  if (!ok) std::memset(out, 0, length + kProtectionOverhead);
  return ok;
}

// `length` counts the plain text, not the blob, which must hold kProtectionOverhead bytes more.
bool UnprotectUserData(const uint8_t* blob, size_t length, const uint8_t* extra, size_t extraLength, uint8_t* plain) {
  uint8_t key[kKeyBytes];
  bool ok = UserKey(key);
  if (ok) {
    uint8_t tag[kProtectionTagBytes];
    std::memcpy(tag, blob + kProtectionNonceBytes + length, sizeof tag);
    ok = Gcm(false, key, blob, blob + kProtectionNonceBytes, length, extra, extraLength, plain, tag);
  }
  SecureWipe(key, sizeof key);
  if (!ok) SecureWipe(plain, length);
  return ok;
}

}  // namespace tamsolib
