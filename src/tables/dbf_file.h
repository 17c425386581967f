// The bytes of one DBF table on disk, dBASE III layout: header, field
// descriptors, 0x0D, fixed-width records, 0x1A after the last record. No
// positions, orders or filters here: that is Table's job.
//
// Contract:
// - open() reads the tables of dBASE III, dBASE IV and FoxPro writers alike
//   (their records have one layout; the version byte is not read): the
//   field descriptors up to the 0x0D that ends them, the records from the
//   header length, whatever lies between (a padding byte, FoxPro's 263-byte
//   backlink). It checks the header against the file (the 0x0D within the
//   header length, record length = 1 + sum of widths, no width 0, names
//   terminated within 11 bytes, record count within the file size; bytes
//   after the last record are fine) and takes an exclusive advisory lock
//   (flock). A file held by another process fails with OpenStatus::Locked;
//   a file that disagrees with itself fails with OpenStatus::Corrupt and
//   says how (Opened::problem). A file that fails to open is never written;
//   one that opens keeps every header byte but the date and the count.
// - Opened with Access::ReadOnly (for programs that read a finished run),
//   the file needs only read permission and takes a shared lock: a holder
//   of the exclusive lock (a run) makes it Locked, other readers share it.
//   Every change then fails with EBADF and the file keeps its bytes.
// - C fields wider than 255 are stored as byte16 + 256 * byte17; other types
//   keep byte16 as the width and byte17 as the decimals. Every type is
//   opened (C, N, F, D, L, M, ...); which ones a reader understands is its
//   own business. Names read back in capitals.
// - create() writes a header of 32 + 32 * fields + 1 bytes, today's date,
//   no records and the 0x1A: every table we leave ends in 0x1A.
// - The records are read and changed in place through a shared mapping of
//   the file, whatever its size (tables/file_map.h); records appended are
//   mapped too once they are read or changed. Where the file cannot be
//   mapped (a file system that does not overwrite in place, a limit on
//   address space, Mapping::Never) they are read in memory pages and
//   changed by a write each (tables/page_cache.h): at most 48 MiB of a
//   table are held, and appending holds nothing.
// - Every change is in the file at once, so that a killed process leaves a
//   readable table with every change made before: appended records and the
//   0x1A after them are written first, then the record count and today's
//   date (local time, year - 1900, month, day; stamped by the first change
//   after open) in one write. A pack moves the kept records down in place,
//   writes the count, then shrinks the file.
// - Write failures return the operating system's error code (0 = success);
//   a change that fails is not made. Arguments out of range (record number,
//   field, text width) return EINVAL and change nothing.
// - A file that another program cuts below its records while it is open is
//   found out when a read or change meets the missing bytes: intact() then
//   turns false for good, the bytes read there are zeros, and a change
//   meeting them returns kShrunk. A change that meets a hole of a sparse
//   file on a full disk goes to the file by a write instead, which gives
//   the system's code (ENOSPC).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/file_map.h"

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
enum class Access { ReadWrite, ReadOnly };
// Whether the records are mapped: wherever the file allows it, or never
// (the way of a file system that cannot be mapped, for the tests of it).
enum class Mapping { WherePossible, Never };

class DbfFile {
 public:
  static constexpr int kMaxFields = 2046;
  static constexpr int kMaxRecordLength = 65535;
  // What a change returns when the file was found cut below its records.
  static constexpr int kShrunk = -1;

  struct Opened {
    std::unique_ptr<DbfFile> file;  // set when status == Ok
    OpenStatus status = OpenStatus::Failed;
    int os_code = 0;  // errno of the failure (ENOENT for Missing)
    std::string problem;  // for Corrupt: what disagrees ("record length 0")
  };

