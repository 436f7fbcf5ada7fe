#include "decoder/lecture_robuste.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "decoder/bits.hpp"
#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

// The leader cycle of the reference recording, 26 samples at 44100 Hz:
// the speed is given against it.
constexpr double CycleNominal = 26.0 / 44100.0;

double Frequence(const LecteurRobuste& r) {
  return r.Frequence() == 0 ? 44100.0 : static_cast<double>(r.Frequence());
}

// Two records of a side lie this far apart at least, in seconds of
// silence before the leader (half a second after each of sonbrel's): less
// is a pause within one record, a dropout.
constexpr double EntreRecords = 0.25;

// After a record not read whole, whether the header just found lies in what
// is left of it: its name length's checksum wrong, and no silence between
// two records before its leader (none, too short, or one that began where
// that record cannot have ended yet, a dropout or a burst in it), or its
// leader there.
bool DansLeRecordPrecedent(const Contexte& ctx, const LecteurRobuste& r,
                           std::int64_t debutSilence) {
  if (!ctx.PrecedentEnEchec || r.Confirme()) return false;
  const auto silence = static_cast<double>(debutSilence);
  return debutSilence < 0 || silence < ctx.FinMinPrecedent ||
         r.DebutLeader() - silence < EntreRecords * Frequence(r) ||
         r.DebutLeader() < ctx.FinMinPrecedent;
}

// A leader this far from the nominal speed, or whose bits were learned
// shorter than this part of its cycle (a bit is one cycle at the least, in
// halves, and two in every profile), is no record when its header has a
// wrong checksum on its name length: a hum's harmonics or a motor's clicks
// between the records take a leader's shape, some five times slower.
constexpr double VitesseMin = 0.5;
constexpr double VitesseMax = 2;
constexpr double BitMin = 0.75;

bool Invraisemblable(const LecteurRobuste& r) {
  if (r.Confirme()) return false;
  const double vitesse = CycleNominal * Frequence(r) / r.PeriodeLeader();
  const double bit = std::min(r.FormeUn().c1 + r.FormeUn().c2, r.FormeZero().c1 + r.FormeZero().c2);
  return !(vitesse >= VitesseMin && vitesse <= VitesseMax && bit >= BitMin * r.PeriodeLeader());
}

int Pourcent(double marge) {
  return static_cast<int>(std::lround(100 * marge));
}

// Speed against the nominal leader, in percent, at the time base.
double Vitesse(const LecteurRobuste& r) {
  const double cycle = r.PeriodeLeader() * r.Base() / Frequence(r);
  return cycle > 0 ? 100 * CycleNominal / cycle : 0;
}

void TracerLeader(Contexte& ctx, const LecteurRobuste& r) {
  const double f = Frequence(r);
  std::string t =
      tape::Formater("\r\n\tLecture robuste : seuil de silence %.0f, enveloppe %.0f"_l1.data(),
                     r.SeuilSilence(), r.Enveloppe());
  tape::Ajouter(
      t,
      "\r\n\tLecture robuste : leader depuis l'échantillon %lu, %lld cycles de %.2f échantillons (%.1f µs)"_l1
          .data(),
      static_cast<std::uint64_t>(std::floor(std::max(0.0, r.DebutLeader()))) + 1,
      static_cast<long long>(r.CyclesLeader()), r.PeriodeLeader(), 1e6 * r.PeriodeLeader() / f);
  tape::Ajouter(t, "\r\n\tLecture robuste : polarité %s"_l1.data(),
                r.Polarite() == 0
                    ? "normale (un cycle commence par un front montant)"_l1.data()
                    : "inversée (un cycle commence par un front descendant)"_l1.data());
  if (r.EnMoities()) {
    tape::Ajouter(
        t, "%s",
        "\r\n\tLecture robuste : passage du milieu des bits perdu, chaque bit lu comme un cycle, niveau haut + niveau bas"_l1
            .data());
  }
  tape::Ajouter(
      t,
      "\r\n\tLecture robuste : formes apprises, bit 1 = %.2f + %.2f, bit 0 = %.2f + %.2f échantillons"_l1
          .data(),
      r.FormeUn().c1, r.FormeUn().c2, r.FormeZero().c1, r.FormeZero().c2);
  tape::Ajouter(
      t,
      "\r\n\tLecture robuste : vitesse %.1f %% de la nominale (cycle de leader de 589.6 µs)"_l1
          .data(),
      Vitesse(r));
  ctx.Trace(t);
}

int Faute(Contexte& ctx, const char* format) {
  ctx.Erreur(tape::Formater(format, NumeroEchantillon(ctx)));
  return 0;
}

// The checksum of a field with one bit flipped.
std::uint8_t ChecksumAvecInversion(const std::vector<std::uint8_t>& octets, std::size_t n,
                                   std::size_t octet, int rang) {
  std::uint8_t K = tape::ChecksumInitial;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = octets[i];
    if (i == octet) b = static_cast<std::uint8_t>(b ^ (0x80u >> rang));
    tape::CumulerChecksum(K, b);
  }
  return K;
}

}  // namespace

