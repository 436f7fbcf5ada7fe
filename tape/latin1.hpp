// Texts of both programs are written as single-byte Latin-1. The sources stay
// UTF-8; the "..."_l1 literal converts at compile time and refuses any
// character outside Latin-1.
#pragma once

#include <cstddef>
#include <string_view>

namespace tape {

template <std::size_t N>
struct TexteUtf8 {
  char octets[N]{};
  consteval TexteUtf8(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) octets[i] = s[i];
  }
};

template <std::size_t N>
struct TexteLatin1 {
  char octets[N]{};  // always NUL-terminated
  std::size_t taille = 0;
  constexpr std::string_view vue() const { return {octets, taille}; }
};

template <std::size_t N>
consteval TexteLatin1<N> ConvertirLatin1(const TexteUtf8<N>& source) {
  TexteLatin1<N> resultat{};
  std::size_t i = 0;
  while (i + 1 < N) {
    const auto c = static_cast<unsigned char>(source.octets[i]);
    if (c < 0x80) {
      resultat.octets[resultat.taille++] = static_cast<char>(c);
      i += 1;
    } else if ((c == 0xC2 || c == 0xC3) && i + 2 < N &&
               (static_cast<unsigned char>(source.octets[i + 1]) & 0xC0) == 0x80) {
      // U+0080 to U+00FF are the two-byte sequences C2 xx and C3 xx.
      const auto suite = static_cast<unsigned char>(source.octets[i + 1]) & 0x3F;
      resultat.octets[resultat.taille++] = static_cast<char>(((c & 0x03) << 6) | suite);
      i += 2;
    } else {
      throw "character outside Latin-1";  // a compile-time error in a consteval call
    }
  }
  resultat.octets[resultat.taille] = '\0';
  return resultat;
}

template <TexteUtf8 S>
inline constexpr auto kLatin1 = ConvertirLatin1(S);

namespace litteraux {
// The view's data() is NUL-terminated, so it can serve as a printf format.
template <TexteUtf8 S>
consteval std::string_view operator""_l1() {
  return kLatin1<S>.vue();
}
}  // namespace litteraux

}  // namespace tape
