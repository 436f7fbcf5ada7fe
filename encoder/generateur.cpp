#include "encoder/generateur.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "encoder/fichiers.hpp"
#include "encoder/rapport.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/octets.hpp"
#include "tape/plateforme.hpp"

namespace sonbrel {

using namespace tape::litteraux;
using tape::Poser16;
using tape::Poser32;

namespace {

// Everything goes out through one buffer of this size: a few large writes per file.
constexpr std::size_t TailleTamponSortie = std::size_t{1} << 20;

void AjouterEchantillons(std::vector<std::uint8_t>& octets, const ParametresProfil& p,
                         std::uint16_t valeur, std::size_t nombre) {
  for (std::size_t i = 0; i < nombre; ++i) {
    octets.push_back(static_cast<std::uint8_t>(valeur & 0xFF));  // little-endian
    if (OctetsParEchantillon(p) == 2) octets.push_back(static_cast<std::uint8_t>(valeur >> 8));
  }
}

std::vector<std::uint8_t> ConstruireSilence(const ParametresProfil& p, std::uint16_t valeur,
                                            std::size_t echantillons) {
  std::vector<std::uint8_t> octets;
  octets.reserve(echantillons * OctetsParEchantillon(p));
  AjouterEchantillons(octets, p, valeur, echantillons);
  return octets;
}

// Collects the recording and hands it to EcrireFichierWav a megabyte at a time. After a
// failed write nothing more is sent; the failure stays in the context.
class TamponSortie {
 public:
  // Never larger than the recording; left uninitialised, so that a small
  // recording touches only the memory it fills.
  TamponSortie(Contexte& ctx, std::uint64_t total)
      : ctx_(ctx),
        taille_(static_cast<std::size_t>(std::min<std::uint64_t>(total, TailleTamponSortie))),
        octets_(std::make_unique_for_overwrite<std::uint8_t[]>(taille_)) {}

  void Ajouter(std::span<const std::uint8_t> bloc) {
    while (!bloc.empty()) {
      if (rempli_ == taille_) Vider();
      const std::size_t part = std::min(bloc.size(), taille_ - rempli_);
      std::memcpy(octets_.get() + rempli_, bloc.data(), part);
      rempli_ += part;
      bloc = bloc.subspan(part);
    }
  }

  void Repeter(std::span<const std::uint8_t> bloc, std::uint64_t fois) {
    for (std::uint64_t i = 0; i < fois; ++i) Ajouter(bloc);
  }

  void Vider() {
    std::size_t ecrits = 0;
    if (rempli_ > 0 && ctx_.erreurSortie == 0)
      EcrireFichierWav(ctx_, octets_.get(), rempli_, ecrits);
    rempli_ = 0;
  }