int ChoisirCanalRobuste(Contexte& ctx) {
  FluxEntree::Disposition d = ctx.entree.Dispose();
  if (d.canaux <= 1) return 1;
  const int large = d.canal;
  const std::uint32_t f = ctx.formatWav.Frequence == 0 ? 44100 : ctx.formatWav.Frequence;
  const auto minute = static_cast<std::int64_t>(60) * f;
  // The earliest leader, the first channel of equals.
  int choisi = large;
  bool trouve = false;
  double premier = 0;
  for (int c = 0; c < d.canaux; ++c) {
    d.canal = c;
    if (!ctx.entree.Echantillons(d)) return 0;
    LecteurRobuste lecteur(ctx.formatWav.Frequence);
    if (lecteur.ChercherLeader(ctx.entree, minute) != LecteurRobuste::Resultat::Ok) continue;
    if (!trouve || lecteur.DebutLeader() < premier) {
      choisi = c;
      premier = lecteur.DebutLeader();
      trouve = true;
    }
  }
  d.canal = choisi;
  if (!ctx.entree.Echantillons(d)) return 0;
  if (choisi != large) {
    ctx.Trace(tape::Formater(
        "\nLecture robuste : canal lu %d sur %d, celui où un leader est trouvé"_l1.data(),
        choisi + 1, d.canaux));
  }
  return 1;
}

int PreparerLectureRobuste(Contexte& ctx) {
  if (!ctx.LectureRobuste) return 1;
  ctx.DispositionStricte = ctx.entree.Dispose();
  if (!ChoisirCanalRobuste(ctx)) return 0;
  ctx.robuste.emplace(ctx.formatWav.Frequence);
  return 1;
}

int DetecterLeaderRobuste(Contexte& ctx) {
  LecteurRobuste& r = *ctx.robuste;
  bool passe = false;
  for (;;) {
    const std::uint64_t debut = r.Position();
    const auto resultat = r.ChercherLeader(ctx.entree);
    // A trailer ends where the signal after it stops, as in the strict mode.
    if (r.DebutSilence() >= 0) ctx.FermerTrailer(static_cast<std::uint64_t>(r.DebutSilence()));
    if (resultat != LecteurRobuste::Resultat::Ok) return 0;
    ctx.DebutLeader = static_cast<std::uint64_t>(std::floor(std::max(0.0, r.DebutLeader()))) + 1;
    // After a header passed, a silence from the very start of the search is
    // measured against the bits that header taught, and says nothing.
    const std::int64_t silence =
        passe && r.DebutSilence() <= static_cast<std::int64_t>(debut) + 1 ? -1 : r.DebutSilence();
    if (ctx.DebutLeader >= ctx.RepriseRobuste && !DansLeRecordPrecedent(ctx, r, silence) &&
        !Invraisemblable(r))
      break;
    passe = true;
  }
  if (ctx.Verbeux) TracerLeader(ctx, r);
  return 1;
}

int LireOctetRobuste(Contexte& ctx, std::uint8_t* octet) {
  LecteurRobuste& r = *ctx.robuste;
  if (ctx.Etiqueter) ctx.DebutBit = ctx.DebutOctet = NumeroEchantillon(ctx);
  LecteurRobuste::Octet o;
  switch (r.LireOctet(ctx.entree, o)) {
    case LecteurRobuste::Resultat::Ok:
      *octet = o.valeur;
      ctx.DebutOctet = o.debut;
      ctx.DebutBit = o.debuts[7];
      return 1;
    case LecteurRobuste::Resultat::Fin:
      return Faute(
          ctx,
          "\r\nFonction LectureRobuste : ANOMALIE, fin de fichier atteinte ??? \r\nEchantillon %lu"_l1
              .data());
    case LecteurRobuste::Resultat::Silence:
      break;
  }
  return Faute(
      ctx,
      "\r\nFonction LectureRobuste : ANOMALIE Echantillon %lu, plus de signal : un cycle plus long que tout bit appris !"_l1
          .data());
}

void DebuterBlocRobuste(Contexte& ctx) {
  ctx.robuste->DebuterBloc();
}

void BilanBlocRobuste(Contexte& ctx, std::uint8_t lu, std::uint8_t attendu) {
  const LecteurRobuste& r = *ctx.robuste;
  const auto& incertains = r.Incertains();
  const auto& octets = r.OctetsDuBloc();
  if (octets.empty()) return;
  const std::size_t n = octets.size() - 1;  // the checksum byte is the last
  const bool juste = lu == attendu;
  for (const auto& b : incertains) {
    ctx.Marquer(b.position, b.position,
                [&] { return tape::Formater("Bit incertain (marge %d %%)", Pourcent(b.marge)); });
  }
  std::string t;
  if (ctx.Verbeux) {
    t = tape::Formater(
        "\r\n\tLecture robuste : échantillons %lu à %lu, checksum %s, %zu bit%s incertain%s"_l1
            .data(),
        r.DebutBloc(), r.Position(), juste ? "juste" : "faux", incertains.size(),
        incertains.size() > 1 ? "s" : "", incertains.size() > 1 ? "s" : "");
    tape::Ajouter(t, ", le moins sûr en %lu (marge %d %%), vitesse %.1f %%"_l1.data(),
                  r.PositionMargeMin(), Pourcent(std::min(1.0, r.MargeMin())), Vitesse(r));
  }
  if (!juste) {
    // A suggestion for the person who mends the tape, never applied.
    for (const auto& b : incertains) {
      const bool rend = b.octet == n ? (lu ^ (0x80u >> b.rang)) == attendu
                                     : ChecksumAvecInversion(octets, n, b.octet, b.rang) == lu;
      if (!rend) continue;
      if (ctx.Verbeux) {
        tape::Ajouter(
            t,
            "\r\n\tLecture robuste : inverser le bit %d de l'octet %zu du bloc (échantillon %lu) rendrait le checksum juste"_l1
                .data(),
            b.rang, b.octet, b.position);
      }
      ctx.Marquer(b.position, b.position, [&] {
        return tape::Formater("Inverser ce bit (octet %zu, bit %d) rendrait le checksum juste",
                              b.octet, b.rang);
      });
    }
  }
  ctx.Trace(t);
}

}  // namespace sonbrele
