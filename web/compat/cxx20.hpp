// Included before every source of the web build: the two C++20 library pieces
// that the C++ library of Debian's Emscripten lacks, built on what its
// compiler already has. Where the library has them, this adds nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class Vers, class De>
requires(sizeof(Vers) == sizeof(De) && is_trivially_copyable_v<Vers> &&
         is_trivially_copyable_v<De>) constexpr Vers bit_cast(const De& valeur) noexcept {
  return __builtin_bit_cast(Vers, valeur);
}
}  // namespace std
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif
