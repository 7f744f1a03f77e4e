// The two transforms against hand-worked values and against the fixture
// builder's inverses.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "format/cod_transforms.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod {
namespace {

using fixture::Bytes;

// Runs the whole body through one decipher call on a fresh cipher. The block test uses this result
// as its reference, so it must stay a single call after begin.
Bytes decipher_whole(const Bytes& password, const Bytes& body) {
  PayloadCipher<uint16_t> c;
  c.begin(password.data(), uint16_t(password.size()));
  Bytes out(body.size());
  c.decipher(password.data(), uint16_t(password.size()), body.data(), out.data(), body.size());
  return out;
}

// The chain runs on stored bytes, not plain ones: 0x41 ^ 0x10 gives 0x51, but the next byte is
// 0x42 ^ 0x41 = 0x03, keyed by the stored 0x41. The first space stops it, so the padding stays.
TEST(NameTransform, FirstByteTakesTheKeyLaterBytesTheStoredByteBefore) {
  uint8_t field[8] = {0x41, 0x42, 0x43, ' ', ' ', ' ', ' ', ' '};
  unscramble_name(field, 0x10);
  const uint8_t expect[8] = {0x41 ^ 0x10, 0x42 ^ 0x41, 0x43 ^ 0x42, ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(0, std::memcmp(field, expect, 8));
}

// Only 0x61 changes, to 0x60. The space at index 1 stops the loop, so the bytes from 0x62 on must
// come back as they were stored.
TEST(NameTransform, AStoredSpaceEndsTheNameEvenWhereMoreFollows) {
  uint8_t field[9] = {0x61, ' ', 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, '.'};
  unscramble_name(field, 0x01);
  const uint8_t expect[9] = {0x60, ' ', 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, '.'};
  EXPECT_EQ(0, std::memcmp(field, expect, 9));
}

// No stored byte is a space here, so only the field's length of 8 can end the loop. The dot at
// index 8 shows a step too far.
TEST(NameTransform, EightByteNameIsUnscrambledWholeAndTheDotIsUntouched) {
  uint8_t field[9];
  fixture::scramble_name("ABCDEFGH", 0x99, field);
  field[8] = '.';
  unscramble_name(field, 0x99);
  EXPECT_EQ(0, std::memcmp(field, "ABCDEFGH.", 9));
}

// The key is 0x41 ^ 0x20 = 0x61, so 'A' would be stored as 0x41 ^ 0x61 = 0x20, a space.
TEST(NameTransform, BuilderRefusesANameThatWouldStoreASpace) {
  uint8_t field[8];
  EXPECT_THROW(fixture::scramble_name("A", 'A' ^ ' ', field), std::invalid_argument);
}

TEST(PayloadCipher, TwoBytePasswordAlternatesKeysFromTheLast) {
  // Worked by hand: s0 = 2 ^ 'b'; p = (x - s) ^ key; s = p ^ -x.
  const Bytes password = {'a', 'b'};
  const Bytes body = {0x00, 0x10, 0xF0};
  // The state starts at 2 ^ 0x62 = 0x60. Byte 0x00 gives 0xA0 ^ 0x62 = 0xC2, which is also the
  // next state; 0x10 gives 0x4E ^ 0x61 = 0x2F and state 0xDF; 0xF0 gives 0x11 ^ 0x62 = 0x73.
  uint8_t s = 2 ^ 'b';
  Bytes expect;
  const uint8_t keys[3] = {'b', 'a', 'b'};
  for (size_t i = 0; i < body.size(); ++i) {
    const uint8_t p = uint8_t(body[i] - s) ^ keys[i];
    expect.push_back(p);
    s = p ^ uint8_t(-body[i]);
  }
  EXPECT_EQ(decipher_whole(password, body), expect);
}

TEST(PayloadCipher, CipherByteZeroMakesTheNextStateTheDataByte) {
  const Bytes password = {'k', 'e', 'y'};
  const Bytes out = decipher_whole(password, {0x00, 0x00});
  // After x = 0 the state is p itself; the second byte then deciphers with it.
  EXPECT_EQ(out[1], uint8_t(uint8_t(0 - out[0]) ^ 'e'));
}

TEST(PayloadCipher, BlocksOf1024GiveTheSameAsOnePiece) {
  std::mt19937 rng(7);
  Bytes password(5), body(1024 * 3 + 17);
  for (auto& b : password) b = uint8_t(0x21 + rng() % 0xDE);
  for (auto& b : body) b = uint8_t(rng());
  PayloadCipher<uint16_t> c;
  c.begin(password.data(), uint16_t(password.size()));
  Bytes blocks(body.size());
  // 1024 is no multiple of the 5 password bytes, so each new block starts in the middle of the key
  // cycle. The results match only if the cipher object carries both its state and its key position
  // from call to call.
  for (size_t at = 0; at < body.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, body.size() - at);
    c.decipher(password.data(), uint16_t(password.size()), &body[at], &blocks[at], n);
  }
  EXPECT_EQ(blocks, decipher_whole(password, body));
}

TEST(PayloadCipher, RoundTripsWithTheBuilderForManyPasswordLengths) {
  std::mt19937 rng(11);
  for (size_t length : {2u, 3u, 7u, 64u, 127u}) {
    // A 7-byte plain head and a body of 2500 bytes, long enough for even the 127-byte password to
    // wrap many times.
    Bytes password(length), data(7 + 2500);
    for (auto& b : password) b = uint8_t(0x21 + rng() % 0xDE);
    for (auto& b : data) b = uint8_t(rng());
    Bytes cipher = data;
    fixture::encipher_body(password, cipher);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 7, cipher.begin())) << "plain head";
    const Bytes body(cipher.begin() + 7, cipher.end());
    const Bytes plain = decipher_whole(password, body);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), data.begin() + 7)) << length;
  }
}

TEST(PayloadCipher, WrongPasswordStillGivesTheFullLength) {
  const Bytes body(999, 0x5A);
  EXPECT_EQ(decipher_whole({'x', 'y', 'z'}, body).size(), body.size());
}

}  // namespace
}  // namespace cod
