// Whole WAV files and whole verbose outputs, profile by profile.
#include <gtest/gtest.h>

#include <map>

#include "reference.hpp"
#include "support/programme.hpp"
#include "tape/dai.hpp"

namespace essai {
namespace {

// Converts `dai` as d.dai with the profile and returns the WAV file; stdout goes to `sortie`.
std::string Convertir(const ProfilPublie& p, const std::string& dai, std::string* sortie = nullptr,
                      bool verbeux = false) {
  // Each conversion has its own folder, so the d.wav read at the end cannot come from an earlier
  // profile.
  DossierTemporaire dossier;
  EcrireFichier(dossier / "d.dai", dai);
  // The profile is always given, even F1R1V1, so these tests do not depend on the default.
  std::vector<std::string> arguments = {"-o", p.nom, "d.dai"};
  if (verbeux) arguments.insert(arguments.begin(), "-v");
  const Execution e = LancerSonbrel(dossier.chemin(), arguments);
  EXPECT_EQ(e.statut, 0);
  EXPECT_EQ(e.erreur, "");
  if (sortie != nullptr) *sortie = e.sortie;
  return LireFichier(dossier / "d.wav");
}

// With no input bytes only the fixed parts remain: header, silences, leader and trailer. Any error
// in them shows here without the data bits around it.
TEST(Profils, FichierVideEnregistrementEtCompteComplets) {
  for (const auto& p : ProfilsPublies) {
    SCOPED_TRACE(p.nom);
    std::string sortie;
    const std::string wav = Convertir(p, "", &sortie, true);
    EXPECT_EQ(wav.size(), p.tailleVide);
    EXPECT_OCTETS_EQ(WavReference(p, ""), wav);
    // Without a first byte the type is shown as 0 and the warning takes the place of the name. The
    // fields left out are the counts, which keep their defaults.
    const Compte compte{
        .nomTravail = "d.", .temps = p.tempsVide, .type = "     0", .nom = AttentionPasDai};
    EXPECT_OCTETS_EQ(SortieVerbeuse(p, compte), sortie);
  }
}

TEST(Profils, UnOctetDansChaqueProfil) {
  // Published sizes of the one-byte file 0x31 (five 0 bits, three 1 bits).
  const std::map<std::string, std::size_t> tailles = {{"F1R1V1", 258640},
                                                      {"F1R1V2", 47338},
                                                      {"F1R1V3", 113386},
                                                      {"F2R2V3", 22560},
                                                      {"F3R2V3", 6685}};
  for (const auto& p : ProfilsPublies) {
    SCOPED_TRACE(p.nom);
    const std::string wav = Convertir(p, "1");
    EXPECT_OCTETS_EQ(WavReference(p, "1"), wav);
    // Only five profiles have a size in the table; the others are compared with the reference
    // recording alone.
    if (auto t = tailles.find(p.nom); t != tailles.end()) {
      EXPECT_EQ(wav.size(), t->second);
    }
  }
}

TEST(Profils, OctetsZeroEtFF) {
  // What one byte costs: the same for 0x00 and 0xFF where both bits have one length.
  const std::map<std::string, std::pair<std::size_t, std::size_t>> couts = {
      {"F1R1V1", {1088, 1088}}, {"F1R1V2", {576, 624}}, {"F1R1V3", {512, 400}},
      {"F2R1V1", {576, 576}},   {"F2R1V2", {464, 464}}, {"F2R1V3", {368, 416}},
      {"F2R2V1", {272, 272}},   {"F2R2V2", {232, 232}}, {"F2R2V3", {184, 208}},
      {"F3R2V1", {136, 136}},   {"F3R2V2", {104, 104}}, {"F3R2V3", {104, 104}}};
  for (const auto& p : ProfilsPublies) {
    SCOPED_TRACE(p.nom);
    // The byte is given as a list because a string built from a literal would end at the zero and
    // come out empty.
    const std::string zero = Octets({0x00});
    const std::string ff = Octets({0xFF});
    const std::string wav0 = Convertir(p, zero);
    const std::string wavFF = Convertir(p, ff);
    EXPECT_OCTETS_EQ(WavReference(p, zero), wav0);
    EXPECT_OCTETS_EQ(WavReference(p, ff), wavFF);
    // Taking away the size of the empty recording leaves the cost of the eight bits alone. In
    // F1R1V3 that is 8 × 64 = 512 for zeros and 8 × 50 = 400 for ones. at() throws for a profile
    // missing from the table, so a new one needs its row.
    EXPECT_EQ(wav0.size() - p.tailleVide, couts.at(p.nom).first);
    EXPECT_EQ(wavFF.size() - p.tailleVide, couts.at(p.nom).second);
  }
}

// A record mixes 0 and 1 bits and has several bytes, so it also checks their order and the joins
// between them, which the one-byte inputs cannot show.
TEST(Profils, RecordDeSeizeOctetsDansChaqueProfil) {
  const std::string record =
      EnTexte(tape::ComposerRecord(0x31, std::vector<std::uint8_t>{'a', 'b', 'c'}, {}, {}));
  for (const auto& p : ProfilsPublies) {
    SCOPED_TRACE(p.nom);
    EXPECT_OCTETS_EQ(WavReference(p, record), Convertir(p, record));
  }
}

// The worked example: zunk.dai, type "1", named abc, two empty data blocks.
TEST(Compte, ExempleDeZunk) {
  // The type 31h comes first, then the length 00 03, and the name abc from byte 4.
  const std::string zunk = Octets({0x31, 0x00, 0x03, 0x5F, 0x61, 0x62, 0x63, 0xF6, 0x00, 0x00, 0x59,
                                   0x56, 0x00, 0x00, 0x59, 0x56});
  DossierTemporaire dossier;
  EcrireFichier(dossier / "zunk.dai", zunk);
  const Execution e = LancerSonbrel(dossier.chemin(), {"-v", "zunk.dai"});
  // Written out in full, where other tests build the account with SortieVerbeuse, so it also holds
  // that helper to a fixed text. The figures agree with each other: 85 + 43 = 128 bits for 16
  // bytes, 16 × 1088 = 17408 for the data, and the nine parts add up to 274960. The time leaves
  // out the 44 header bytes: 274916 / 88200 = 3.12. The text ends at the closing quote, without a
  // line end.
  const std::string attendu =
      "\r\n======================OREN VASKELUND - (APOLLO 11) - F1R1V1 - COMPATIBLE DAI, MESS & "
      "MAME======================\r\n"
      "zunk. ==> zunk.wav\n"
      "Taille fichier input :     16 bytes\n"
      "Nombre d'octets lus fichier input :     16 bytes\n"
      "\r\n\r\nFichier en entr\xE9"
      "e :\t\t\tFichier en sortie (temps de chargement =  3.12 s) :"
      "\r\n==================\t\t\t==================================================="
      "\r\nLongueur :\t    16 octets\t\tLongueur 274960 octets, dont :"
      "\r\nNb bits \xE0 0 :\t    85\t\t\t- 44 octets li\xE9s \xE0 la structure du fichier wav"
      "\r\nNb bits \xE0 1 :\t    43\t\t\t- 178 octets pour les 0.002 s de silence avant le leader"
      "\r\n\t\t\t\t\t- 205504 octets pour les 1976 bits du leader"
      "\r\nType fichier :\t    31\t\t\t- 136 octets pour le bit 1 de fin du leader"
      "\r\nLongueur nom :\t     3 octet(s)\t\t- 1088 octets pour l'octet 55h apr\xE8s le leader"
      "\r\n\t\t\t\t\t- 17408 octets pour les donn\xE9"
      "es du fichier DAI"
      "\r\n\t\t\t\t\t- 6364 octets pour les 74 bits du trailer"
      "\r\n\t\t\t\t\t- 136 octets pour le bit de fin du trailer"
      "\r\n\t\t\t\t\t- 44102 octets pour les 0.5 s de silence apr\xE8s le trailer"
      "\r\nNom : \"abc\"";
  EXPECT_OCTETS_EQ(attendu, e.sortie);
  EXPECT_EQ(e.erreur, "");
  EXPECT_EQ(e.statut, 0);
  const std::string wav = LireFichier(dossier / "zunk.wav");
  // The size is the total stated in the account above, so the text and the file are held to the
  // same figure.
  EXPECT_EQ(wav.size(), 274960u);
  EXPECT_OCTETS_EQ(WavReference(ProfilsPublies[0], zunk), wav);
}

}  // namespace
}  // namespace essai
