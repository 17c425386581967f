// The location names to geocode: the WORD field of every record of
// words.dbf (deleted ones too: deletion marks hide nothing there), or the
// lines of a text file (LF or CR LF; empty lines skipped). Bytes are kept
// as they are; trailing blanks go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::geocode {

// nullopt with a message naming the file and what to do.
std::optional<std::vector<std::string>> names_from_words(const std::filesystem::path& words_dbf, std::string& error);
std::optional<std::vector<std::string>> names_from_file(const std::filesystem::path& path, std::string& error);

}  // namespace kestrin::geocode
