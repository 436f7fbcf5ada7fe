/*
 * Holds the block checksum, the composed record and its completeness check to exact bytes, then
 * the signal, Latin-1 and formatting helpers to small cases. The record tests build on the
 * checksum: a record is composed, then cut, lengthened or altered before it is measured.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/signal.hpp"

using namespace tape::litteraux;

namespace {

struct CasChecksum {
  std::vector<std::uint8_t> octets;
  std::uint8_t attendu;
};

// The values fit a start at 0x56, then for each byte an exclusive or and a rotation left by one
// bit: 00 03 gives 0xAC, then 0xAC ^ 0x03 = 0xAF, rotated to 0x5F.
TEST(Checksum, ValeursConnues) {
  const CasChecksum cas[] = {
      {{}, 0x56},
      {{0x00, 0x03}, 0x5F},
      {{0x00, 0x00}, 0x59},
      {{0x61, 0x62, 0x63}, 0xF6},
  };
  for (const auto& c : cas) EXPECT_EQ(tape::ChecksumBloc(c.octets), c.attendu);
}

TEST(Checksum, RotationGardeLeBitDePoidsFort) {
  std::uint8_t K = 0x80;
  tape::CumulerChecksum(K, 0x00);
  EXPECT_EQ(K, 0x01);
}

TEST(Record, ExempleDeSeizeOctets) {
  const std::uint8_t nom[] = {'a', 'b', 'c'};
  // A type byte, then three times a big-endian length, its checksum, the data and their checksum.
  // An empty block still takes four bytes, so 1 + 7 + 4 + 4 = 16.
  const std::vector<std::uint8_t> attendu = {0x31, 0x00, 0x03, 0x5F, 0x61, 0x62, 0x63, 0xF6,
                                             0x00, 0x00, 0x59, 0x56, 0x00, 0x00, 0x59, 0x56};
  EXPECT_EQ(tape::ComposerRecord(0x31, nom, {}, {}), attendu);
}

TEST(Record, TailleMaximale) {
  const std::vector<std::uint8_t> bloc(70000, 0xAA);
  // 70000 bytes exceed a 16-bit length, so each block is cut to 65535: 1 + 3 * (2 + 1 + 65535 + 1)
  // = 196618.
  EXPECT_EQ(tape::ComposerRecord(0x32, bloc, bloc, bloc).size(), tape::TailleRecordMax);
  EXPECT_EQ(tape::TailleRecordMax, 196618u);
}

TEST(Record, CompletSeulementAvecSesSixBlocsEtSesChecksums) {
  const std::uint8_t nom[] = {'a', 'b', 'c'};
  const std::uint8_t bloc[] = {0x00, 0xFF, 0x10};
  const auto abc = tape::ComposerRecord(0x31, nom, {}, {});
  const auto plein = tape::ComposerRecord(0x32, nom, bloc, bloc);
  for (const auto& record : {abc, plein}) {
    EXPECT_EQ(tape::TailleRecordComplet(record), record.size());
    // Bytes after the last checksum leave a complete record at the start.
    auto suivi = record;
    suivi.push_back(0x55);
    EXPECT_EQ(tape::TailleRecordComplet(suivi), record.size());
    // Every shorter file is a partial one, and so is any wrong checksum.
    for (std::size_t n = 0; n < record.size(); ++n) {
      EXPECT_EQ(tape::TailleRecordComplet(std::span(record).first(n)), 0u) << n;
      auto faux = record;
      faux[n] ^= 0x01;
      // A different type byte is still a record.
      EXPECT_EQ(tape::TailleRecordComplet(faux), n == 0 ? record.size() : 0u) << n;
    }
  }
}

TEST(Signal, ZeroEstHaut) {
  EXPECT_EQ(tape::NiveauEchantillon(0), tape::Niveau::Haut);
  EXPECT_EQ(tape::NiveauEchantillon(-1), tape::Niveau::Bas);
  // Rank 0 is the highest bit: 0x55 is 01010101.
  EXPECT_TRUE(tape::BitDeRang(0x55, 1));
  EXPECT_FALSE(tape::BitDeRang(0x55, 0));
}

TEST(Latin1, AccentsSurUnOctet) {
  constexpr std::string_view t = "é è à ° x"_l1;
  EXPECT_EQ(t, std::string_view("\xE9 \xE8 \xE0 \xB0 x"));
  EXPECT_EQ(t.data()[t.size()], '\0');
}

TEST(Format, TexteLongSansDebordement) {
  const std::string long_(5000, 'x');
  EXPECT_EQ(tape::Formater("[%s]", long_.c_str()), "[" + long_ + "]");
  std::string texte = tape::Formater("%6lu", 42ul);
  // Ajouter appends: the padded 42 stays in front.
  tape::Ajouter(texte, "%s|%hX", "", static_cast<unsigned short>(0xC8));
  EXPECT_EQ(texte, "    42|C8");
}

}  // namespace
