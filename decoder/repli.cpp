#include "decoder/repli.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/bits.hpp"
#include "decoder/fichier.hpp"
#include "decoder/record.hpp"
#include "tape/console.hpp"
#include "tape/dai.hpp"
#include "tape/latin1.hpp"
#include "tape/plateforme.hpp"

using namespace tape::litteraux;

namespace sonbrele {

// The robust attempt at a record: what it says from its first message on
// and the bytes it writes, held until the fallback has decided.
class Tentative {
 public:
  explicit Tentative(Contexte& ctx)
      : ctx_(ctx), ecran_(ctx.ecran), retenue_(*ctx.ecran, RetenueMax) {
    // A record is at most some 197 KB.
    octets_.reserve(tape::TailleRecordMax);
    ctx_.ecran = &retenue_;
    ctx_.OctetsRetenus = &octets_;
  }
  ~Tentative() {
    Arreter();
    retenue_.Relacher();
  }
  Tentative(const Tentative&) = delete;
  Tentative& operator=(const Tentative&) = delete;

  // The attempt is over: what comes next is said and written at once.
  void Arreter() {
    ctx_.OctetsRetenus = nullptr;
    ctx_.ecran = ecran_;
  }
  // Past the limit the attempt went out as it came: nothing can be withdrawn.
  bool Deborde() const { return retenue_.Deborde(); }
  // Nothing said yet, and the type byte written: the header is found.
  bool HeaderSansMessage() const { return retenue_.SansMessage() && !octets_.empty(); }
  // The robust reading stands: what it said goes out in order, its bytes to
  // the output; its result, 0 when they could not be written.
  int Garder(int resultat) {
    Arreter();
    retenue_.Relacher();
    return Ecrire(octets_, resultat);
  }
  // The strict rule's reading of the whole record stands in its place: the
  // robust attempt's messages are withdrawn, its trace says why, whether
  // the robust reading was whole (and other) or not.
  int Remplacer(const std::vector<std::uint8_t>& octets, bool robusteEntier) {
    Arreter();
    retenue_.RetirerMessages();
    ctx_.Trace(
        std::string(
            robusteEntier
                ? "\r\n\tLecture robuste et règle stricte en désaccord : la lecture stricte du record est gardée."_l1
                : "\r\n\tLecture robuste en échec : la règle stricte lit le record entier."_l1) +
        "\r\n" + std::string(83, '-'));
    return Ecrire(octets, 1);
  }
  const std::vector<std::uint8_t>& Octets() const { return octets_; }

 private:
  // What the attempt says after its first message waits in memory. A
  // record's reading says a few kilobytes; past this much the attempt goes
  // out as it comes and the fallback is not tried, so that the memory stays
  // bounded whatever the recording makes the search say.
  static constexpr std::size_t RetenueMax = std::size_t{1} << 20;

  int Ecrire(const std::vector<std::uint8_t>& octets, int resultat) {
    std::size_t ecrits = 0;
    int etat = 0;
    if (octets.empty() || EcrireFichierDai(ctx_, octets.data(), octets.size(), ecrits, etat) == 1)
      return resultat;
    SignalerEchecEcriture(ctx_);
    return 0;
  }

