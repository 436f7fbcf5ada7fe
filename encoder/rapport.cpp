/*
 * Builds the text of the verbose report as strings and prints nothing itself. The DAI bytes pass
 * first through VerifierEnTete, which reduces the record header to three printable values;
 * ComposerCompte then sets these beside byte counts worked out from the profile. No state is kept
 * between calls, so the functions can be called in any order.
 */
#include "encoder/rapport.hpp"

#include <algorithm>

#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"

namespace sonbrel {

using namespace tape::litteraux;

namespace {

constexpr std::size_t LargeurBanniere = 111;
constexpr std::size_t NomRecordMax = 63;

// Compares with ASCII digits, not small numbers: byte 0x31 is accepted, byte 1 is not.
bool TypeDai(std::uint8_t type) {
  return type >= '0' && type <= '2';
}

}  // namespace

std::string LigneBanniere(const ParametresProfil& p) {
  std::string ligne(LargeurBanniere, '=');
  // Overwrites as many '=' as the text has bytes, so the line keeps its 111 while the text fits:
  // margin 10 and 40 bytes leave 61 '='. A margin beyond 111 makes replace throw
  // std::out_of_range.
  ligne.replace(static_cast<std::size_t>(p.MargeBanniere), p.Banniere.size(), p.Banniere);
  return "\r\n" + ligne + "\r\n";
}

std::string LigneTailleEntree(std::uint64_t n) {
  return tape::Formater("Taille fichier input : %6lu bytes\n", static_cast<std::uint64_t>(n));
}

std::string LigneOctetsLus(std::uint64_t lus) {
  return tape::Formater("Nombre d'octets lus fichier input : %6lu bytes\n",
                        static_cast<std::uint64_t>(lus));
}

// Gives no failure status: for other files the warning takes the place of the name, and the
// account can still be composed.
EnTeteRecord VerifierEnTete(std::span<const std::uint8_t> dai) {
  // Bytes the file does not hold show as nothing: no type, no name length, no name.
  EnTeteRecord entete;
  if (!dai.empty()) {
    const auto type = static_cast<std::int8_t>(dai[tape::OffsetType]);
    // Going through a signed type makes byte 0x80 show as ffffff80, while 0x31 shows as 31.
    entete.TypeAffiche = static_cast<unsigned>(static_cast<int>(type));
  }
  // The type is already stored, so the account shows the refused value beside the warning; the
  // name length stays 0.
  if (dai.empty() || !TypeDai(dai[tape::OffsetType])) {
    entete.NomRecord = "!!! ATTENTION CE N'EST PAS UN FICHIER DAI !"_l1;
    return entete;
  }
  // High byte first: 0x01 0x02 gives 258. Both bytes must be present, otherwise the length stays
  // 0.
  if (dai.size() >= tape::OffsetLgNom + 2)
    entete.LongueurNom = dai[tape::OffsetLgNom] * 256 + dai[tape::OffsetLgNom + 1];
  if (dai.size() > tape::OffsetNom) {
    auto nom = dai.subspan(tape::OffsetNom);
    // The smallest limit wins: a declared length of 200 with 80 bytes left takes 63. LongueurNom
    // itself still reports 200.
    nom = nom.first(std::min({nom.size(), NomRecordMax, std::size_t(entete.LongueurNom)}));
    const auto fin = std::find(nom.begin(), nom.end(), std::uint8_t{0});
    entete.NomRecord.assign(nom.begin(), fin);
  }
  return entete;
}

std::string ComposerCompte(const ParametresProfil& p, std::span<const std::uint8_t> dai,
                           std::uint64_t uns, std::uint64_t tailleDonnees) {
  using ul = std::uint64_t;
  const EnTeteRecord entete = VerifierEnTete(dai);
  const std::uint64_t n = dai.size();
  // Unsigned subtraction: tailleDonnees must be at least PartieFixe(p), or the result wraps to a
  // huge count.
  const std::uint64_t donnees = tailleDonnees - PartieFixe(p);
  std::string t;
  tape::Ajouter(
      t,
      "\r\n\r\nFichier en entrée :\t\t\tFichier en sortie (temps de chargement = %5.2f s) :"_l1
          .data(),
      static_cast<double>(tailleDonnees) / p.OctetsParSeconde);
  t += "\r\n==================\t\t\t==================================================="_l1;
  tape::Ajouter(t, "\r\nLongueur :\t%6lu octets\t\tLongueur %lu octets, dont :"_l1.data(), ul(n),
                ul(tailleDonnees + OctetsEnTeteWav));
  // uns must count the 1 bits of this same dai: 3 bytes holding 10 ones leave 24 - 10 = 14 zeros.
  tape::Ajouter(
      t, "\r\nNb bits à 0 :\t%6lu\t\t\t- %lu octets liés à la structure du fichier wav"_l1.data(),
      ul(8 * n - uns), ul(OctetsEnTeteWav));
  tape::Ajouter(
      t,
      "\r\nNb bits à 1 :\t%6lu\t\t\t- %d octets pour les %g s de silence avant le leader"_l1.data(),
      ul(uns), int(OctetsSilenceDebut(p)), DureeSilenceDebut);
  tape::Ajouter(t, "\r\n\t\t\t\t\t- %lu octets pour les %d bits du leader"_l1.data(),
                ul(OctetsLeader(p)), NombreMotifsLeader(p));
  tape::Ajouter(
      t, "\r\nType fichier :\t%6x\t\t\t- %lu octets pour le bit 1 de fin du leader"_l1.data(),
      entete.TypeAffiche, ul(OctetsBit(p, true)));
  tape::Ajouter(
      t,
      "\r\nLongueur nom :\t%6d octet(s)\t\t- %lu octets pour l'octet 55h après le leader"_l1.data(),
      entete.LongueurNom, ul(OctetsSynchro(p)));
  tape::Ajouter(t, "\r\n\t\t\t\t\t- %lu octets pour les données du fichier DAI"_l1.data(),
                ul(donnees));
  tape::Ajouter(t, "\r\n\t\t\t\t\t- %d octets pour les %d bits du trailer"_l1.data(),
                int(OctetsTrailer(p)), int(p.NombreMotifsTrailer));
  tape::Ajouter(t, "\r\n\t\t\t\t\t- %d octets pour le bit de fin du trailer"_l1.data(),
                int(OctetsBit(p, true)));
  tape::Ajouter(t, "\r\n\t\t\t\t\t- %d octets pour les %g s de silence après le trailer"_l1.data(),
                int(OctetsSilenceFin(p)), DureeSilenceFin);
  tape::Ajouter(t, "\r\nNom : \"%s\"", entete.NomRecord.c_str());
  return t;
}

}  // namespace sonbrel
