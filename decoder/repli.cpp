#include "decoder/repli.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/fichier.hpp"
#include "decoder/record.hpp"
#include "tape/console.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

// What the robust attempt says after its first message is held until the
// decision. A record's reading says a few kilobytes; past this much the
// attempt is let out as it goes and the fallback is not tried, so that the
// memory stays bounded whatever the recording makes the search say.
constexpr std::size_t RetenueMax = std::size_t{1} << 20;

// What reading a record changes in the context, besides the files and the
// labels.
struct EtatLecture {
  std::string NomNormalise;
  std::string RadicalEntree;
  std::string PremierMessage;
  std::string PremiereErreur;
  std::uint64_t DebutLeader = 0;
  std::uint64_t DebutBit = 0;
  std::uint64_t DebutOctet = 0;
  bool TrailerOuvert = false;
  std::size_t Trailer = 0;
  unsigned OctetsLus = 0;
  std::uint8_t ChecksumCalcule = 0;
  bool SignalDetecte = false;
};

EtatLecture Etat(const Contexte& ctx) {
  return {ctx.NomNormalise, ctx.RadicalEntree, ctx.PremierMessage,  ctx.PremiereErreur,
          ctx.DebutLeader,  ctx.DebutBit,      ctx.DebutOctet,      ctx.TrailerOuvert,
          ctx.Trailer,      ctx.OctetsLus,     ctx.ChecksumCalcule, ctx.SignalDetecte};
}

void Remettre(Contexte& ctx, const EtatLecture& e) {
  ctx.NomNormalise = e.NomNormalise;
  ctx.RadicalEntree = e.RadicalEntree;
  ctx.PremierMessage = e.PremierMessage;
  ctx.PremiereErreur = e.PremiereErreur;
  ctx.DebutLeader = e.DebutLeader;
  ctx.DebutBit = e.DebutBit;
  ctx.DebutOctet = e.DebutOctet;
  ctx.TrailerOuvert = e.TrailerOuvert;
  ctx.Trailer = e.Trailer;
  ctx.OctetsLus = e.OctetsLus;
  ctx.ChecksumCalcule = e.ChecksumCalcule;
  ctx.SignalDetecte = e.SignalDetecte;
}

// The strict rule's reading from the first frame, on the channel it takes,
// saying nothing, its bytes into octets; 1 when the record came whole.
int LireEnStrict(Contexte& ctx, std::vector<std::uint8_t>& octets) {
  // First: the robust reader may hold the input through a thread of its own.
  ctx.robuste.reset();
  if (!ctx.entree.Echantillons(ctx.DispositionStricte)) return 0;
  tape::ConsoleMuette muette;
  tape::Console* const ecran = ctx.ecran;
  const int verbeux = ctx.Verbeux;
  ctx.ecran = &muette;
  ctx.Verbeux = 0;
  ctx.OctetsRetenus = &octets;
  const int resultat = TraiterFichierDAI(ctx);
  ctx.OctetsRetenus = nullptr;
  ctx.Verbeux = verbeux;
  ctx.ecran = ecran;
  return resultat;
}

}  // namespace

int LireRecordAvecRepli(Contexte& ctx) {
  ctx.LuParRepli = false;
  if (!ctx.robuste) return TraiterFichierDAI(ctx);
  const EtatLecture avant = Etat(ctx);
  const auto etiquettes = static_cast<std::ptrdiff_t>(ctx.Etiquettes.size());
  tape::Console* const ecran = ctx.ecran;
  tape::ConsoleRetenue retenue(*ecran, RetenueMax);
  // A record is at most some 197 KB: its bytes wait in memory.
  std::vector<std::uint8_t> octets;
  ctx.ecran = &retenue;
  ctx.OctetsRetenus = &octets;
  int resultat = TraiterFichierDAI(ctx);
  ctx.OctetsRetenus = nullptr;
  ctx.ecran = ecran;
  if (resultat != 1 && !retenue.Deborde()) {
    const EtatLecture robuste = Etat(ctx);
    std::vector<Etiquette> marques(ctx.Etiquettes.begin() + etiquettes, ctx.Etiquettes.end());
    ctx.Etiquettes.resize(static_cast<std::size_t>(etiquettes));
    Remettre(ctx, avant);
    std::vector<std::uint8_t> stricts;
    if (LireEnStrict(ctx, stricts) == 1) {
      // The record is read: what the robust attempt found wrong is no
      // fault of the file.
      ctx.PremierMessage = avant.PremierMessage;
      retenue.RetirerMessages();
      ctx.Trace(std::string(
                    "\r\n\tLecture robuste en échec : la règle stricte lit le record entier."_l1) +
                "\r\n" + std::string(83, '-'));
      octets = std::move(stricts);
      ctx.LuParRepli = true;
      resultat = 1;
    } else {
      // Everything as the robust reader left it.
      ctx.Etiquettes.resize(static_cast<std::size_t>(etiquettes));
      ctx.Etiquettes.insert(ctx.Etiquettes.end(), marques.begin(), marques.end());
      Remettre(ctx, robuste);
    }
  }
  retenue.Relacher();
  std::size_t ecrits = 0;
  int etat = 0;
  if (!octets.empty() && EcrireFichierDai(ctx, octets.data(), octets.size(), ecrits, etat) != 1) {
    SignalerEchecEcriture(ctx);
    resultat = 0;
  }
  return resultat;
}

}  // namespace sonbrele
