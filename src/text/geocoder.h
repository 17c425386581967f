// The geocoder file's copy with CR LF line ends: geo.txt -> geo2.txt.
//
// The bytes of the whole file, as one stream, go through two replacements:
// first every LF becomes CR LF; then, over that result, every pair CR CR
// becomes one CR, scanning from the left, a replaced pair not looked at
// again. Finally the blanks (0x20 only) at the very end of the file are
// removed. So LF -> CR LF, CR LF -> CR LF, a lone CR stays, CR CR -> CR,
// CR CR LF -> CR CR LF, LF LF -> CR LF CR LF; every other byte (0x1A and
// 0x00 included) is copied unchanged. Where the file is cut into buffers
// does not matter.
//
// The stage: geo2.txt is removed and created new; a missing or unreadable
// geo.txt (a pipe or device counts as unreadable) gives an empty geo2.txt,
// a read that fails part-way ends the copy there, the copy ends where
// geo.txt ended when it was opened (whatever is appended meanwhile), and a geo2.txt that
// cannot be created is passed over in silence
// (the load of geo2.txt reports what is missing). A write that fails (a full
// disk) would leave a short geo2.txt that loads as fewer locations, so it is
// reported: "Error TERM/2016  Write error: geo2.txt" (OS code),
// Quit/Retry/Default; "Retry" makes the whole copy again, "Default" goes on
// with geo2.txt as far as it was written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrin {

// The normalisation as a stream: feed the file in pieces of any size, then
// finish. The concatenated output equals normalise_geocoder_bytes of the
// whole input. Holds back at most one CR and the count of the blanks that
// may turn out to be the file's last bytes.
class GeocoderNormaliser {
 public:
  // Appends to `out` the output that the bytes so far determine.
  void feed(std::string_view in, std::string& out);
  // End of input: appends the rest, without the blanks at the very end.
  void finish(std::string& out);

 private:
  void after_lf_step(char c, std::string& out);
  void emit(char c, std::string& out);

  bool held_cr_ = false;       // a CR of the LF step's output, pair not yet known
  std::size_t held_blanks_ = 0;  // blanks not yet written
};

// The whole normalisation of an in-memory byte string.
std::string normalise_geocoder_bytes(std::string_view in);

// Reads `from` and writes `to` as the stage does, `buffer` bytes at a time.
// Returns 0, or the OS code of the first write (or the close) of `to` that
// failed; a `to` that cannot be created is no failure here.
int normalise_geocoder_file(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::size_t buffer = 1 << 16);

}  // namespace kestrin
