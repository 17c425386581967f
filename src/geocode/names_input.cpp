/*
 * Reads the location names to geocode, from the WORD field of a DBF table or from the lines of a
 * text file. Both readers return the names in the order of their source, repeats included, with
 * trailing blanks dropped and the bytes otherwise unchanged. On failure they return nullopt and
 * set the error text, which they leave alone on success.
 */
#include "geocode/names_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tables/dbf_file.h"

namespace kestrin::geocode {

namespace {

void drop_trailing_blanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

std::optional<std::vector<std::string>> names_from_words(const std::filesystem::path& words_dbf, std::string& error) {
  DbfFile::Opened opened = DbfFile::open(words_dbf);
  const std::string file = words_dbf.string();
  // opened.file is used only after this switch, as every status but Ok returns from it.
  switch (opened.status) {
    case OpenStatus::Ok:
      break;
    case OpenStatus::Missing:
      error = file + ": not found; run in the folder of words.dbf, name the folder, or give --names FILE";
      return std::nullopt;
    case OpenStatus::Locked:
      error = file + ": in use by another program (kestrin?); try again when it has finished";
      return std::nullopt;
    case OpenStatus::Corrupt:
      error = file + ": not a readable DBF table (its header disagrees with the file)";
      return std::nullopt;
    case OpenStatus::Failed:
      error = file + ": cannot be opened: " + std::strerror(opened.os_code) +
              " (it is opened for reading and writing, as the other tools of the chain do)";
      return std::nullopt;
  }
  DbfFile& table = *opened.file;
  const int field = table.field_index("WORD");
  if (field < 0) {
    error = file + ": has no field WORD (the location names)";
    return std::nullopt;
  }
  // The index is known not to be negative here, so the cast to an unsigned type keeps its value.
  const FieldLayout& layout = table.fields()[static_cast<std::size_t>(field)];
  std::vector<std::string> names;
  names.reserve(table.record_count());
  std::string buffer;
  // Records are numbered from 1, so the last one is record_count() itself.
  for (std::uint32_t r = 1; r <= table.record_count(); ++r) {
    std::string_view record = table.record_view(r, buffer);
    // Copied out of the record, because the view may point into the buffer that the next round
    // uses again.
    std::string name(record.substr(static_cast<std::size_t>(layout.offset), static_cast<std::size_t>(layout.def.width)));
    drop_trailing_blanks(name);
    // A blank field is kept as an empty name, unlike an empty line of a text file; the matcher
    // then reports it as not found.
    names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::vector<std::string>> names_from_file(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    // The CR goes first: in "Paris  " before CR LF it would otherwise shield the blanks from being
    // dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    drop_trailing_blanks(line);
    if (!line.empty()) names.push_back(std::move(line));
  }
  // The end of the file also stops the loop but does not set bad(), so only a real read error
  // discards the names read so far.
  if (in.bad()) {
    error = path.string() + ": read failed: " + std::strerror(errno);
    return std::nullopt;
  }
  return names;
}

}  // namespace kestrin::geocode
