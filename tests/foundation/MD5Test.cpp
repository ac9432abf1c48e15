/*
 * Checks the MD5 generator against known digests, however the input is cut into pieces, and checks
 * that reading a digest leaves the running state usable. Feed pushes text through HashData in
 * pieces of a chosen size, and the tests then compare the hex, raw and Base64 forms. A test makes
 * its own generator, so no digest state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/IMD5HashGenerator.h"
#include "foundation/TextUtils.h"

namespace {

// RFC 1321, appendix A.5, plus one million "a".
struct Vector {
  std::string data;
  const wchar_t* hex;
};

std::string Copies(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

// Built once, on the first call, because of the million-byte entry. MD5 works in 64-byte blocks:
// the 62-character entry fits one block but its padding spills into a second, and the 80-digit
// entry is itself longer than a block.
const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = {
      {"", L"d41d8cd98f00b204e9800998ecf8427e"},
      {"a", L"0cc175b9c0f1b6a831c399e269772661"},
      {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       L"d174ab98d277d9f5a5611c2c9f419d9f"},
      {Copies("1234567890", 8),
       L"57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), L"7707d6ae4e027c70eea2a935c2296f21"},
  };
  return vectors;
}

// The chunk must be above zero, or pos would not advance. Empty data makes no HashData call, so
// the empty vector checks a generator that was never fed.
void Feed(ZEV::IMD5HashGenerator& generator, const std::string& data, size_t chunk) {
  std::vector<unsigned char> bytes(data.begin(), data.end());
  for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
    // The last piece is cut to what is left: 80 bytes in chunks of 7 give eleven full pieces and
    // one of 3.
    generator.HashData(bytes.data() + pos,
                       static_cast<unsigned long>(std::min(chunk, bytes.size() - pos)));
  }
}

TEST(MD5Test, KnownVectorsInAnyChunking) {
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}, size_t{65536}}) {
    for (const Vector& v : Vectors()) {
      if (chunk == 1 && v.data.size() > 1000) {
        continue;
      }
      auto generator = ZEV::IMD5HashGenerator::CreateMD5HashGenerator();
      Feed(*generator, v.data, chunk);
      EXPECT_EQ(v.hex, generator->GetHexEncodedHash())
          << "length " << v.data.size() << ", chunk " << chunk;
    }
  }
}

TEST(MD5Test, ReadingDoesNotEndTheDigest) {
  auto generator = ZEV::IMD5HashGenerator::CreateMD5HashGenerator();
  Feed(*generator, "message ", 3);
  // Finishing an MD5 digest adds padding. That padding must stay out of the running state, or the
  // digest after the next Feed would not be that of the whole text.
  const std::wstring partial = generator->GetHexEncodedHash();
  EXPECT_EQ(partial, generator->GetHexEncodedHash());
  Feed(*generator, "digest", 64);
  EXPECT_EQ(L"f96b697d7cb7938d525a2f31aaf161d0", generator->GetHexEncodedHash());
  EXPECT_EQ(L"f96b697d7cb7938d525a2f31aaf161d0", generator->GetHexEncodedHash());
}

TEST(MD5Test, ResetStartsAgain) {
  auto generator = ZEV::IMD5HashGenerator::CreateMD5HashGenerator();
  Feed(*generator, "something else", 64);
  // Without the reset the result would be the digest of "something elseabc".
  generator->ResetHash();
  Feed(*generator, "abc", 64);
  EXPECT_EQ(L"900150983cd24fb0d6963f7d28e17f72", generator->GetHexEncodedHash());
}

TEST(MD5Test, RawAndBase64Forms) {
  auto generator = ZEV::IMD5HashGenerator::CreateMD5HashGenerator();
  EXPECT_EQ(16u, generator->GetHashLength());
  Feed(*generator, "abc", 64);

  unsigned char digest[20];
  // The filler shows a write past the sixteenth byte.
  std::memset(digest, 0xAA, sizeof digest);
  EXPECT_EQ(16u, generator->GetHash(digest, sizeof digest));
  EXPECT_EQ(L"900150983cd24fb0d6963f7d28e17f72", ZEV::HexEncodeData(digest, 16));
  EXPECT_EQ(0xAA, digest[16]);
  EXPECT_EQ(ZEV::Base64EncodeData(digest, 16), generator->GetBase64Hash());
  EXPECT_EQ(L"kAFQmDzST7DWlj99KOF/cg==", generator->GetBase64Hash());

  // A buffer too small for the digest is left alone.
  unsigned char small[8];
  std::memset(small, 0x55, sizeof small);
  EXPECT_EQ(0u, generator->GetHash(small, sizeof small));
  EXPECT_EQ(std::vector<unsigned char>(8, 0x55), std::vector<unsigned char>(small, small + 8));
}

}  // namespace
