// Little-endian integers in byte buffers, whole writes at a file offset
// (what the DBF and NTX layouts are made of), and the hash of a key's bytes
// that the tables' lookups share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kestrin {

inline unsigned get_u16(const unsigned char* p) { return p[0] | (p[1] << 8); }

inline std::uint32_t get_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void put_u16(char* p, unsigned v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void put_u32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Eight bytes at a time: whether any byte of the word w is below n (n at
// most 128), or is c.
inline bool has_byte_below(std::uint64_t w, unsigned char n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  return ((w - kOnes * n) & ~w & kHigh) != 0;
}
inline bool has_byte(std::uint64_t w, unsigned char c) { return has_byte_below(w ^ (0x0101010101010101ULL * c), 1); }

// A 64-bit hash of the bytes, all of them mixed in (eight at a time); both
// halves are usable on their own.
std::uint64_t hash_bytes(std::string_view bytes);

// Writes all of [data, data + size) at offset, retrying short writes and
// interruptions; returns 0 or the errno.
int pwrite_all(int fd, const char* data, std::size_t size, off_t offset);

// Reads up to size bytes at offset, retrying short reads and interruptions;
// the number read (short at the end of the file), or -1 with errno set.
ssize_t pread_all(int fd, char* data, std::size_t size, off_t offset);

// The standard hash of a text, for maps keyed by std::string that are
// searched with a std::string_view too (with std::equal_to<>).
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace kestrin
