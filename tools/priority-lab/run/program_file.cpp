// SPDX-License-Identifier: MIT
// SHA-256 from OpenSSL's libcrypto, the hash every system's sha256sum
// agrees with; where the lab is built without it, the record says so.
#include "run/program_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "io/owned_fd.h"

#ifdef PRIORITY_LAB_SHA256
#include <openssl/evp.h>
#endif

namespace {

#ifdef PRIORITY_LAB_SHA256
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

Digest StartDigest() {
  Digest digest(EVP_MD_CTX_new());
  if (digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    digest.reset();
  }
  return digest;
}

std::string Hex(const unsigned char* bytes, unsigned length) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned at = 0; at < length; ++at) {
    text += kHex[bytes[at] >> 4];
    text += kHex[bytes[at] & 15];
  }
  return text;
}
#endif

}  // namespace

bool CanHash(std::string& why) {
#ifdef PRIORITY_LAB_SHA256
  why.clear();
  return true;
#else
  why = "priority-lab was built without OpenSSL's libcrypto (libssl-dev)";
  return false;
#endif
}

ProgramFile ExamineProgram(int fd) {
  ProgramFile file;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    file.fault = std::strerror(errno);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.fault = "not a regular file";
    return file;
  }
  const bool hashing = CanHash(file.noHash);
#ifdef PRIORITY_LAB_SHA256
  Digest digest = StartDigest();
  if (hashing && !digest) file.noHash = "libcrypto gave no SHA-256";
#endif
  identity::IdentityScanner scanner;
  static char block[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.fault = std::strerror(errno);
      return file;
    }
    if (got == 0) break;
    at += got;
    scanner.Feed(block, static_cast<std::size_t>(got));
#ifdef PRIORITY_LAB_SHA256
    if (digest && EVP_DigestUpdate(digest.get(), block,
                                   static_cast<std::size_t>(got)) != 1) {
      digest.reset();
      file.noHash = "libcrypto's SHA-256 failed";
    }
#endif
  }
  file.read = true;
  file.identified = scanner.Found();
  if (file.identified) file.identity = scanner.Identity();
#ifdef PRIORITY_LAB_SHA256
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (digest && EVP_DigestFinal_ex(digest.get(), sum, &length) == 1) {
    file.sha256 = Hex(sum, length);
  } else if (digest) {
    file.noHash = "libcrypto's SHA-256 failed";
  }
#endif
  (void)hashing;
  return file;
}

ProgramFile ExamineProgram(const std::string& path) {
  const OwnedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    ProgramFile file;
    file.fault = std::strerror(errno);
    return file;
  }
  return ExamineProgram(fd.get());
}
