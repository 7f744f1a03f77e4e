// The catalogue reader of the Windows program, over the catalogue that the
// build compiles into it.
#include "core/mo_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/cipher_file_builder.h"

namespace cod::decoder {
namespace {

TEST(MoCatalogue, TheProgramCarriesTheBuiltCatalogue) {
  const std::span<const uint8_t> embedded = japanese_catalogue();
  EXPECT_EQ(std::vector<uint8_t>(embedded.begin(), embedded.end()), fixture::read_file(COD_JA_MO));
}

TEST(MoCatalogue, FindsEachTranslation) {
  const MoCatalogue japanese(japanese_catalogue());
  EXPECT_GT(japanese.size(), 50u);
  EXPECT_STREQ(japanese.find("Password: "), "パスワード: ");
  EXPECT_STREQ(japanese.find("%1: wrote %2 (%3 bytes)"), "%1: %2 を作成しました（%3 バイト）");
  EXPECT_EQ(japanese.find("no such text"), nullptr);
  EXPECT_EQ(japanese.find(""), nullptr);  // the header is no text
}

TEST(MoCatalogue, AMalformedCatalogueTranslatesNothing) {
  const std::span<const uint8_t> mo = japanese_catalogue();
  // Its texts lie behind its tables: any shorter part leaves one outside.
  for (size_t size = 0; size < mo.size(); size += size < 64 ? 1 : 97) {
    EXPECT_EQ(MoCatalogue(mo.first(size)).size(), 0u) << size;
  }
  std::vector<uint8_t> swapped(mo.begin(), mo.end());
  std::swap(swapped[0], swapped[3]);
  std::swap(swapped[1], swapped[2]);
  EXPECT_EQ(MoCatalogue(swapped).size(), 0u);
}

}  // namespace
}  // namespace cod::decoder