  Contexte& ctx_;
  tape::Console* ecran_;
  tape::ConsoleRetenue retenue_;
  std::vector<std::uint8_t> octets_;
};

namespace {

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

// A second reading of the input in c, quiet, for the strict rule, so that
// the robust reader keeps its place in the first: the same file opened
// again (not one put in its place since), or the same bytes in memory, the
// samples as the analysis of the first reading set them, on the channel of
// the strict rule, from the first frame. False when it cannot be had.
bool OuvrirSecondeLecture(const Contexte& ctx, Contexte& c) {
  c.NomFichierEntree = ctx.NomFichierEntree;
  c.Etiqueter = ctx.Etiqueter;
  c.ModePrefixe = ctx.ModePrefixe;
  c.PrefixeSortie = ctx.PrefixeSortie;
  c.FaceEntiere = ctx.FaceEntiere;
  c.NumeroRecord = ctx.NumeroRecord;
  c.NomNormalise = ctx.NomNormalise;
  c.RadicalEntree = ctx.RadicalEntree;
  if (ctx.entree.EnMemoire()) {
    c.entree.OuvrirMemoire(ctx.entree.Memoire());
  } else {
    if (ctx.NomFichierEntree.empty() || GererFichier(c, tape::OuvrirEntree) == nullptr)
      return false;
    const tape::IdentiteFichier* a = ctx.entree.Identite();
    const tape::IdentiteFichier* b = c.entree.Identite();
    if (a == nullptr || b == nullptr || !(*a == *b)) return false;
  }
  c.formatWav = ctx.formatWav;
  c.seuils = ctx.seuils;
  c.DebutEchantillons = ctx.DebutEchantillons;
  return c.entree.Echantillons(ctx.DispositionStricte);
}

// The second reading's input buffer: a quarter of the first's, so that
// both readings stay within the memory of one.
constexpr std::size_t TamponSecond = FluxEntree::TailleTampon / 4;

// The strict rule's reading of the record beside the robust one.
struct LectureStricte {
  tape::ConsoleMuette muette;
  Contexte c{muette, FluxSortie::TailleTamponDefaut, TamponSecond};
  std::vector<std::uint8_t> octets;
  int resultat = 0;
};

// Where the strict rule reads a record of a side: the file opened a second
// time, so that the robust reader keeps its place in the first.
struct LectureDeFace {
  std::uint64_t debut;   // the frame where the search began
  std::uint64_t header;  // where the robust reader's header ended
  double tolerance;      // in frames, the same header
  std::string NomNormalise;
  std::string RadicalEntree;
};

// The strict rule's search from the frame where the robust one began and its
// reading of the record, quiet, into c; true when it reads the record whole
// and finds the robust reader's header, or an earlier one whose record holds
// the robust reader's header in its bytes (that one was in its data).
bool LireFaceEnStrict(const Contexte& ctx, Contexte& c, const LectureDeFace& l,
                      std::vector<std::uint8_t>& octets) {
  if (!OuvrirSecondeLecture(ctx, c)) return false;
  // No further than the end of the samples: the frame is one of theirs.
  const auto octet = static_cast<std::int64_t>(l.debut) * c.entree.OctetsParTrame();
  if (!c.entree.Positionner(ctx.DispositionStricte.debut + octet)) return false;
  c.NomNormalise = l.NomNormalise;
  c.RadicalEntree = l.RadicalEntree;
  c.sortie.OuvrirMemoire(octets);
  std::uint8_t type = 0;
  c.ErreursTues = c.NumeroRecord > 1;
  const int trouve = ChercherRecord(c, type);
  c.ErreursTues = false;
  if (!trouve) return false;
  const double ecart = static_cast<double>(NumeroEchantillon(c)) - static_cast<double>(l.header);
  const bool meme = std::abs(ecart) <= l.tolerance;
  if (!meme && ecart > 0) return false;
  const int resultat = DecoderRecord(c, type);
  if (!meme && static_cast<double>(NumeroEchantillon(c)) < static_cast<double>(l.header))
    return false;
  // The trailer's label ends where the strict rule sees it end.
  if (resultat == 1) MesurerTrailer(c);
  c.sortie.Fermer();
  return resultat == 1;
}

// The fewest bytes a record that failed has yet to give after the byte being
// read, from what it wrote: each length once its checksum was right, the
// bytes read of the block (lus), the checksums and lengths still to come.
// Offsets: 0 type, 1-2 LgNom, 3 K1, the name, K2, L1, K3, block 4, K4, L2,
// K5, block 6 (written even when it fails), K6.
std::uint64_t OctetsRestants(const std::vector<std::uint8_t>& o, unsigned lus) {
  const auto longueur = [&o](std::size_t i) {
    return static_cast<std::uint64_t>(o[i]) << 8 | o[i + 1];
  };
  const auto reste = [lus](std::uint64_t L) { return L - std::min<std::uint64_t>(lus, L); };
  if (o.size() < 4) return 9;
  const std::uint64_t N = longueur(1);
  if (o.size() < 5 + N) return reste(N) + 8;
  if (o.size() < 8 + N) return 5;
  const std::uint64_t L1 = longueur(5 + N);
  if (o.size() < 9 + N + L1) return reste(L1) + 4;
  if (o.size() < 12 + N + L1) return 1;
  return reste(longueur(9 + N + L1));
}

// The bits of what is left of a record may run this much faster than the
// shapes learned at its leader (drift, wow).
constexpr double MargeVitesse = 0.8;

// The strict reading c stands for the record: its labels (from the
// record's first, etiquettes), trailer and names.
void PrendreLectureStricte(Contexte& ctx, const Contexte& c, std::size_t etiquettes) {
  ctx.Etiquettes.resize(etiquettes);
  ctx.Etiquettes.insert(ctx.Etiquettes.end(), c.Etiquettes.begin(), c.Etiquettes.end());
  ctx.TrailerOuvert = c.TrailerOuvert;
  ctx.Trailer = etiquettes + c.Trailer;
  ctx.NomNormalise = c.NomNormalise;
  ctx.RadicalEntree = c.RadicalEntree;
}

}  // namespace

int LireRecordAvecRepli(Contexte& ctx) {
  ctx.LuParRepli = false;
  if (!ctx.robuste) return TraiterFichierDAI(ctx);
  const EtatLecture avant = Etat(ctx);
  const std::size_t etiquettes = ctx.Etiquettes.size();
  // The strict rule reads the record too, whole or not: where it gives the
  // record whole, -r gives its bytes, also when the robust reading was whole
  // and other (the type byte has no checksum). On a second reading of the
  // input it reads in a thread of its own beside the robust reader, else
  // after it.
  auto stricte = std::make_unique<LectureStricte>();
  const bool aCote = OuvrirSecondeLecture(ctx, stricte->c);
  std::atomic<bool> strictEntier = false;
  tape::Fil fil;
  bool enFil = false;
  if (aCote) {
    stricte->octets.reserve(tape::TailleRecordMax);
    stricte->c.sortie.OuvrirMemoire(stricte->octets);
    const auto lire = [&s = *stricte, &strictEntier] {
      s.resultat = TraiterFichierDAI(s.c);
      if (s.resultat == 1) strictEntier.store(true, std::memory_order_release);
    };
    // Without threads, first: its outcome may spare the robust reading.
    enFil = ctx.robuste->ModeFils() != LecteurRobuste::Fils::EnLigne && fil.Lancer(lire);
    if (!enFil) lire();
  }
  Tentative tentative(ctx);
  // Once the strict reading has the record whole, what a single record
  // read without trace or labels gives is settled, as long as the robust
  // attempt has found its header and said nothing: whole with the same
  // bytes, it would give the strict reading's bytes, names and status; any
  // other way, the strict reading stands. There the robust reader stops.
  if (aCote && !ctx.Verbeux && !ctx.Etiqueter && !ctx.FaceEntiere && !ctx.RobusteJusquAuBout) {
    ctx.robuste->Interrompre([&] {
      return strictEntier.load(std::memory_order_acquire) && tentative.HeaderSansMessage();
    });
  }
  const int resultat = TraiterFichierDAI(ctx);
  if (ctx.robuste) ctx.robuste->Interrompre({});
  tentative.Arreter();
  fil.Joindre();
  if (tentative.Deborde()) return tentative.Garder(resultat);
  const auto differe = [&](const std::vector<std::uint8_t>& stricts) {
    return resultat != 1 || stricts != tentative.Octets();
  };
  if (aCote) {
    const Contexte& c = stricte->c;
    if (stricte->resultat != 1 || !differe(stricte->octets)) return tentative.Garder(resultat);
    PrendreLectureStricte(ctx, c, etiquettes);
  } else {
    // The input itself read again from its first frame.
    const EtatLecture robuste = Etat(ctx);
    const auto debutMarques = ctx.Etiquettes.begin() + static_cast<std::ptrdiff_t>(etiquettes);
    std::vector<Etiquette> marques(debutMarques, ctx.Etiquettes.end());
    ctx.Etiquettes.resize(etiquettes);
    Remettre(ctx, avant);
    stricte->octets.reserve(tape::TailleRecordMax);
    if (LireEnStrict(ctx, stricte->octets) != 1 || !differe(stricte->octets)) {
      // Everything as the robust reader left it.
      ctx.Etiquettes.resize(etiquettes);
      ctx.Etiquettes.insert(ctx.Etiquettes.end(), marques.begin(), marques.end());
      Remettre(ctx, robuste);
      return tentative.Garder(resultat);
    }
  }
  // The record is read: what the robust attempt found wrong is no fault of
  // the file.
  ctx.PremierMessage = avant.PremierMessage;
  ctx.LuParRepli = true;
  return tentative.Remplacer(stricte->octets, resultat == 1);
}

RecordDeFace::RecordDeFace(Contexte& ctx)
    : ctx_(ctx),
      debut_(NumeroEchantillon(ctx)),
      etiquettes_(ctx.Etiquettes.size()),
      premierMessage_(ctx.PremierMessage) {
  ctx_.LuParRepli = false;
  if (ctx_.robuste) tentative_ = std::make_unique<Tentative>(ctx_);
}

RecordDeFace::~RecordDeFace() = default;

void RecordDeFace::Relacher() {
  tentative_.reset();
}

int RecordDeFace::Decoder(std::uint8_t type) {
  if (!tentative_) return DecoderRecord(ctx_, type);
  // Four leader cycles either way: the same header, read by both rules.
  const LectureDeFace l{debut_, NumeroEchantillon(ctx_), 4 * ctx_.robuste->PeriodeLeader(),
                        ctx_.NomNormalise, ctx_.RadicalEntree};
  // The shortest bit as learned at the leader: where the record fails, the
  // time base may have followed the damage.
  const LecteurRobuste& r = *ctx_.robuste;
  const double bit =
      r.Base() * std::min(r.FormeUn().c1 + r.FormeUn().c2, r.FormeZero().c1 + r.FormeZero().c2);
  const int resultat = DecoderRecord(ctx_, type);
  ctx_.FinMinPrecedent = 0;
  if (resultat != 1) {
    ctx_.FinMinPrecedent =
        static_cast<double>(NumeroEchantillon(ctx_)) +
        MargeVitesse * 8 * bit *
            static_cast<double>(OctetsRestants(tentative_->Octets(), ctx_.OctetsLus));
  }
  tentative_->Arreter();
  if (tentative_->Deborde()) return tentative_->Garder(resultat);
  tape::ConsoleMuette muette;
  Contexte c(muette, FluxSortie::TailleTamponDefaut, TamponSecond);
  std::vector<std::uint8_t> stricts;
  stricts.reserve(tape::TailleRecordMax);
  if (!LireFaceEnStrict(ctx_, c, l, stricts) || (resultat == 1 && stricts == tentative_->Octets()))
    return tentative_->Garder(resultat);
  PrendreLectureStricte(ctx_, c, etiquettes_);
  ctx_.PremierMessage = premierMessage_;
  // The robust search goes on after the record the strict rule read.
  ctx_.RepriseRobuste = NumeroEchantillon(c);
  ctx_.LuParRepli = true;
  return tentative_->Remplacer(stricts, resultat == 1);
}

}  // namespace sonbrele