  // Opens an existing table: read-write and exclusively, or read-only and
  // shared.
  static Opened open(const std::filesystem::path& path, Access access = Access::ReadWrite,
                     Mapping mapping = Mapping::WherePossible);
  // Creates (overwriting) an empty table with these fields and opens it.
  // The caller has checked the limits; fields are written as given. Fields
  // the layout cannot hold (no fields or more than kMaxFields, a name empty
  // or longer than 10, a width below 1 or above 255 (65535 for C), decimals
  // above 255, a record longer than kMaxRecordLength) give Failed with
  // EINVAL and leave the file alone; a file held by another process gives
  // Locked and is left alone too. A symbolic link, pipe or device under the
  // name gives Failed (ELOOP, EINVAL): a table is never created through it,
  // nor through a file of several names, which a new file replaces under
  // this one (base/folder_files.h).
  static Opened create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                       Mapping mapping = Mapping::WherePossible);

  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::vector<FieldLayout>& fields() const { return fields_; }
  // Index of the field with this name, any case; -1 when there is none.
  int field_index(std::string_view name) const;
  std::uint32_t record_count() const { return count_; }
  int record_length() const { return record_length_; }
  // Bytes before the first record (from the header, not the field count).
  int header_length() const { return header_length_; }

  // The whole record (flag byte first) of record recno, 1-based, into out.
  // Precondition: 1 <= recno <= record_count(); outside it, or when the
  // bytes cannot be read, out is a blank record of record_length() bytes.
  void read_record(std::uint32_t recno, std::string& out);
  // The same bytes without a copy where the file is mapped: a view of them
  // that holds until the next change of the table; elsewhere they are read
  // into buf and the view is of buf.
  std::string_view record_view(std::uint32_t recno, std::string& buf);
  // Every record side by side (record recno at (recno - 1) *
  // record_length()), where the mapping holds them all (extended first over
  // records appended); empty where it does not, or there are none. Holds
  // until the table is packed or closed; the bytes read through it are
  // checked by intact() afterwards.
  std::string_view records_in_place();
  // Lets go of the pages of bytes [from, from + n) of records_in_place()
  // (a bulk read of them is done): they stay in the system's cache and are
  // read back when next shown; no byte changes.
  void let_go_of_pages(std::size_t from, std::size_t n);
  // While kept, the pages of the records read and changed through the
  // mapping stay in the process's memory, for a walk that comes back to
  // the same stretches of a table again and again (runs of one key in an
  // order's key order, each in record order), which would otherwise fault
  // them in again at every run. When no longer kept, the pages of every
  // record are let go of.
  void keep_pages(bool keep);
  // Writes the text of field `field` (exactly its width) of record recno.
  int write_field(std::uint32_t recno, int field, std::string_view text);
  // Writes the deletion flag (' ' or '*') of record recno.
  int write_flag(std::uint32_t recno, char flag);
  // Writes bytes of record recno from `offset` within it (1 = the first
  // field's first byte) in one write; the bytes must end within the record.
  int write_span(std::uint32_t recno, int offset, std::string_view text);
  // Appends a record (flag + fields, record_length() bytes); on success the
  // new record number is record_count().
  int append(std::string_view record);
  // Appends whole records side by side (a multiple of record_length()
  // bytes) with one write of them and one of the count; all or none.
  int append_many(std::string_view records);
  // Removes every record whose flag is '*', keeping the order; shrinks the file.
  int pack();
  // Writes the header's count and date where a failure left them behind;
  // 0 or the errno.
  int flush();
  // False once the file was found shorter than the records it holds; asks
  // first whether the reads made through the mapping since met such bytes.
  bool intact() {
    if (FileMap::faulted(fault_mark_)) settle_fault();
    return !shrunk_;
  }

 private:
  DbfFile() = default;
  void start_pages(off_t file_size);
  // Maps the records now in the file (unless opened with Mapping::Never).
  void map_records();
  // Whether [at, at + n) is mapped, the mapping extended first over records
  // appended since it was made.
  bool mapped(off_t at, std::size_t n);
  // A change of a field's or flag's bytes, written at once.
  int change(off_t at, std::string_view bytes);
  // The record count (with the date) into the header in one write.
  int write_count(std::uint32_t count);
  // After a fault of the mapping: kShrunk when the file is shorter than its
  // records now, else the mapping is made from the file again and 0.
  int after_fault();
  void settle_fault();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path path_;
  std::vector<FieldLayout> fields_;
  std::uint32_t count_ = 0;
  int record_length_ = 1;
  int header_length_ = 0;
  // The mapping's fault mark (tables/map_faults.h), and whether the file
  // was found shorter than its records.
  const std::atomic<int>* fault_mark_ = &MapFaults::never();
  bool shrunk_ = false;
};

// Keeps a table's pages (DbfFile::keep_pages) for as long as it lives.
class KeptPages {
 public:
  explicit KeptPages(DbfFile& file) : file_(file) { file_.keep_pages(true); }
  ~KeptPages() { file_.keep_pages(false); }
  KeptPages(const KeptPages&) = delete;
  KeptPages& operator=(const KeptPages&) = delete;

 private:
  DbfFile& file_;
};

}  // namespace kestrin
