// Sha256: SHA-256 (FIPS 180-4) of bytes given in pieces, computed by OpenSSL's EVP
// interface. libcrypto is loaded (dlopen) when the first Sha256 of the process is
// made, not when the program starts: linked, it cost every start of stowpadctl about
// 1.1 ms (a third of its start-up), and only backups, verified copies and checks hash.
// Loading is thread-safe and happens once; each object is used by one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace stowpad {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  // Ready for a first begin(). Throws Error (application, facilityUnavailable) naming
  // the library and why when libcrypto cannot be loaded; every later attempt says the same.
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Starts a digest (again). Throws Error (posix ENOMEM) when it cannot.
  void begin();
  // Adds `size` bytes at `data`. Throws Error (posix EIO) on a failure of the library.
  void update(const void* data, std::size_t size);
  // The digest of what was added since begin(). Throws Error (posix EIO) on a failure.
  Digest finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace stowpad
