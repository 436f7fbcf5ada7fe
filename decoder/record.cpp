#include "decoder/record.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "decoder/bits.hpp"
#include "decoder/blocs.hpp"
#include "decoder/fichier.hpp"
#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"
#include "tape/signal.hpp"

using namespace tape::litteraux;

namespace sonbrele {

namespace {

const std::string SEP = "\r\n" + std::string(83, '-');

unsigned short Hex(unsigned valeur) {
  return static_cast<unsigned short>(valeur);
}

std::string Echantillon(const Contexte& ctx) {
  return tape::Formater("\r\n\tEchantillon N° : %lu"_l1.data(), NumeroEchantillon(ctx));
}

bool Enregistrer(Contexte& ctx, const std::uint8_t* octets, std::size_t nombre) {
  std::size_t ecrits = 0;
  int etat = 0;
  return EcrireFichierDai(ctx, octets, nombre, ecrits, etat) == 1;
}

// A length field as on tape: high byte, low byte, checksum.
bool EnregistrerLongueur(Contexte& ctx, std::uint16_t L, std::uint8_t lu) {
  const std::uint8_t octets[3] = {static_cast<std::uint8_t>(L >> 8),
                                  static_cast<std::uint8_t>(L & 0xFF), lu};
  return Enregistrer(ctx, octets, sizeof octets);
}

int EchecEnregistrement(Contexte& ctx, std::string_view message) {
  ctx.Erreur(message);
  return 0;
}

// The label track's account of the record, one label a block: each runs
// from the end of the previous one to where this one ended.
class Reperes {
 public:
  explicit Reperes(Contexte& ctx) : ctx_(ctx), debut_(NumeroEchantillon(ctx)) {}
  template <class Texte>
  void Marquer(Texte&& texte) {
    const std::uint64_t fin = NumeroEchantillon(ctx_);
    ctx_.Marquer(debut_, fin, std::forward<Texte>(texte));
    debut_ = fin;
  }

