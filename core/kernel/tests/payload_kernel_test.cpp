// Every bit-plane path against the serial loop, byte for byte.
#include "core/kernel/payload_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

namespace cod {

void PrintTo(const KernelPath& path, std::ostream* os) {
  *os << path.name;
}

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kTile = bitplane::kTileBytes;

// Four bytes from each draw where any byte will do: the bodies run to many
// MiB, which the emulated builds would otherwise spend most of their time on.
Bytes random_bytes(std::mt19937& rng, size_t count, uint8_t low = 0) {
  Bytes bytes(count);
  if (low == 0) {
    for (size_t at = 0; at < count; at += 4) {
      const uint32_t word = rng();
      for (size_t i = 0; i < 4 && at + i < count; ++i) bytes[at + i] = uint8_t(word >> (8 * i));
    }
    return bytes;
  }
  std::uniform_int_distribution<int> byte(low, 255);
  for (uint8_t& b : bytes) b = uint8_t(byte(rng));
  return bytes;
}

// Passwords reach the cipher as the bytes above 0x20 of the first word.
Bytes random_password(std::mt19937& rng, size_t length) {
  return random_bytes(rng, length, 0x21);
}

Bytes serial(const Bytes& password, const Bytes& cipher) {
  PayloadCipher<size_t> reference;
  reference.begin(password.data(), password.size());
  Bytes data(cipher.size());
  reference.decipher(password.data(), password.size(), cipher.data(), data.data(), cipher.size());
  return data;
}

// Feeds `cipher` to a kernel in pieces of the given sizes (the rest last).
Bytes in_pieces(const Bytes& password, const KernelPath& path, const Bytes& cipher,
                const std::vector<size_t>& pieces, unsigned threads = 1) {
  PayloadKernel kernel(password, path, threads);
  Bytes data(cipher.size());
  size_t at = 0;
  for (size_t piece : pieces) {
    kernel.decipher({cipher.data() + at, piece}, {data.data() + at, piece});
    at += piece;
  }
  kernel.decipher({cipher.data() + at, cipher.size() - at}, {data.data() + at, cipher.size() - at});
  return data;
}

// Every path of this build's table, read from the table itself: a path the
// CPU lacks is skipped by name, and a build whose kernel has no bit-plane
// path fails KernelPathTest.ThisCpuRunsABitPlanePath rather than passing here
// by testing none.
std::vector<const KernelPath*> bitplane_paths() {
  std::vector<const KernelPath*> paths;
  for (const KernelPath& path : kernel_paths()) {
    if (path.stages) paths.push_back(&path);
  }
  return paths;
}

void skip_unless_available(const KernelPath& path) {
  if (!path.available()) GTEST_SKIP() << "this CPU lacks " << path.name;
}

class FastPath : public testing::TestWithParam<const KernelPath*> {
 protected:
  void SetUp() override { skip_unless_available(path()); }
  const KernelPath& path() const { return *GetParam(); }
  std::mt19937 rng_{20261220};
};

TEST_P(FastPath, MatchesSerialOnRandomBodiesAndPasswords) {
  for (int round = 0; round < 20; ++round) {
    const Bytes password = random_password(rng_, 2 + rng_() % 40);
    const Bytes cipher = random_bytes(rng_, rng_() % (6 * kTile));
    EXPECT_EQ(in_pieces(password, path(), cipher, {}), serial(password, cipher))
        << "round " << round;
  }
}

// Long runs of equal bytes drive the borrow chains through every plane: a
// zero byte borrows nothing from the state's negation, 0xFF borrows all.
TEST_P(FastPath, MatchesSerialOnUniformBodies) {
  const Bytes password = random_password(rng_, 5);
  for (uint8_t fill : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
    const Bytes cipher(3 * kTile + 17, fill);
    EXPECT_EQ(in_pieces(password, path(), cipher, {}), serial(password, cipher))
        << "fill " << int(fill);
  }
}

// Every short length, and lengths around the tile, where the key cursor's
// step per tile wraps the password once, not at all, or exactly.
TEST_P(FastPath, EveryPasswordLengthFrom2To300AndAroundATile) {
  std::vector<size_t> lengths;
  for (size_t length = 2; length <= 300; ++length) lengths.push_back(length);
  for (size_t length : {kTile - 1, kTile, kTile + 1, 3 * kTile + 5}) lengths.push_back(length);
  for (size_t length : lengths) {
    const Bytes password = random_password(rng_, length);
    const Bytes cipher = random_bytes(rng_, 2 * kTile + length);
    // The first cut moves the key cursor off the start of the password.
    const std::vector<size_t> pieces = {length / 2 + 1};
    ASSERT_EQ(in_pieces(password, path(), cipher, pieces), serial(password, cipher))
        << "length " << length;
  }
}

// A cut anywhere near a tile edge, and near the edges of the 32- and 64-byte
// chunks and 512-byte groups inside a tile, changes which bytes go through the
// tiles and which through the serial loop.
TEST_P(FastPath, EveryCutNearTheEdges) {
  const Bytes password = random_password(rng_, 7);
  const Bytes cipher = random_bytes(rng_, 3 * kTile + 700);
  const Bytes expected = serial(password, cipher);
  std::vector<size_t> cuts;
  for (size_t edge : {size_t(0), size_t(512), kTile, 2 * kTile, 3 * kTile}) {
    for (size_t d = 0; d <= 130; ++d) {
      if (edge + d <= cipher.size()) cuts.push_back(edge + d);
      if (d <= edge) cuts.push_back(edge - d);
    }
  }
  for (size_t cut : cuts) {
    ASSERT_EQ(in_pieces(password, path(), cipher, {cut}), expected) << "cut at " << cut;
  }
}

TEST_P(FastPath, StateCarriesAcrossManyCalls) {
  const Bytes password = random_password(rng_, 13);
  const Bytes cipher = random_bytes(rng_, 64 * kTile);
  std::vector<size_t> pieces;
  for (size_t at = 0; at < cipher.size();) {
    // Mostly odd sizes around a tile, with some empty and some of several tiles.
    const size_t piece = std::min(cipher.size() - at, size_t(rng_() % (3 * kTile + 1)));
    pieces.push_back(piece);
    at += piece;
  }
  ASSERT_GT(pieces.size(), 40u);
  EXPECT_EQ(in_pieces(password, path(), cipher, pieces), serial(password, cipher));
}

TEST_P(FastPath, DeciphersInPlace) {
  const Bytes password = random_password(rng_, 3);
  Bytes buffer = random_bytes(rng_, 5 * kTile + 3);
  const Bytes expected = serial(password, buffer);
  PayloadKernel kernel(password, path());
  kernel.decipher(buffer, buffer);
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, FastPath, testing::ValuesIn(bitplane_paths()),
                         [](const auto& info) { return std::string(info.param->name); });

// The planes shared among threads, against the serial loop: the chunks'
// guessed entering bits are wrong about half the time on random bodies, so
// every plane's flip is exercised in both directions.
struct Team {
  const KernelPath* path;
  unsigned threads;
  friend void PrintTo(const Team& team, std::ostream* os) {
    *os << team.path->name << " on " << team.threads << " threads";
  }
};

// Every bit-plane path alone, with a team of two, of an odd size, of a size
// that does not divide the chunks, and larger than most machines' cores; the
// serial loop, which never starts a team, asked for one.
std::vector<Team> teams() {
  std::vector<Team> teams;
  for (const KernelPath* path : bitplane_paths()) {
    for (unsigned threads : {1u, 2u, 3u, 7u, 16u}) teams.push_back({path, threads});
  }
  teams.push_back({&serial_path(), 4});
  return teams;
}

class SharedPlanes : public testing::TestWithParam<Team> {
 protected:
  void SetUp() override { skip_unless_available(*GetParam().path); }
  Bytes run(const Bytes& password, const Bytes& cipher, const std::vector<size_t>& pieces = {}) {
    return in_pieces(password, *GetParam().path, cipher, pieces, GetParam().threads);
  }
  unsigned threads() const { return GetParam().threads; }
  std::mt19937 rng_{20261221};
};

constexpr size_t kMinChunk = PayloadKernel::kMinChunkBytes;
constexpr size_t kMaxChunk = PayloadKernel::kMaxChunkBytes;

// Sizes around the edges where a buffer starts to be shared, where a chunk
// gains a tile, where groups reach their longest chunk, and where the last
// group is shorter than the others or too short to share.
TEST_P(SharedPlanes, MatchesSerialAtEveryChunkEdge) {
  const size_t team = threads();
  // Shared by every thread, by fewer (a chunk each too short), or by none.
  const std::vector<size_t> sizes = {0,
                                     1,
                                     kTile - 1,
                                     kMinChunk,
                                     2 * kMinChunk - 1,
                                     2 * kMinChunk,
                                     3 * kMinChunk + kTile,
                                     team * kMinChunk - 1,
                                     team * kMinChunk,
                                     team * kMinChunk + 1,
                                     team * (kMinChunk + kTile) - 1,
                                     team * (kMinChunk + kTile) + 3,
                                     team * kMaxChunk,
                                     team * kMaxChunk + kTile,
                                     2 * team * kMaxChunk + team * kMinChunk,
                                     2 * team * kMaxChunk + team * kMinChunk - 1};
  for (size_t size : sizes) {
    const Bytes password = random_password(rng_, 2 + rng_() % 30);
    const Bytes cipher = random_bytes(rng_, size);
    ASSERT_EQ(run(password, cipher), serial(password, cipher)) << "size " << size;
  }
}

// Runs of equal bytes carry borrows through all eight planes.
TEST_P(SharedPlanes, MatchesSerialOnUniformBodies) {
  const Bytes password = random_password(rng_, 3);
  for (uint8_t fill : {0x00, 0x01, 0x80, 0xFF}) {
    const Bytes cipher(threads() * kMinChunk * 3 + 5, fill);
    EXPECT_EQ(run(password, cipher), serial(password, cipher)) << "fill " << int(fill);
  }
}

// State and key cursor pass between shared calls and calls kept on one thread,
// with cuts that start the shared groups off any key position.
TEST_P(SharedPlanes, StateCarriesAcrossSharedAndSmallCalls) {
  const Bytes password = random_password(rng_, 11);
  const Bytes cipher = random_bytes(rng_, 6 * threads() * kMinChunk + 77);
  std::vector<size_t> pieces;
  for (size_t at = 0; at < cipher.size();) {
    const size_t piece = std::min(cipher.size() - at, size_t(rng_() % (3 * threads() * kMinChunk)));
    pieces.push_back(piece);
    at += piece;
  }
  EXPECT_EQ(run(password, cipher, pieces), serial(password, cipher));
}

TEST_P(SharedPlanes, DeciphersInPlace) {
  const Bytes password = random_password(rng_, 4);
  Bytes buffer = random_bytes(rng_, threads() * kMaxChunk + 3 * kTile + 1);
  const Bytes expected = serial(password, buffer);
  PayloadKernel kernel(password, *GetParam().path, threads());
  kernel.decipher(buffer, buffer);
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Teams, SharedPlanes, testing::ValuesIn(teams()), [](const auto& info) {
  return std::string(info.param.path->name) + "_" + std::to_string(info.param.threads) + "_threads";
});

TEST(SharedPlanesTest, SerialPathStaysOnTheCallingThread) {
  const Bytes password = {'p', 'w'};
  EXPECT_EQ(PayloadKernel(password, serial_path(), 8).threads(), 1u);
  for (const KernelPath* path : bitplane_paths()) {
    if (path->available()) {
      EXPECT_EQ(PayloadKernel(password, *path, 8).threads(), 8u) << path->name;
    }
  }
}

// What the build's table holds: names that tell the paths apart, the serial
// loop first with no planes, and at least one bit-plane path that this CPU
// runs, so that the suites above can never pass by testing nothing.
TEST(KernelPathTest, TheTableNamesEachPathOnceAndThisCpuRunsABitPlanePath) {
  const auto paths = kernel_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front().name, "serial");
  EXPECT_EQ(paths.front().stages, nullptr);
  EXPECT_EQ(&serial_path(), &paths.front());
  bool runs_planes = false;
  for (const KernelPath& path : paths) {
    EXPECT_EQ(find_path(path.name), &path) << path.name;
    if (&path != &paths.front()) {
      EXPECT_NE(path.stages, nullptr) << path.name;
    }
    runs_planes = runs_planes || (path.stages && path.available());
  }
  EXPECT_EQ(find_path("none"), nullptr);
  EXPECT_TRUE(runs_planes) << "no bit-plane path of this build runs on this CPU";
}

