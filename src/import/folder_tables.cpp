/*
 * Measures the widest value of each column, lays out fixed-width dbf records and puts the finished
 * files into the folder as the last step. widths() runs first and shapes the tables; a TableWriter
 * then takes the fields of one record at a time and appends the records in batches. write_folder
 * registers the new files with NewFiles, which deletes them unless rename_all has run to its end.
 * check_folder has to run before write_folder, which does not itself ask whether a name is already
 * taken.
 */
#include "import/folder_tables.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/folder_files.h"
#include "base/numeric.h"
#include "import/import_error.h"
#include "tables/dbf_file.h"
#include "text/file_replacement.h"

namespace kestrin::import {

namespace fs = std::filesystem;

namespace {

// A TableWriter holds finished records back until they reach this many bytes (1 MiB), so that
// small records do not cost one append each.
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr char kLinkMatrix[] = "coocc.dbf";

// Decimal digits of v, with 0 counting as one digit: 0 gives 1, 9 gives 1, 10 gives 2.
int digits(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// "n" or "v" followed by the record number.
std::string number_text(char letter, std::uint64_t recno) {
  // Room for the letter and the 20 digits of the largest 64-bit number; to_chars writes no
  // terminating NUL, so the string ends at r.ptr.
  char buf[24];
  buf[0] = letter;
  const auto r = std::to_chars(buf + 1, buf + sizeof buf, recno);
  return std::string(buf, r.ptr);
}

// An error number of 0 means the failing call left no reason; it is then told as an I/O error
// rather than as "Success".
std::string system_reason(int e) {
  return std::strerror(e != 0 ? e : EIO);
}

// One table being written: its fields, a record being laid out, and the
// records waiting to be appended.
class TableWriter {
 public:
  TableWriter(fs::path target, std::vector<FieldDef> fields)
      : target_(std::move(target)), fresh_(FileReplacement::beside(target_)), fields_(std::move(fields)) {
    // Byte 0 of a dbf record is its deletion mark, a blank for a live record, so the fields begin
    // at 1. Widths 7, 4 and 2 give the offsets 1, 8 and 12 and a record of 14 bytes.
    int offset = 1;
    for (const FieldDef& f : fields_) {
      offsets_.push_back(offset);
      offset += f.width;
    }
    record_.assign(static_cast<std::size_t>(offset), ' ');
    DbfFile::Opened opened = DbfFile::create(fresh_, fields_);
    if (opened.status != OpenStatus::Ok)
      throw ImportError{fresh_.string(), 0, "cannot be created: " + system_reason(opened.os_code)};
    file_ = std::move(opened.file);
  }

  // The value must not be longer than the field: the unsigned subtraction would wrap and the
  // memset run far past the record. widths() sees to that by measuring the same values that are
  // written.
  void text(std::size_t field, std::string_view value) {
    char* at = record_.data() + offsets_[field];
    const std::size_t width = static_cast<std::size_t>(fields_[field].width);
    std::memcpy(at, value.data(), value.size());
    std::memset(at + value.size(), ' ', width - value.size());
  }
  void number(std::size_t field, std::uint64_t value) {
    layout_to(whole(static_cast<std::int64_t>(value)), fields_[field].width, 0,
              record_.data() + offsets_[field]);
  }
  // A number already in its text form (the fractional count), right-aligned.
  void number_text(std::size_t field, std::string_view value) {
    // As in text(), a value longer than the field would wrap the subtraction. Inside the class
    // this name hides the free number_text, which callers use for "n12" and "v3".
    char* at = record_.data() + offsets_[field];
    const std::size_t width = static_cast<std::size_t>(fields_[field].width);
    std::memset(at, ' ', width - value.size());
    std::memcpy(at + width - value.size(), value.data(), value.size());
  }
  // record_ is not blanked afterwards. Each field has to be set again before the next call, or it
  // repeats the value of the record before.
  void end_record() {
    waiting_ += record_;
    if (waiting_.size() >= kBatchBytes) flush();
  }
  // Appends what waits and closes the file.
  void finish() {
    // Has to be called once the last record is in: there is no flush on destruction, so waiting
    // records would be lost. Closing here also comes before the renaming.
    flush();
    file_.reset();
  }
  const fs::path& fresh() const { return fresh_; }
  const fs::path& target() const { return target_; }

 private:
  void flush() {
    if (waiting_.empty()) return;
    if (int e = file_->append_many(waiting_); e != 0)
      throw ImportError{fresh_.string(), 0, "cannot be written: " + system_reason(e)};
    waiting_.clear();
  }

  // target_ stays declared before fresh_, because members are initialized in this order and fresh_
  // is made from target_.
  fs::path target_;
  fs::path fresh_;
  std::vector<FieldDef> fields_;
  std::vector<int> offsets_;
  std::string record_;
  // Whole records only, end to end, as append_many gets them.
  std::string waiting_;
  std::unique_ptr<DbfFile> file_;
};

// Removes the new files unless they were renamed.
class NewFiles {
 public:
  ~NewFiles() {
    // The error_code form of remove does not throw for a file that cannot be removed, which
    // matters as this may run while an ImportError is unwinding.
    std::error_code ec;
    if (!kept_)
      for (const fs::path& p : fresh_) fs::remove(p, ec);
  }
  void add(const fs::path& fresh, const fs::path& target) {
    fresh_.push_back(fresh);
    target_.push_back(target);
  }
  void rename_all() {
    for (std::size_t i = 0; i < fresh_.size(); ++i) {
      std::error_code ec;
      fs::rename(fresh_[i], target_[i], ec);
      if (ec) throw ImportError{target_[i].string(), 0, "cannot be replaced: " + ec.message()};
    }
    // Set only after the last rename, so that an exception on the way still leaves the clean-up to
    // the destructor.
    kept_ = true;
  }

 private:
  std::vector<fs::path> fresh_, target_;
  bool kept_ = false;
};

// Each width starts at 1, so a column whose values are all empty still gets a field.
struct Widths {
  int patent = 1, nr = 1, tc = 1, name = 1, state = 1, country = 1, varname = 1, fractional = 1, patcount = 1,
      wordcount = 1;
};

Widths widths(const PatentLinks& data, const std::vector<LocationCount>& locations) {
  Widths w;
  for (const Patent& p : data.patents()) {
    w.patent = std::max(w.patent, static_cast<int>(p.id.size()));
    w.tc = std::max(w.tc, digits(static_cast<std::uint64_t>(p.citations)));
  }
  // The letter plus the digits of the highest record number, which is the widest: 250 patents end
  // at "n250", so 4.
  w.nr = 1 + digits(data.patents().size());
  for (const std::string& n : data.locations()) w.name = std::max(w.name, static_cast<int>(n.size()));
  for (const Region& r : data.regions()) {
    w.state = std::max(w.state, static_cast<int>(r.state.size()));
    w.country = std::max(w.country, static_cast<int>(r.country.size()));
  }
  w.varname = 1 + digits(locations.size());
  for (const LocationCount& l : locations) {
    w.fractional = std::max(w.fractional, static_cast<int>(l.fractional.size()));
    w.patcount = std::max(w.patcount, digits(l.patents));
    w.wordcount = std::max(w.wordcount, digits(l.links));
  }
  return w;
}

void write_geo(const fs::path& fresh, const std::string& text) {
  // Cleared so that an older error is not reported if the call fails without setting errno;
  // system_reason then falls back to EIO.
  errno = 0;
  std::FILE* f = create_run_stream(fresh);
  if (f == nullptr) throw ImportError{fresh.string(), 0, "cannot be created: " + system_reason(errno)};
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Kept before fclose, which may change errno. fclose is checked too, since buffered bytes may
  // reach the disk only there.
  const int e = errno;
  if (std::fclose(f) != 0 || !written)
    throw ImportError{fresh.string(), 0, "cannot be written: " + system_reason(written ? errno : e)};
}

}  // namespace

std::vector<std::string> output_names(bool with_geo) {
  std::vector<std::string> names = {"ti.dbf", "temp2.dbf", "words.dbf"};
  if (with_geo) names.push_back("geo.txt");
  return names;
}

void check_folder(const fs::path& folder, bool with_geo, bool force) {
  if (force) return;
  std::vector<std::string> there;
  std::vector<std::string> names = output_names(with_geo);
  names.push_back(kLinkMatrix);
  for (const std::string& n : names) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present. So does a name
    // whose status cannot be read, since only not_found passes.
    if (fs::symlink_status(folder / n, ec).type() != fs::file_type::not_found) there.push_back(n);
  }
  if (there.empty()) return;
  std::string list;
  for (const std::string& n : there) list += (list.empty() ? "" : ", ") + n;
  throw ImportError{folder.string(), 0,
                    "already holds " + list + "; give --force to replace " +
                        (there.size() == 1 ? "it" : "them") +
                        " (coocc.dbf, the link matrix of the tables replaced, is then removed)"};
}

bool write_folder(const fs::path& folder, const PatentLinks& data,
                  const std::vector<LocationCount>& locations, const std::string* geo) {
  const Widths w = widths(data, locations);
  // Declared before the writers, hence destroyed after them: on a failure a table is closed before
  // its new file is removed.
  NewFiles files;
  const std::vector<Patent>& patents = data.patents();

  {
    TableWriter ti(folder / "ti.dbf",
                   {{"PATNR", 'C', w.patent, 0}, {"NR", 'C', w.nr, 0}, {"TC", 'N', w.tc, 0}});
    files.add(ti.fresh(), ti.target());
    for (std::size_t i = 0; i < patents.size(); ++i) {
      ti.text(0, patents[i].id);
      ti.text(1, number_text('n', i + 1));
      ti.number(2, static_cast<std::uint64_t>(patents[i].citations));
      ti.end_record();
    }
    ti.finish();
  }
  {
    TableWriter temp2(folder / "temp2.dbf", {{"PATNR", 'C', w.patent, 0},
                                             {"NR", 'C', w.nr, 0},
                                             {"CITY", 'C', w.name, 0},
                                             {"STATE", 'C', w.state, 0},
                                             {"COUNTRY", 'C', w.country, 0}});
    files.add(temp2.fresh(), temp2.target());
    for (const Link& l : data.links()) {
      const Region& r = data.regions()[l.region];
      temp2.text(0, patents[l.patent].id);
      // l.patent is the index into patents, so this is the NR that ti.dbf gave the same patent:
      // index 0 is "n1" in both.
      temp2.text(1, number_text('n', l.patent + 1));
      temp2.text(2, data.locations()[l.location]);
      temp2.text(3, r.state);
      temp2.text(4, r.country);
      temp2.end_record();
    }
    temp2.finish();
  }
  {
    TableWriter words(folder / "words.dbf", {{"WORD", 'C', w.name, 0},
                                             {"VARNAME", 'C', w.varname, 0},
                                             {"FWORDCOUNT", 'N', w.fractional, 5},
                                             {"PATCOUNT", 'N', w.patcount, 0},
                                             {"WORDCOUNT", 'N', w.wordcount, 0}});
    files.add(words.fresh(), words.target());
    for (std::size_t i = 0; i < locations.size(); ++i) {
      const LocationCount& l = locations[i];
      words.text(0, data.locations()[l.location]);
      words.text(1, number_text('v', i + 1));
      words.number_text(2, l.fractional);
      words.number(3, l.patents);
      words.number(4, l.links);
      words.end_record();
    }
    words.finish();
  }
  if (geo != nullptr) {
    const fs::path target = folder / "geo.txt";
    // Registered before it is written, so that a half-written file is removed as well.
    files.add(FileReplacement::beside(target), target);
    write_geo(FileReplacement::beside(target), *geo);
  }

  // Nothing under a final name has been touched up to here; the tables are closed and geo.txt is
  // complete.
  files.rename_all();
  std::error_code ec;
  // The old matrix goes only after the new tables are in place. remove returns false when there
  // was none.
  return fs::remove(folder / kLinkMatrix, ec);
}

}  // namespace kestrin::import