 private:
  Contexte& ctx_;
  std::size_t taille_;
  std::unique_ptr<std::uint8_t[]> octets_;
  std::size_t rempli_ = 0;
};

void EcrireEnregistrement(Contexte& ctx, const ParametresProfil& p,
                          std::span<const std::uint8_t> dai, std::uint32_t tailleDonnees) {
  // Every waveform and both silences are built once, then copied as often as needed.
  const auto leader = ConstruireMotif(p, p.MotifLeader);
  const auto bit0 = ConstruireMotif(p, p.MotifBit0);
  const auto bit1 = ConstruireMotif(p, p.MotifBit1);
  const auto trailer = ConstruireMotif(p, p.MotifTrailer);
  const auto silenceDebut = ConstruireSilence(p, p.NiveauSilenceDebut, p.EchantillonsSilenceDebut);
  const auto silenceFin = ConstruireSilence(p, p.NiveauSilenceFin, p.EchantillonsSilenceFin);
  auto octet = [&](TamponSortie& sortie, std::uint8_t valeur) {
    for (int rang = 0; rang < 8; ++rang)
      sortie.Ajouter(tape::BitDeRang(valeur, rang) ? bit1 : bit0);
  };

  TamponSortie sortie(ctx, std::uint64_t{OctetsEnTeteWav} + tailleDonnees);
  sortie.Ajouter(EnTeteWav(p, tailleDonnees));
  sortie.Ajouter(silenceDebut);
  sortie.Repeter(leader, static_cast<std::uint64_t>(NombreMotifsLeader(p)));
  sortie.Ajouter(bit1);  // end of the leader
  octet(sortie, tape::OctetSynchro);
  for (const std::uint8_t valeur : dai) octet(sortie, valeur);
  sortie.Repeter(trailer, p.NombreMotifsTrailer);
  sortie.Ajouter(bit1);  // end of the trailer
  sortie.Ajouter(silenceFin);
  sortie.Vider();
}

void AbandonnerLecture(Contexte& ctx, std::string_view message) {
  ctx.Signaler(message);
  GererFichier(ctx, FermerEntree);
}

}  // namespace

std::vector<std::uint8_t> ConstruireMotif(const ParametresProfil& p, const tape::Motif& motif) {
  std::vector<std::uint8_t> octets;
  octets.reserve(OctetsMotif(p, motif));
  for (std::size_t i = 0; i < motif.paliers.size(); ++i) {
    const bool haut = motif.NiveauPalier(i) == tape::Niveau::Haut;
    AjouterEchantillons(octets, p, haut ? p.NiveauHaut : p.NiveauBas, motif.paliers[i]);
  }
  return octets;
}

std::array<std::uint8_t, OctetsEnTeteWav> EnTeteWav(const ParametresProfil& p,
                                                    std::uint32_t tailleDonnees) {
  std::array<std::uint8_t, OctetsEnTeteWav> e{};
  std::memcpy(&e[0], "RIFF", 4);
  Poser32(&e[4], tailleDonnees + OctetsAvantDonnees);
  std::memcpy(&e[8], "WAVE", 4);
  std::memcpy(&e[12], "fmt ", 4);
  Poser32(&e[16], 16);  // size of the format chunk that follows
  Poser16(&e[20], 1);   // PCM
  Poser16(&e[22], 1);   // mono
  Poser32(&e[24], p.Frequence);
  Poser32(&e[28], p.OctetsParSeconde);
  Poser16(&e[32], static_cast<std::uint16_t>(OctetsParEchantillon(p)));
  Poser16(&e[34], p.BitsParEchantillon);
  std::memcpy(&e[36], "data", 4);
  Poser32(&e[40], tailleDonnees);
  return e;
}

int GenererFichierWav(Contexte& ctx, const ParametresProfil& p) {
  if (ctx.Verbeux) ctx.console.Sortie(LigneBanniere(p));
  if (GererFichier(ctx, OuvrirEntree) == nullptr) {
    ctx.Signaler("Erreur d'ouverture du fichier DAI input, vérifiez le nom."_l1);
    return 0;
  }

  // The whole input is read and sized before the output is created, so that a file that
  // cannot be encoded leaves an existing WAV of that name as it was.
  const std::uint64_t n = TailleFichier(ctx, TailleEntree);
  auto tropLong = [&ctx] {
    AbandonnerLecture(
        ctx, tape::Formater("Fichier DAI input %s trop long : le fichier wav dépasserait 4 Go, il "
                            "n'est pas créé.\n"_l1.data(),
                            tape::NomAffiche(ctx.NomTravail).c_str()));
    return 0;
  };
  // Refused unread when even the shortest bits would not fit.
  if (!TailleDonneesMin(p, n)) return tropLong();
  std::vector<std::uint8_t> dai(static_cast<std::size_t>(n));
  std::size_t lus = 0;
  if (LireFichierDai(ctx, dai.data(), dai.size(), lus) != 1) {
    AbandonnerLecture(
        ctx, tape::Formater("Erreur de lecture du fichier DAI input %s : %lu octets lus sur %lu, "
                            "le fichier wav n'est pas créé.\n"_l1.data(),
                            tape::NomAffiche(ctx.NomTravail).c_str(),
                            static_cast<std::uint64_t>(lus), static_cast<std::uint64_t>(n)));
    return 0;
  }
  // More than the size announced (a kernel file that says 0 bytes, a file still growing):
  // the recording would hold a record cut short.
  std::uint8_t deTrop = 0;
  std::size_t lusDeTrop = 0;
  if (LireFichierDai(ctx, &deTrop, 1, lusDeTrop) == 1) {
    AbandonnerLecture(ctx, tape::Formater("Erreur de lecture du fichier DAI input %s : plus "
                                          "d'octets que les %lu annoncés, le fichier wav n'est "
                                          "pas créé.\n"_l1.data(),
                                          tape::NomAffiche(ctx.NomTravail).c_str(),
                                          static_cast<std::uint64_t>(n)));
    return 0;
  }
  std::uint64_t uns = 0;
  for (const std::uint8_t valeur : dai) uns += static_cast<std::uint64_t>(std::popcount(valeur));
  const auto tailleDonnees = TailleDonnees(p, n, uns);
  if (!tailleDonnees) return tropLong();

  if (GererFichier(ctx, CreerSortie) == nullptr) {
    ctx.Signaler("Erreur d'ouverture du fichier wav en output\n");
    GererFichier(ctx, FermerEntree);
    return 0;
  }
  if (ctx.Verbeux) ctx.console.Sortie(LigneTailleEntree(n) + LigneOctetsLus(lus));

  EcrireEnregistrement(ctx, p, dai, static_cast<std::uint32_t>(*tailleDonnees));
  GererFichier(ctx, FermerEntree);
  GererFichier(ctx, FermerSortie);
  if (ctx.erreurSortie != 0) {
    // A short recording would pass for a whole one: it was removed, and any WAV of
    // that name is left as it was.
    ctx.Signaler(tape::Formater(
        "Erreur d'écriture du fichier wav en output %s : %s, le fichier incomplet est "
        "supprimé.\n"_l1.data(),
        tape::NomAffiche(ctx.NomFichierSortie).c_str(), tape::TexteErreur(ctx.erreurSortie)));
    return 0;
  }
  if (ctx.Verbeux) ctx.console.Sortie(ComposerCompte(p, dai, uns, *tailleDonnees));
  return 1;
}

}  // namespace sonbrel
