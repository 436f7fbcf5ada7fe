/*
 * Reads the checksummed fields of a record on top of LireOctet, which supplies one byte at a time
 * and moves the input forward. A field's bytes are summed into a checksum starting from
 * ChecksumInitial, then VerifierChecksum reads one more byte and compares it with that sum.
 * LireBloc chains the two steps for data, with RBLK doing the summing. Results are 1 or 0, and
 * nothing is reread after a failure.
 */
#include "decoder/blocs.hpp"

#include <string>

#include "decoder/bits.hpp"
#include "decoder/lecture_robuste.hpp"
#include "tape/dai.hpp"
#include "tape/format.hpp"
#include "tape/latin1.hpp"

using namespace tape::litteraux;

namespace sonbrele {

// Both outputs are written only once both bytes are read, so a failure leaves them as they were.
// The sum is computed here but not compared with the tape.
int LireLongueur(Contexte& ctx, std::uint16_t& valeur, std::uint8_t& checksum) {
  std::uint8_t K = tape::ChecksumInitial;
  std::uint8_t fort = 0;
  std::uint8_t faible = 0;
  if (ctx.robuste) DebuterBlocRobuste(ctx);
  // High byte first.
  if (!LireOctet(ctx, &fort)) return 0;
  tape::CumulerChecksum(K, fort);
  if (!LireOctet(ctx, &faible)) return 0;
  tape::CumulerChecksum(K, faible);
  // The bytes widen to int before the shift, so the high one is kept: 0x01 then 0x20 give 0x0120,
  // 288.
  valeur = static_cast<std::uint16_t>(fort << 8 | faible);
  checksum = K;
  return 1;
}

int VerifierChecksum(Contexte& ctx, std::uint8_t& lu, std::uint8_t attendu) {
  if (!LireOctet(ctx, &lu)) {
    lu = attendu;
    return 0;
  }
  // Reached only when the checksum byte was read, whether or not it matches.
  if (ctx.robuste) BilanBlocRobuste(ctx, lu, attendu);
  return lu == attendu ? 1 : 0;
}

// The buffer must have room for nombre bytes. With nombre 0 nothing is read and the result is 1,
// with ChecksumInitial as checksum.
int RBLK(Contexte& ctx, std::uint16_t nombre, std::uint8_t* donnees, std::uint8_t& checksum) {
  std::uint8_t K = tape::ChecksumInitial;
  std::uint8_t avant = 0;
  unsigned i = 0;
  while (i < nombre) {
    if (!LireOctet(ctx, &donnees[i])) {
      // The failing index is also the count of good bytes: a fault at donnees[2] gives 2.
      ctx.OctetsLus = i;
      checksum = K;
      ctx.Erreur(tape::Formater("\r\nFonction RBLK : fin anormale Nb octets lus : %hX"_l1.data(),
                                static_cast<unsigned short>(i)));
      ctx.Erreur(tape::Formater("\r\nFonction RBLK : Checksum d'avant : %hX"_l1.data(),
                                static_cast<unsigned short>(avant)));
      ctx.Erreur(tape::Formater("\r\nFonction RBLK : Checksum en cours : %hX"_l1.data(),
                                static_cast<unsigned short>(K)));
      return 0;
    }
    // Kept one byte behind K, for the error message: after two good bytes, K covers both and avant
    // only the first.
    avant = K;
    tape::CumulerChecksum(K, donnees[i]);
    ++i;
  }
  checksum = K;
  ctx.OctetsLus = nombre;
  if (ctx.Verbeux) {
    ctx.Trace(tape::Formater("\r\n\tFonction RBLK : Nb octets lus : %hX"_l1.data(), nombre));
  }
  return 1;
}

int LireBloc(Contexte& ctx, const std::uint16_t& longueur, std::uint8_t* donnees,
             std::uint8_t& checksumLu) {
  if (ctx.Verbeux) {
    std::string trace = tape::Formater(
        "\r\n\tDébut de fonction LireBloc, position N° %lu"_l1.data(), NumeroEchantillon(ctx));
    tape::Ajouter(trace, "\r\n\tNb octets à lire = %hX"_l1.data(), longueur);
    ctx.Trace(trace);
  }
  std::uint8_t Kc = 0;
  if (ctx.robuste) DebuterBlocRobuste(ctx);
  if (!RBLK(ctx, longueur, donnees, Kc)) {
    ctx.Erreur("\r\nFonction LireBloc : sortie anormale suite pb de lecture dans RBLK"_l1);
    return 0;
  }
  // Set only when the whole block was read; after a failure in RBLK it keeps its former value.
  ctx.ChecksumCalcule = Kc;
  if (VerifierChecksum(ctx, checksumLu, Kc)) {
    if (ctx.Verbeux) {
      // "(0K)" has the digit zero.
      ctx.Trace(
          tape::Formater(
              "\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé %hX \r\n\t\tchecksum lu %hX (0K)"_l1
                  .data(),
              static_cast<unsigned short>(Kc), static_cast<unsigned short>(checksumLu)) +
          tape::Formater("\r\n\tFin de fonction LireBloc, position N° %lu"_l1.data(),
                         NumeroEchantillon(ctx)));
    }
    return 1;
  }
  std::string message;
  // The check has failed, so equal values can only mean an unreadable byte: with Kc 5A, 5A here is
  // unreadable, 5B a mismatch.
  if (checksumLu == Kc) {
    message = std::string(
        "\r\n\t***\r\n\tFonction LireBloc : \r\n\t\timpossible de lire le checksum de ce bloc"_l1);
    tape::Ajouter(message, "\r\n\t\tN° d'échantillon en cours : %lu"_l1.data(),
                  NumeroEchantillon(ctx));
  } else {
    message = tape::Formater(
        "\r\n\t***\r\n\tFonction LireBloc : \r\n\t\tchecksum calculé %hX \r\n\t\tchecksum lu %hX  :-("_l1
            .data(),
        static_cast<unsigned short>(Kc), static_cast<unsigned short>(checksumLu));
    tape::Ajouter(message, "\r\n\t\tN° d'échantillon après lecture du checksum : %lu"_l1.data(),
                  NumeroEchantillon(ctx));
  }
  ctx.Erreur(message);
  ctx.Erreur(tape::Formater("\r\n\tFin de fonction LireBloc, position N° %lu"_l1.data(),
                            NumeroEchantillon(ctx)));
  return 0;
}

}  // namespace sonbrele
