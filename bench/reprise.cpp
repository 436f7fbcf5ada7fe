// Whether the robust reader finds the bits again after a stretch it cannot
// read: seeded records of 1 to 2 KiB through dropouts under noise, each
// decoded from memory with -r and compared with the record byte for byte.
// Prints one line per case (the bytes wrong, the first of them, the first
// message) and the counts per kind.
//
//   reprise [CASES [FIRST [DIR]]]   CASES per kind (30), seeds from FIRST (1);
//                                   with DIR, each case's WAV and DAI files
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decodage.hpp"
#include "decoder/flux.hpp"
#include "decoder/robuste.hpp"
#include "degats.hpp"
#include "tape/dai.hpp"

namespace {

namespace degat = essai::degat;

// A draw from a seed, the same on every platform.
struct Tirage {
  std::uint64_t etat;
  double Reel(double a, double b) {
    etat = etat * 6364136223846793005ull + 1442695040888963407ull;
    return a + (b - a) * static_cast<double>(etat >> 11) * 0x1p-53;
  }
  std::size_t Entier(std::size_t a, std::size_t b) {
    return a + static_cast<std::size_t>(Reel(0, 1) * static_cast<double>(b - a + 1));
  }
};

std::vector<std::uint8_t> Record(Tirage& t) {
  std::vector<std::uint8_t> bloc(t.Entier(1024, 2048));
  for (auto& b : bloc) b = static_cast<std::uint8_t>(t.Entier(0, 255));
  const std::vector<std::uint8_t> nom = {'R', 'E', 'P', 'R', 'I', 'S', 'E'};
  const std::vector<std::uint8_t> fin = {0x00, 0xFF, 0x55, 0xAA};
  return tape::ComposerRecord('1', nom, bloc, fin);
}

struct Cas {
  std::string nom;
  const essai::Minutage* minutage;
  std::vector<std::uint8_t> record;
  std::vector<degat::Etape> chaine;
};

// A time in the record's data block, from its 20th byte to its last 20.
double DansLeBloc(Tirage& t, const Cas& c) {
  const std::size_t j = t.Entier(20, c.record.size() - 20);
  return essai::InstantOctet(c.record, *c.minutage, j) + t.Reel(0, 0.01);
}

std::string Texte(const char* format, double a, double b) {
  char s[96];
  std::snprintf(s, sizeof s, format, a, b);
  return s;
}

// Kind 0: wow, a few dropouts, pink noise. Kind 1: one dropout under white
// noise, F1R1V1 or the DAI's timings. Kind 2: a short dropout under
// moderate noise. Kind 3: a stretch of noise alone.
Cas Fabriquer(int sorte, std::uint32_t graine) {
  Tirage t{graine * 2654435761ull + static_cast<std::uint64_t>(sorte)};
  Cas c;
  c.minutage = &essai::MinutageF1R1V1;
  if (sorte == 1 && t.Reel(0, 1) < 0.5) c.minutage = &essai::MinutageDai;
  c.record = Record(t);
  c.chaine.push_back(degat::Niveau(-6));
  std::string d;
  if (sorte == 0) {
    c.chaine.push_back(degat::Pleurage(0.015, 1));
    const std::size_t n = t.Entier(1, 4);
    for (std::size_t k = 0; k < n; ++k) {
      const double duree = t.Reel(0.001, 0.008), niveau = t.Reel(-30, -15);
      c.chaine.push_back(degat::Coupures({DansLeBloc(t, c)}, duree, niveau, 0.0005));
      d += Texte("_%.1fms%.0fdB", duree * 1000, niveau);
    }
    c.chaine.push_back(degat::BruitRose(18, graine));
    c.nom = "pleurage_rose18" + d;
  } else if (sorte == 1) {
    const double duree = t.Reel(0.002, 0.008), niveau = t.Reel(-40, -15);
    c.chaine.push_back(degat::Coupures({DansLeBloc(t, c)}, duree, niveau, 0.0005));
    c.chaine.push_back(degat::BruitBlanc(20, graine));
    c.nom =
        std::string(c.minutage->nom) + "_blanc20" + Texte("_%.1fms%.0fdB", duree * 1000, niveau);
  } else if (sorte == 2) {
    const double duree = t.Reel(0.001, 0.003), niveau = t.Reel(-30, -20);
    const double snr = t.Reel(22, 30);
    c.chaine.push_back(degat::Coupures({DansLeBloc(t, c)}, duree, niveau, 0.0005));
    c.chaine.push_back(degat::BruitBlanc(snr, graine));
    c.nom = Texte("court_blanc%.0f_%.1fms", snr, duree * 1000) + Texte("%.0fdB", niveau, 0);
  } else {
    const double duree = t.Reel(0.015, 0.025);
    c.chaine.push_back(degat::Coupures({DansLeBloc(t, c)}, duree, -120, 0));
    c.chaine.push_back(degat::BruitBlanc(t.Reel(20, 30), graine));
    c.nom = Texte("bruit_seul_%.1fms", duree * 1000, 0);
  }
  c.nom = std::to_string(graine) + "_" + c.nom;
  return c;
}

// The robust reader's bytes over the whole record, as it reads on through a
// block whose checksum fails: how many differ, the uncertain bits, the speed
// it ends at.
struct Lecture {
  std::size_t faux = 0;
  std::size_t incertains = 0;
  double base = 0;
};

Lecture LireTout(const std::string& wav, const Cas& c, bool detail) {
  const auto& record = c.record;
  Lecture l;
  const std::string_view echantillons = std::string_view(wav).substr(44);
  sonbrele::FluxEntree entree;
  entree.OuvrirMemoire(
      {reinterpret_cast<const std::uint8_t*>(echantillons.data()), echantillons.size()});
  sonbrele::LecteurRobuste lecteur(44100, sonbrele::LecteurRobuste::Fils::EnLigne);
  if (lecteur.ChercherLeader(entree) != sonbrele::LecteurRobuste::Resultat::Ok) {
    l.faux = record.size();
    return l;
  }
  sonbrele::LecteurRobuste::Octet o;
  lecteur.DebuterBloc();
  for (std::size_t j = 0; j <= record.size(); ++j) {
    if (lecteur.LireOctet(entree, o) != sonbrele::LecteurRobuste::Resultat::Ok) {
      l.faux += record.size() + 1 - j;
      break;
    }
    if (j > 0 && o.valeur != record[j - 1]) ++l.faux;
    if (detail && j > 0 && l.faux > 0 && l.faux < 40) {
      float m = 1;
      for (float x : o.marges) m = std::min(m, x);
      std::printf("  byte %zu at %.0f read at %llu: %02X for %02X, margin %.2f, speed %.1f %%\n",
                  j - 1, essai::InstantOctet(record, *c.minutage, j - 1) * 44100,
                  static_cast<unsigned long long>(o.debut), o.valeur, record[j - 1], m,
                  100 / lecteur.Base());
    }
  }
  l.incertains = lecteur.Incertains().size();
  l.base = lecteur.Base();
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  const int nombre = argc > 1 ? std::stoi(argv[1]) : 30;
  const auto premier = static_cast<std::uint32_t>(argc > 2 ? std::stoul(argv[2]) : 1);
  const std::filesystem::path dossier = argc > 3 ? argv[3] : "";
  if (!dossier.empty()) std::filesystem::create_directories(dossier);
  // REPRISE_DETAIL=SEED: the bytes of that case around the first wrong one.
  const char* d = std::getenv("REPRISE_DETAIL");
  const int detail = d ? std::atoi(d) : -1;
  const char* sortes[] = {"wow, dropouts, pink noise 18 dB", "one dropout, white noise 20 dB",
                          "a short dropout, moderate noise", "noise alone for 15 to 25 ms"};
  for (int sorte = 0; sorte < 4; ++sorte) {
    int exacts = 0;
    for (int k = 0; k < nombre; ++k) {
      const Cas c = Fabriquer(sorte, premier + static_cast<std::uint32_t>(k));
      const std::string wav =
          essai::EnWav(essai::Appliquer(essai::Synthetiser(c.record, *c.minutage), c.chaine));
      if (!dossier.empty()) {
        std::ofstream(dossier / (c.nom + ".wav"), std::ios::binary)
            .write(wav.data(), static_cast<std::streamsize>(wav.size()));
        std::ofstream(dossier / (c.nom + ".dai"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.record.data()),
                   static_cast<std::streamsize>(c.record.size()));
      }
      const auto d = essai::DecoderEnMemoire(wav, true);
      std::size_t faux = 0, premierFaux = d.dai.size();
      for (std::size_t j = 0; j < std::max(d.dai.size(), c.record.size()); ++j) {
        const bool juste = j < d.dai.size() && j < c.record.size() && d.dai[j] == c.record[j];
        if (!juste && faux++ == 0) premierFaux = j;
      }
      const bool exact = d.resultat == 1 && faux == 0;
      exacts += exact;
      const Lecture l = LireTout(wav, c, detail == static_cast<int>(premier) + k);
      std::printf(
          "%-4s %-48s %5zu of %5zu bytes out, read through: %4zu wrong, %4zu uncertain, "
          "speed %5.1f %%  %s\n",
          exact ? "ok" : "LOST", c.nom.c_str(), premierFaux, c.record.size(), l.faux, l.incertains,
          100 / l.base, essai::PremiereLigne(d.erreur).substr(0, 60).c_str());
    }
    std::printf("%s: %d of %d exact\n\n", sortes[sorte], exacts, nombre);
    std::fflush(stdout);
  }
  return 0;
}
