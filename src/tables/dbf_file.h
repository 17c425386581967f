// The bytes of one DBF table on disk, dBASE III layout (see formats notes in
// the README): header, field descriptors, fixed-width records, 0x1A after the
// last record. No positions, orders or filters here: that is Table's job.
//
// Contract:
// - open() validates the header against the file (header length, record
//   length, field descriptors, record count within the file size) and takes
//   an exclusive advisory lock (flock); a file held by another process fails
//   with OpenStatus::Locked and is left untouched.
// - Every change is written to the file at once (pwrite), the record count
//   in the header included, so a killed process leaves a readable table.
//   An append writes the record and the 0x1A first, then the count.
// - The first change after open also stamps today's date into the header.
// - Records are read through the file with a small read cache; nothing
//   holds the whole table in memory.
// - Write failures return the operating system's error code (0 = success).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // 'C' or 'N' when we create; readers also meet D, L, F, M
  int width = 1;     // C: up to 65534 (stored as byte16 + 256 * byte17 above 255)
  int decimals = 0;
};

struct FieldLayout {
  FieldDef def;
  int offset = 0;  // offset of the field's text within the record (the flag is byte 0)
};

enum class OpenStatus { Ok, Missing, Locked, Corrupt, Failed };

class DbfFile {
 public:
  static constexpr int kMaxFields = 2046;
  static constexpr int kMaxRecordLength = 65535;

  struct Opened {
    std::unique_ptr<DbfFile> file;  // set when status == Ok
    OpenStatus status = OpenStatus::Failed;
    int os_code = 0;                // errno of the failure (ENOENT for Missing)
  };

  // Opens an existing table read-write, exclusively.
  static Opened open(const std::filesystem::path& path);
  // Creates (overwriting) an empty table with these fields and opens it.
  // The caller has checked the limits; fields are written as given.
  static Opened create(const std::filesystem::path& path, const std::vector<FieldDef>& fields);

  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::vector<FieldLayout>& fields() const { return fields_; }
  // Index of the field with this name, any case; -1 when there is none.
  int field_index(std::string_view name) const;
  std::uint32_t record_count() const { return count_; }
  int record_length() const { return record_length_; }

  // The whole record (flag byte first) of record recno, 1-based, into out.
  // Precondition: 1 <= recno <= record_count().
  void read_record(std::uint32_t recno, std::string& out);
  // Writes the text of field `field` (exactly its width) of record recno.
  int write_field(std::uint32_t recno, int field, std::string_view text);
  // Writes the deletion flag (' ' or '*') of record recno.
  int write_flag(std::uint32_t recno, char flag);
  // Appends a record (flag + fields, record_length() bytes); on success the
  // new record number is record_count().
  int append(std::string_view record);
  // Removes every record whose flag is '*', keeping the order; shrinks the file.
  int pack();

 private:
  DbfFile() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path path_;
  std::vector<FieldLayout> fields_;
  std::uint32_t count_ = 0;
  int record_length_ = 1;
  int header_length_ = 0;
};

}  // namespace kestrin