 private:
  Contexte& ctx_;
  std::uint64_t debut_;
};

// How a checksum compared, for the labels.
std::string Issue(bool juste, std::uint8_t calcule, std::uint8_t lu) {
  if (juste) return "checksum OK";
  if (lu == calcule) return "checksum illisible";
  return tape::Formater("checksum faux (calculé %02XH, lu %02XH)"_l1.data(), calcule, lu);
}

std::string Pluriel(unsigned n, const char* mot) {
  return tape::Formater("%u %s%s", n, mot, n > 1 ? "s" : "");
}

// A name or data block, for the labels: what it holds and its checksum, or
// how far it was read.
std::string Contenu(const Contexte& ctx, bool juste, std::uint16_t L, const std::string& quoi,
                    std::uint8_t lu) {
  if (ctx.OctetsLus < L) {
    return Pluriel(ctx.OctetsLus, "octet") + (ctx.OctetsLus > 1 ? " lus" : " lu") + " sur " +
           std::to_string(L);
  }
  return quoi + ", " + Issue(juste, ctx.ChecksumCalcule, lu);
}

// The texts of a data block's length field (blocks 3 and 5), which differ in
// their wording only.
struct TextesLongueurBloc {
  int numero;
  std::string_view illisible;
  std::string_view trace;  // with the length
  std::string_view checksumIllisible;
  std::string_view checksumFaux;  // with the computed and the read checksum
  std::string_view echecEnregistrement;
};

// Reads, checks and writes the length field of a data block; 1 with its
// value in L and its checksum in lu.
int LireLongueurBloc(Contexte& ctx, Reperes& reperes, const TextesLongueurBloc& textes,
                     std::uint16_t& L, std::uint8_t& lu) {
  std::uint8_t K = 0;
  if (!LireLongueur(ctx, L, K)) {
    ctx.Erreur(textes.illisible);
    reperes.Marquer([&] { return tape::Formater("BLOC %d : longueur illisible", textes.numero); });
    return 0;
  }
  ctx.Trace(SEP + tape::Formater(textes.trace.data(), L));
  const int juste = VerifierChecksum(ctx, lu, K);
  reperes.Marquer([&] {
    return tape::Formater("BLOC %d : longueur %u, ", textes.numero, unsigned{L}) +
           Issue(juste == 1, K, lu);
  });
  if (!juste) {
    if (lu == K) {
      ctx.Erreur(std::string(textes.checksumIllisible) + Echantillon(ctx));
    } else {
      ctx.Erreur(tape::Formater(textes.checksumFaux.data(), Hex(K), Hex(lu)) + Echantillon(ctx));
    }
    return 0;
  }
  ctx.Trace(tape::Formater("\r\n\tCheckSum lu = %hX (OK)"_l1.data(), Hex(lu)) + Echantillon(ctx));
  if (!EnregistrerLongueur(ctx, L, lu)) return EchecEnregistrement(ctx, textes.echecEnregistrement);
  return 1;
}

// The record after its header: the type byte written, then the six blocks.
int LireRecord(Contexte& ctx, std::uint8_t type) {
  // Room for the longest block and its checksum byte, reused for every field.
  std::vector<std::uint8_t> TamponBloc(tape::LongueurBlocMax + 1);
  std::uint8_t* const tampon = TamponBloc.data();
  Reperes reperes(ctx);

  std::string trace = tape::Formater("\r\n\tType fichier : %hX"_l1.data(), Hex(type));
  if (ctx.ModePrefixe) ctx.NomNormalise = tape::Formater("_%hX"_l1.data(), Hex(type));
  tape::Ajouter(
      trace,
      "\r\n\tFin du header en : %lu (début du dernier état bas de l'octet donnant le type de fichier.)"_l1
          .data(),
      NumeroEchantillon(ctx));
  ctx.Trace(trace);
  if (!Enregistrer(ctx, &type, 1)) {
    return EchecEnregistrement(
        ctx,
        "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement du type de fichier !\n"_l1);
  }

  // Block 1: the name length.
  std::uint16_t L = 0;
  std::uint8_t K = 0;
  std::uint8_t lu = 0;
  ctx.Trace(
      SEP +
      std::string("\r\nBLOC N°1 : lecture de la longueur du nom de fichier et de son checksum"_l1));
  if (!LireLongueur(ctx, L, K)) {
    ctx.Erreur(
        "\r\nFonction TraiterFichierDAI : ANOMALIE, impossible de lire le bloc contenant la longueur du nom !"_l1);
    reperes.Marquer("BLOC 1 : longueur du nom illisible");
    return 0;
  }
  ctx.Trace(tape::Formater("\r\n\tLgNom = %hX"_l1.data(), L));
  const auto apresLgNom = [&ctx] {
    return tape::Formater(
        "\r\n\tN° d'échantillon après lecture du checksum de la longueur du nom de fichier : %lu"_l1
            .data(),
        NumeroEchantillon(ctx));
  };
  const int lgNomJuste = VerifierChecksum(ctx, lu, K);
  reperes.Marquer([&] {
    return tape::Formater("BLOC 1 : longueur du nom %u, ", unsigned{L}) +
           Issue(lgNomJuste == 1, K, lu);
  });
  if (!lgNomJuste) {
    if (lu == K) {
      ctx.Erreur(std::string("\r\n\tImpossible de lire le checksum LgNom"_l1) + Echantillon(ctx));
    } else {
      ctx.Erreur(
          tape::Formater(
              "\r\n\tChecksums LgNom calculé %hX différent de checksum lu %hX  :-("_l1.data(),
              Hex(K), Hex(lu)) +
          apresLgNom());
    }
    return 0;
  }
  ctx.Trace(tape::Formater(
                "\r\n\tCheckSum LgNom lu = %hX \r\n\tCheckSum LgNom calculé = %hX (OK)"_l1.data(),
                Hex(lu), Hex(K)) +
            apresLgNom());
  if (!EnregistrerLongueur(ctx, L, lu)) {
    return EchecEnregistrement(
        ctx,
        "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement de la longueur de nom et de son checksum\n"_l1);
  }

  // Block 2: the name.
  ctx.Trace(SEP + std::string("\r\nBLOC N°2 : lecture du nom de fichier et de son checksum"_l1));
  const int nomJuste = LireBloc(ctx, L, tampon, lu);
  // Shown and used as text up to its first zero byte; written whole.
  const auto nom = [tampon, L] {
    return std::string(tampon, std::find(tampon, tampon + L, std::uint8_t{0}));
  };
  reperes.Marquer([&] {
    const std::string n = nom();
    return "BLOC 2 : " + Contenu(ctx, nomJuste == 1, L, n.empty() ? "nom vide" : "nom " + n, lu);
  });
  if (!nomJuste) {
    ctx.Erreur(
        "\r\n***\r\nFonction TraiterFichierDAI : ANOMALIE, pb lors de la lecture du nom de fichier ou de son checksum, voir messages ci-dessus."_l1);
    ctx.Erreur(SEP);
    return 0;
  }
  ctx.Trace(std::string("\r\n\tNom fichier ="_l1) + nom());
  if (ctx.ModePrefixe) CompleterNomNormalise(ctx, nom());
  ctx.Trace(tape::Formater("\r\n\tCheckSum lu = %hX (OK)"_l1.data(), Hex(lu)) +
            tape::Formater("\r\n\tN° d'échantillon après lecture du nom de fichier : %lu"_l1.data(),
                           NumeroEchantillon(ctx)));
  tampon[L] = lu;
  if (!Enregistrer(ctx, tampon, L + 1u)) {
    return EchecEnregistrement(
        ctx,
        "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement du nom de fichier et de son checksum\n"_l1);
  }

  // Block 3: the length of block 4.
  const TextesLongueurBloc bloc3 = {
      3,
      "\r\nFonction TraiterFichierDAI : ANOMALIE, impossible de lire le bloc contenant la longueur du bloc 1"_l1,
      "\r\nBLOC N°3 : lecture de la longueur de bloc et de son checksum\r\n\tLgBlock = %hX"_l1,
      "\r\n\tImpossible de lire le checksum de longueur de bloc"_l1,
      "\r\n\tLgBloc : checksums calculé %hX différent de checksum lu %hX  :-("_l1,
      "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement de la longueur du bloc 4 et de son checksum\n"_l1,
  };
  if (!LireLongueurBloc(ctx, reperes, bloc3, L, lu)) return 0;

  // Block 4: the first data block.
  ctx.Trace(SEP + std::string("\r\nBLOC N°4 : lecture du bloc et de son checksum"_l1));
  const int bloc4Juste = LireBloc(ctx, L, tampon, lu);
  reperes.Marquer(
      [&] { return "BLOC 4 : " + Contenu(ctx, bloc4Juste == 1, L, Pluriel(L, "octet"), lu); });
  if (!bloc4Juste) {
    ctx.Erreur("\r\nFonction TraiterFichierDAI : pb lors de la lecture du bloc 4."_l1);
    ctx.Erreur("\r\n" + std::string(80, '-'));
    return 0;
  }
  ctx.Trace(tape::Formater("\r\n\tCheckSum lu = %hX (OK)"_l1.data(), Hex(lu)) + Echantillon(ctx));
  tampon[L] = lu;
  if (!Enregistrer(ctx, tampon, L + 1u)) {
    return EchecEnregistrement(
        ctx,
        "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement du bloc 4 et de son checksum\n"_l1);
  }

  // Block 5: the length of block 6.
  const TextesLongueurBloc bloc5 = {
      5,
      "\r\nFonction TraiterFichierDAI : ANOMALIE, impossible de lire la longueur du bloc 5"_l1,
      "\r\nBLOC N°5 : lecture de la longueur de block et de son checksum\r\n\tLgBlock = %hX"_l1,
      "\r\n\tImpossible de lire le checksum de la longueur du bloc 5"_l1,
      "\r\nLgBloc5 : checksums calculé %hX différent de checksum lu %hX  :-("_l1,
      "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement de la longueur du bloc 6 et de son checksum\n"_l1,
  };
  if (!LireLongueurBloc(ctx, reperes, bloc5, L, lu)) return 0;

  // Block 6: the second data block, written even after a failure so that the
  // file can be mended by hand. Bytes a broken block never got stay zero.
  ctx.Trace(SEP + std::string("\r\nBLOC N°6 : lecture du bloc et de son checksum"_l1));
  std::fill(tampon, tampon + L, std::uint8_t{0});
  int resultat = 0;
  if (LireBloc(ctx, L, tampon, lu)) {
    ctx.Trace(tape::Formater("\r\n\tCheckSum lu = %hX (OK)"_l1.data(), Hex(lu)) + Echantillon(ctx) +
              SEP);
    resultat = 1;
  } else {
    ctx.Erreur(
        "\rFonction TraiterFichierDAI :           On tente tout de même d'écrire le bloc6 pour permettre une correction manuelle."_l1);
  }
  reperes.Marquer(
      [&] { return "BLOC 6 : " + Contenu(ctx, resultat == 1, L, Pluriel(L, "octet"), lu); });
  // The trailer follows a block 6 read to its checksum byte, right or wrong.
  if (ctx.OctetsLus == L && (resultat == 1 || lu != ctx.ChecksumCalcule)) {
    ctx.OuvrirTrailer(NumeroEchantillon(ctx));
  }
  tampon[L] = lu;
  if (!Enregistrer(ctx, tampon, L + 1u)) {
    return EchecEnregistrement(
        ctx,
        "\nFonction TraiterFichierDAI : ANOMALIE, pb d'enregistrement du bloc 6 et de son checksum\n"_l1);
  }
  return resultat;
}

}  // namespace

int LireHeader(Contexte& ctx, std::uint8_t& type) {
  for (;;) {
    if (!DetecterLeader(ctx)) {
      ctx.FermerTrailer(NumeroEchantillon(ctx));
      return 0;
    }
    const std::uint64_t finLeader = NumeroEchantillon(ctx);
    if (ctx.Verbeux) {
      ctx.Trace(tape::Formater("\r\n\tFin d'un bout de leader en : %lu"_l1.data(), finLeader));
    }
    ctx.PremiereErreur.clear();
    // Anything but the sync byte sends the search back to the leader, from
    // here; its label tells why, by the bit reader's message if it gave one.
    // Between two records that is the search itself, and no label: only the
    // record found is labelled.
    const auto echec = [&](auto&& texte) {
      if (ctx.ErreursTues) return;
      ctx.Marquer(ctx.DebutLeader, finLeader, "Leader");
      ctx.Marquer(finLeader, NumeroEchantillon(ctx), texte);
    };
    std::uint8_t octet = 0;
    const bool lu = LireOctet(ctx, &octet);
    if (!lu || octet != tape::OctetSynchro) {
      // The trailer's own cycles, taken for a leader, end where this byte began.
      ctx.FermerTrailer(ctx.DebutOctet);
      echec([&] {
        return lu ? tape::Formater("Header : octet %02XH au lieu de 55H", octet)
                  : ctx.PremiereErreur;
      });
      continue;
    }
    ctx.Trace("\r\n\tL'octet 55H a été trouvé."_l1);
    ctx.FermerTrailer(ctx.DebutLeader);
    if (!LireOctet(ctx, &octet)) {
      echec(ctx.PremiereErreur);
      continue;
    }
    type = octet;
    ctx.Marquer(ctx.DebutLeader, finLeader, "Leader");
    ctx.Marquer(finLeader, NumeroEchantillon(ctx),
                [&] { return tape::Formater("Header : octet 55H, type %02XH", type); });
    return 1;
  }
}

int ChercherRecord(Contexte& ctx, std::uint8_t& type) {
  ctx.Trace(SEP + std::string("\r\nLecture du leader"_l1));
  ctx.Trace(tape::Formater("\r\n\tDébut des données WAVE en %lu"_l1.data(),
                           static_cast<std::uint64_t>(ctx.DebutEchantillons)));
  return LireHeader(ctx, type);
}

int DecoderRecord(Contexte& ctx, std::uint8_t type) {
  ctx.PremiereErreur.clear();
  const int resultat = LireRecord(ctx, type);
  if (resultat == 0) {
    // The byte being read when the fault was found, and that sample.
    const std::uint64_t n = NumeroEchantillon(ctx);
    ctx.Marquer(ctx.DebutOctet, n, ctx.PremiereErreur);
    ctx.Marquer(n, n, "ANOMALIE");
  }
  return resultat;
}

int AucunHeader(Contexte& ctx, std::uint64_t debut) {
  const std::string_view message =
      "\r\nFonction TraiterFichierDAI : ANOMALIE, aucun header correct dans ce fichier !"_l1;
  ctx.Erreur(message);
  ctx.Marquer(debut, NumeroEchantillon(ctx), message);
  return 0;
}

void MesurerTrailer(Contexte& ctx) {
  if (!ctx.TrailerOuvert) return;
  ctx.ErreursTues = true;
  ctx.MesureTrailer = true;
  if (DetecterLeader(ctx)) {
    // A next record's leader, or the trailer's own cycles taken for one.
    std::uint8_t octet = 0;
    const bool synchro = LireOctet(ctx, &octet) && octet == tape::OctetSynchro;
    ctx.FermerTrailer(synchro ? ctx.DebutLeader : ctx.DebutOctet);
  }
  ctx.FermerTrailer(NumeroEchantillon(ctx));
  ctx.MesureTrailer = false;
  ctx.ErreursTues = false;
}

int TraiterFichierDAI(Contexte& ctx) {
  const std::uint64_t debut = NumeroEchantillon(ctx);
  std::uint8_t type = 0;
  if (!ChercherRecord(ctx, type)) return AucunHeader(ctx, debut);
  const int resultat = DecoderRecord(ctx, type);
  MesurerTrailer(ctx);
  return resultat;
}

}  // namespace sonbrele
