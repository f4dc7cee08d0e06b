#include "core/platform/sha256.hpp"

#include <string>

#include <gtest/gtest.h>

#include "stowpad/platform/content_digest.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

std::string hex(const Sha256::Digest& digest) { return fs::hexDigest(digest); }

// The FIPS 180-4 examples, given whole and in pieces of every size up to 7, and again
// with one object, which begin() starts afresh.
TEST(Sha256Test, GivesTheStandardDigestsHoweverTheBytesArrive) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  Sha256 hash;
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= 7; ++piece) {
      SCOPED_TRACE(c.input + " in pieces of " + std::to_string(piece));
      hash.begin();
      for (std::size_t at = 0; at < c.input.size(); at += piece)
        hash.update(c.input.data() + at, std::min(piece, c.input.size() - at));
      EXPECT_EQ(hex(hash.finish()), c.digest);
    }
  }
}

TEST(Sha256Test, AFileDigestIsTheDigestOfItsBytes) {
  testing::TempDir dir;
  const std::string bytes(3u << 20, 'x');  // more than one read of the file
  testing::writeFile(dir / "big", bytes);
  Sha256 hash;
  hash.begin();
  hash.update(bytes.data(), bytes.size());
  EXPECT_EQ(fs::contentDigest(dir / "big"), hash.finish());
}

}  // namespace
}  // namespace stowpad