TEST(KernelPathTest, DefaultIsTheFastestAvailable) {
  const Bytes password = {'p', 'w'};
  ASSERT_TRUE(fastest_path().available());
  EXPECT_EQ(PayloadKernel(password).path(), fastest_path());
  EXPECT_EQ(fastest_path(), fastest_path_up_to(path_limit()));
  for (const KernelPath& path : kernel_paths()) {
    if (path.available()) {
      EXPECT_LE(&path, &fastest_path_up_to(kernel_paths().back())) << path.name;
    } else {
      EXPECT_THROW(PayloadKernel(password, path), std::invalid_argument) << path.name;
    }
  }
}

// A limit is never passed, and nothing faster below it is left out.
TEST(KernelPathTest, FastestUpToALimit) {
  EXPECT_EQ(fastest_path_up_to(serial_path()), serial_path());
  for (const KernelPath& limit : kernel_paths()) {
    const KernelPath& chosen = fastest_path_up_to(limit);
    EXPECT_TRUE(chosen.available()) << limit.name;
    EXPECT_LE(&chosen, &limit) << limit.name;
    for (const KernelPath& path : kernel_paths()) {
      if (&path > &chosen && &path <= &limit) {
        EXPECT_FALSE(path.available()) << limit.name << " left out " << path.name;
      }
    }
    if (limit.available()) {
      EXPECT_EQ(chosen, limit);
    }
  }
}

}  // namespace
}  // namespace cod
