/*
 * Computes SHA-256 through function pointers looked up in libcrypto at run time. Constructing a
 * Sha256 calls loaded(), which has load() fill one static table that all objects then share.
 * begin() must come before update() and finish(), because it alone creates the EVP context; that
 * context is kept and initialised again for each further digest.
 */
#include "core/platform/sha256.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

// The functions used, resolved from the library the build was made against (OpenSSL
// keeps one soname per major version); the prototypes come from its headers.
struct Functions {
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) finish = nullptr;
  std::string failure;  // why loading failed; empty when it did not
};

const std::string& libraryName() {
  // The major version comes from the headers at build time: 3 gives "libcrypto.so.3".
  static const std::string name = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
  return name;
}

template <typename Function>
void resolve(void* library, const char* symbol, Function& into, std::string& failure) {
  // The first failure sticks: later lookups are skipped, so the message names the first missing
  // symbol.
  if (!failure.empty()) return;
  void* address = ::dlsym(library, symbol);
  if (address == nullptr) {
    failure = std::string("it has no ") + symbol;
    return;
  }
  // dlsym checks the name only; the type comes from the field passed as `into`.
  into = reinterpret_cast<Function>(address);
}

Functions load() {
  Functions functions;
  // Kept for the life of the process: the functions are used until it ends.
  void* library = ::dlopen(libraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror() may return null, which must not be assigned to a std::string.
    const char* reason = ::dlerror();
    functions.failure = reason != nullptr ? reason : "it could not be loaded";
    return functions;
  }
  resolve(library, "EVP_MD_CTX_new", functions.newContext, functions.failure);
  resolve(library, "EVP_MD_CTX_free", functions.freeContext, functions.failure);
  resolve(library, "EVP_sha256", functions.sha256, functions.failure);
  resolve(library, "EVP_DigestInit_ex", functions.init, functions.failure);
  resolve(library, "EVP_DigestUpdate", functions.update, functions.failure);
  resolve(library, "EVP_DigestFinal_ex", functions.finish, functions.failure);
  return functions;
}

const Functions& loaded() {
  // load() reports failure in the table instead of throwing: an exception inside this initialiser
  // would leave the static unset, and the next call would load again.
  static const Functions functions = load();
  if (!functions.failure.empty()) {
    throw Error::application(ApplicationErrorCode::facilityUnavailable,
                             "SHA-256 is unavailable: " + libraryName() + ": " + functions.failure + ".");
  }
  return functions;
}

}  // namespace

struct Sha256::Context {
  const Functions& functions;
  EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>(Context{loaded()})) {}

Sha256::~Sha256() {
  // The context is still null if begin() never ran or could not allocate one.
  if (context_->context != nullptr) context_->functions.freeContext(context_->context);
}

void Sha256::begin() {
  const Functions& f = context_->functions;
  if (context_->context == nullptr) context_->context = f.newContext();
  // The null check comes first, so init never receives a missing context.
  if (context_->context == nullptr || f.init(context_->context, f.sha256(), nullptr) != 1) {
    throw Error::posix(ENOMEM, "SHA-256");
  }
}

void Sha256::update(const void* data, std::size_t size) {
  if (context_->functions.update(context_->context, data, size) != 1) throw Error::posix(EIO, "SHA-256");
}

Sha256::Digest Sha256::finish() {
  Digest digest{};
  unsigned int size = 0;
  // The library reports the length it wrote, which must be the full 32 bytes.
  if (context_->functions.finish(context_->context, digest.data(), &size) != 1 || size != digest.size()) {
    throw Error::posix(EIO, "SHA-256");
  }
  return digest;
}

}  // namespace stowpad
