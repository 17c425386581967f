#include "tables/dbf_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/bytes.h"
#include "base/folder_files.h"
#include "base/write_gate.h"
#include "tables/file_map.h"
#include "tables/page_cache.h"

namespace kestrin {

namespace {

constexpr int kDescriptorSize = 32;
constexpr unsigned char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;
// Bytes a pack moves at once.
constexpr std::size_t kPackChunk = 1024 * 1024;

// Every write of a table: the test seam, then the whole write; 0 or the errno.
int table_write(const std::filesystem::path& file, int fd, const char* data, std::size_t size, off_t offset) {
  if (int e = write_gate(file); e != 0) return e;
  return pwrite_all(fd, data, size, offset);
}


// Today's date as the header stores it: year - 1900, month, day (local time).
void today(char out[3]) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  out[0] = static_cast<char>(static_cast<unsigned char>(local.tm_year & 0xFF));
  out[1] = static_cast<char>(local.tm_mon + 1);
  out[2] = static_cast<char>(local.tm_mday);
}

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Closes the descriptor unless released.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

DbfFile::Opened failed(OpenStatus status, int os_code) {
  DbfFile::Opened r;
  r.status = status;
  r.os_code = os_code;
  return r;
}

// A file that disagrees with itself, and how.
DbfFile::Opened corrupt(std::string problem) {
  DbfFile::Opened r = failed(OpenStatus::Corrupt, 0);
  r.problem = std::move(problem);
  return r;
}

// Takes the lock (exclusive, or shared); Ok, or the failure to return.
DbfFile::Opened lock(int fd, bool exclusive = true) {
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return failed(OpenStatus::Locked, errno);
    return failed(OpenStatus::Failed, errno);
  }
  return failed(OpenStatus::Ok, 0);
}

bool valid_definition(const std::vector<FieldDef>& fields) {
  if (fields.empty() || fields.size() > static_cast<std::size_t>(DbfFile::kMaxFields)) return false;
  long record_length = 1;
  for (const auto& f : fields) {
    if (f.name.empty() || f.name.size() > 10 || f.name.find('\0') != std::string::npos) return false;
    int max_width = f.type == 'C' ? 65535 : 255;
    if (f.width < 1 || f.width > max_width) return false;
    if (f.decimals < 0 || f.decimals > 255 || (f.type == 'C' && f.decimals != 0)) return false;
    record_length += f.width;
  }
  return record_length <= DbfFile::kMaxRecordLength;
}

}  // namespace

struct DbfFile::Impl {
  int fd = -1;
  bool stamped = false;  // today's date has gone into the header since open
  char date[3] = {0, 0, 0};
  bool header_due = false;  // the count, or the first date, is still to be written
  bool read_only = false;   // opened with Access::ReadOnly: every change fails
  Mapping mapping = Mapping::WherePossible;
  std::unique_ptr<PageCache> pages;  // the bytes of the file where it is not mapped
  FileMap records;  // the records of the file
  // The stretch of the mapping last read or changed: when a scan moves on
  // to the next one, the pages of the one behind are let go (they stay in
  // the system's cache, the file keeps every change), so that a scan of a
  // large table does not hold all of it in the process's memory. Records of
  // at most kHeldWhole bytes are kept once an access comes back to a stretch
  // let go of: a walk in an index's order (runs of one key, each in record
  // order) would otherwise fault their pages in again at every run.
  // While `kept`, nothing is let go of.
  static constexpr off_t kStretch = off_t{2} << 20;
  off_t stretch = -1;
  off_t let_go = -1;        // the highest stretch let go of
  bool came_back = false;   // an access since fell in a stretch let go of
  bool kept = false;
  void passing(off_t at, off_t records_end) {
    constexpr off_t kHeldWhole = 4 * kStretch;
    const off_t s = at / kStretch;
    if (s == stretch) return;
    if (s <= let_go) came_back = true;
    if (s == stretch + 1 && !kept && !(came_back && records_end <= kHeldWhole)) {
      records.release(stretch * kStretch, static_cast<std::size_t>(kStretch));
      let_go = std::max(let_go, stretch);
    }
    stretch = s;
  }

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

void DbfFile::map_records() {
  Impl& m = *impl_;
  if (m.mapping == Mapping::WherePossible)
    m.records.map(m.fd, header_length_ + static_cast<off_t>(count_) * record_length_, !m.read_only);
  if (!shrunk_) fault_mark_ = m.records.fault_mark();
}

bool DbfFile::mapped(off_t at, std::size_t n) {
  FileMap& map = impl_->records;
  if (map.covers(at, n)) return true;
  // Records appended since the mapping was made: mapped now, at the same
  // addresses, when there is room.
  const off_t records_end = header_length_ + static_cast<off_t>(count_) * record_length_;
  return map.mapped() && at + static_cast<off_t>(n) <= records_end && map.extend(records_end) && map.covers(at, n);
}

void DbfFile::start_pages(off_t file_size) {
  Impl& m = *impl_;
  m.pages = std::make_unique<PageCache>(m.fd, file_size, [this](const iovec* parts, int count, off_t offset) {
    if (int e = write_gate(path_); e != 0) return e;
    return pwritev_all(impl_->fd, parts, count, offset);
  });
}

DbfFile::Opened DbfFile::open(const std::filesystem::path& path, Access access, Mapping mapping) {
  const bool read_only = access == Access::ReadOnly;
  // Not held up by a device or pipe under the name (refused below); the
  // flag does nothing to the reads and writes of a regular file.
  int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(errno == ENOENT ? OpenStatus::Missing : OpenStatus::Failed, errno);
  FdGuard guard(fd);

  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(OpenStatus::Failed, errno);
  if (!S_ISREG(st.st_mode)) return corrupt("not a regular file");
  Opened locked = lock(fd, !read_only);
  if (locked.status != OpenStatus::Ok) return locked;
  const long long file_size = st.st_size;

  // The version byte is not read: dBASE III, IV and FoxPro writers put
  // their own there over records of one layout. The checks are those of
  // the layout itself.
  unsigned char head[32];
  if (file_size < 32 || pread_all(fd, reinterpret_cast<char*>(head), 32, 0) != 32)
    return corrupt("file of " + std::to_string(file_size) + " bytes, shorter than a header");
  const std::uint32_t count = get_u32(head + 4);
  const int header_length = static_cast<int>(get_u16(head + 8));
  const int record_length = static_cast<int>(get_u16(head + 10));
  if (header_length < 33) return corrupt("header length " + std::to_string(header_length));
  if (file_size < header_length)
    return corrupt("header length " + std::to_string(header_length) + " beyond the file's " +
                   std::to_string(file_size) + " bytes");
  if (record_length == 0) return corrupt("record length 0");

  std::string header(static_cast<std::size_t>(header_length), '\0');
  if (pread_all(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
    return corrupt("header unreadable");
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());

  // Field descriptors up to the 0x0D that ends them, within the header
  // length; what follows it (a padding byte, FoxPro's backlink) is kept.
  std::vector<FieldLayout> fields;
  long offset = 1;
  int at = 32;
  for (; at < header_length && h[at] != kHeaderEnd; at += kDescriptorSize) {
    const int number = static_cast<int>(fields.size()) + 1;
    if (at + kDescriptorSize >= header_length)
      return corrupt("no end of the field list within the header length " + std::to_string(header_length));
    const unsigned char* d = h + at;
    const auto* end = static_cast<const unsigned char*>(std::memchr(d, '\0', 11));
    if (end == nullptr)
      return corrupt("name of field " + std::to_string(number) + " longer than 10 characters");
    if (end == d) return corrupt("field " + std::to_string(number) + " without a name");
    FieldLayout f;
    for (const unsigned char* p = d; p < end; ++p) f.def.name += ascii_upper(static_cast<char>(*p));
    f.def.type = static_cast<char>(d[11]);
    if (f.def.type == 'C') {
      f.def.width = static_cast<int>(get_u16(d + 16));
      f.def.decimals = 0;
    } else {
      f.def.width = d[16];
      f.def.decimals = d[17];
    }
    if (f.def.width == 0) return corrupt("field " + f.def.name + " of width 0");
    f.offset = static_cast<int>(offset);
    offset += f.def.width;
    if (offset > kMaxRecordLength) return corrupt("fields wider than a record can be");
    fields.push_back(std::move(f));
  }
  if (at >= header_length)
    return corrupt("no end of the field list within the header length " + std::to_string(header_length));
  if (offset != record_length)
    return corrupt("record length " + std::to_string(record_length) + ", the fields take " +
                   std::to_string(offset));
  if (file_size < header_length + static_cast<long long>(count) * record_length)
    return corrupt(std::to_string(count) + " records of " + std::to_string(record_length) +
                   " bytes from byte " + std::to_string(header_length) + " on, beyond the file's " +
                   std::to_string(file_size) + " bytes");

  std::unique_ptr<DbfFile> file(new DbfFile());
  file->impl_ = std::make_unique<Impl>();
  file->impl_->fd = guard.release();
  file->impl_->read_only = read_only;
  file->impl_->mapping = mapping;
  file->path_ = path;
  file->fields_ = std::move(fields);
  file->count_ = count;
  file->record_length_ = record_length;
  file->header_length_ = header_length;
  file->start_pages(static_cast<off_t>(file_size));
  file->map_records();
  Opened r;
  r.file = std::move(file);
  r.status = OpenStatus::Ok;
  return r;
}

DbfFile::Opened DbfFile::create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                                Mapping mapping) {
  if (!valid_definition(fields)) return failed(OpenStatus::Failed, EINVAL);

  const std::size_t header_length = 32 + kDescriptorSize * fields.size() + 1;
  std::string bytes(header_length + 1, '\0');
  bytes[0] = 3;
  today(&bytes[1]);
  put_u32(&bytes[4], 0);
  put_u16(&bytes[8], static_cast<unsigned>(header_length));
  unsigned record_length = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    char* d = &bytes[32 + kDescriptorSize * i];
    std::memcpy(d, f.name.data(), f.name.size());
    d[11] = f.type;
    if (f.type == 'C') {
      put_u16(d + 16, static_cast<unsigned>(f.width));
    } else {
      d[16] = static_cast<char>(f.width);
      d[17] = static_cast<char>(f.decimals);
    }
    record_length += static_cast<unsigned>(f.width);
  }
  put_u16(&bytes[10], record_length);
  bytes[header_length - 1] = static_cast<char>(kHeaderEnd);
  bytes[header_length] = kFileEnd;

  // No O_TRUNC: the file is emptied only once we hold the lock.
  int fd = create_run_file(path, O_RDWR);
  if (fd < 0) return failed(OpenStatus::Failed, errno);
  FdGuard guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed(OpenStatus::Failed, errno);
  if (!S_ISREG(st.st_mode)) return failed(OpenStatus::Failed, EINVAL);
  Opened locked = lock(fd);
  if (locked.status != OpenStatus::Ok) return locked;
  if (int e = write_gate(path); e != 0) return failed(OpenStatus::Failed, e);
  if (::ftruncate(fd, 0) != 0) return failed(OpenStatus::Failed, errno);
  if (int e = table_write(path, fd, bytes.data(), bytes.size(), 0); e != 0) return failed(OpenStatus::Failed, e);

  std::unique_ptr<DbfFile> file(new DbfFile());
  file->impl_ = std::make_unique<Impl>();
  file->impl_->fd = guard.release();
  file->impl_->mapping = mapping;
  file->path_ = path;
  int offset = 1;
  for (const auto& f : fields) {
    file->fields_.push_back(FieldLayout{f, offset});
    offset += f.width;
  }
  file->count_ = 0;
  file->record_length_ = static_cast<int>(record_length);
  file->header_length_ = static_cast<int>(header_length);
  file->start_pages(static_cast<off_t>(bytes.size()));
  file->map_records();  // the header: the records appended are mapped as they are met
  Opened r;
  r.file = std::move(file);
  r.status = OpenStatus::Ok;
  return r;
}

DbfFile::~DbfFile() {
  if (impl_ && impl_->pages) flush();  // nobody to tell of a failure here
}

int DbfFile::flush() {
  Impl& m = *impl_;
  // Nothing more goes into a file cut short: it would only grow it again.
  if (shrunk_ || m.pages->cut_short()) return kShrunk;
  if (!m.header_due) return 0;
  if (int e = write_count(count_); e != 0) return e;
  m.header_due = false;
  return 0;
}

int DbfFile::after_fault() {
  Impl& m = *impl_;
  struct stat st {};
  const off_t records_end = header_length_ + static_cast<off_t>(count_) * record_length_;
  if (::fstat(m.fd, &st) == 0 && st.st_size < records_end) {
    shrunk_ = true;
    return kShrunk;
  }
  m.records.remap();
  return 0;
}

void DbfFile::settle_fault() {
  if (!shrunk_) after_fault();
  // A file found short stays so; its mark is not asked again.
  if (shrunk_) fault_mark_ = &MapFaults::never();
}

int DbfFile::field_index(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& have = fields_[i].def.name;
    if (have.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) same = ascii_upper(have[k]) == ascii_upper(name[k]);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

std::string_view DbfFile::records_in_place() {
  const auto bytes = static_cast<std::size_t>(count_) * static_cast<std::size_t>(record_length_);
  if (bytes == 0 || !mapped(header_length_, bytes)) return {};
  return impl_->records.view(header_length_, bytes);
}

void DbfFile::let_go_of_pages(std::size_t from, std::size_t n) {
  impl_->records.release(header_length_ + static_cast<off_t>(from), n);
}

void DbfFile::keep_pages(bool keep) {
  Impl& m = *impl_;
  if (keep == m.kept) return;
  m.kept = keep;
  if (keep) return;
  // Every stretch walked since is let go of, as a scan past it would have.
  const off_t records_end = header_length_ + static_cast<off_t>(count_) * record_length_;
  if (m.records.covers(0, static_cast<std::size_t>(records_end))) {
    m.records.release(0, static_cast<std::size_t>(records_end));
    m.let_go = std::max(m.let_go, (records_end - 1) / Impl::kStretch);
  }
}

void DbfFile::read_record(std::uint32_t recno, std::string& out) {
  const std::string_view bytes = record_view(recno, out);
  if (bytes.data() != out.data()) out.assign(bytes);
}

std::string_view DbfFile::record_view(std::uint32_t recno, std::string& buf) {
  const auto length = static_cast<std::size_t>(record_length_);
  if (recno < 1 || recno > count_) {
    buf.assign(length, ' ');
    return buf;
  }
  Impl& m = *impl_;
  const off_t at = header_length_ + static_cast<off_t>(recno - 1) * record_length_;
  if (mapped(at, length)) {
    m.passing(at, header_length_ + static_cast<off_t>(count_) * record_length_);
    return m.records.view(at, length);
  }
  buf.resize(length);
  if (m.pages->read(at, buf.data(), length) != 0) buf.assign(length, ' ');
  if (m.pages->cut_short()) shrunk_ = true;
  return buf;
}

int DbfFile::write_field(std::uint32_t recno, int field, std::string_view text) {
  if (recno < 1 || recno > count_ || field < 0 || field >= static_cast<int>(fields_.size())) return EINVAL;
  const FieldLayout& f = fields_[static_cast<std::size_t>(field)];
  if (text.size() != static_cast<std::size_t>(f.def.width)) return EINVAL;
  const off_t record_at = header_length_ + static_cast<off_t>(recno - 1) * record_length_;
  return change(record_at + f.offset, text);
}

int DbfFile::write_flag(std::uint32_t recno, char flag) {
  if (recno < 1 || recno > count_ || (flag != ' ' && flag != '*')) return EINVAL;
  const off_t record_at = header_length_ + static_cast<off_t>(recno - 1) * record_length_;
  return change(record_at, std::string_view(&flag, 1));
}

int DbfFile::write_span(std::uint32_t recno, int offset, std::string_view text) {
  if (recno < 1 || recno > count_ || offset < 1 || text.empty() ||
      text.size() > static_cast<std::size_t>(record_length_ - offset))
    return EINVAL;
  const off_t record_at = header_length_ + static_cast<off_t>(recno - 1) * record_length_;
  return change(record_at + offset, text);
}

int DbfFile::change(off_t at, std::string_view bytes) {
  Impl& m = *impl_;
  if (m.read_only) return EBADF;
  if (shrunk_ || m.pages->cut_short()) return kShrunk;
  if (!m.stamped) m.header_due = true;
  // The bytes into the file, then the first change's date.
  bool written = false;
  if (mapped(at, bytes.size())) {
    if (int e = write_gate(path_); e != 0) return e;
    m.passing(at, header_length_ + static_cast<off_t>(count_) * record_length_);
    written = m.records.write(at, bytes);
    if (written) {
      m.pages->refresh(at, bytes);
    } else if (int e = after_fault(); e != 0) {
      return e;
    }
  }
  // Not mapped, or a page the mapping could not have: by a write, which
  // tells why.
  if (!written) {
    if (int e = m.pages->write_through(at, bytes); e != 0) return e;
  }
  return m.header_due ? flush() : 0;
}

int DbfFile::append(std::string_view record) {
  if (record.size() != static_cast<std::size_t>(record_length_)) return EINVAL;
  return append_many(record);
}

int DbfFile::append_many(std::string_view records) {
  const auto length = static_cast<std::size_t>(record_length_);
  if (records.empty() || records.size() % length != 0) return EINVAL;
  const std::size_t n = records.size() / length;
  if (n > UINT32_MAX - count_) return EFBIG;
  Impl& m = *impl_;
  if (m.read_only) return EBADF;
  if (shrunk_ || m.pages->cut_short()) return kShrunk;
  const off_t at = header_length_ + static_cast<off_t>(count_) * record_length_;
  // From the caller's bytes straight to the file, with the 0x1A after them,
  // in one write; then the count.
  if (int e = m.pages->write_through(at, records, std::string_view(&kFileEnd, 1)); e != 0) {
    m.pages->forget(m.pages->file_size());
    return e;
  }
  const bool header_was_due = m.header_due;
  count_ += static_cast<std::uint32_t>(n);
  m.header_due = true;
  const int e = flush();
  if (e != 0) {  // the count stays as the header holds it
    count_ -= static_cast<std::uint32_t>(n);
    m.header_due = header_was_due;
    m.pages->forget(m.pages->file_size());
  }
  return e;
}

int DbfFile::pack() {
  Impl& m = *impl_;
  if (m.read_only) return EBADF;
  // The pack works on the file itself, and the pages read it anew afterwards.
  if (int e = flush(); e != 0) return e;
  // The file shrinks: nothing may stay mapped beyond its new end.
  m.records.unmap();
  fault_mark_ = m.records.fault_mark();
  struct ReadAnew {
    DbfFile& file;
    ~ReadAnew() {
      Impl& m = *file.impl_;
      struct stat st {};
      m.pages->forget(::fstat(m.fd, &st) == 0 ? static_cast<off_t>(st.st_size) : 0);
      file.map_records();
    }
  } read_anew{*this};
  const auto length = static_cast<std::size_t>(record_length_);
  const std::uint32_t per_chunk = static_cast<std::uint32_t>(std::max<std::size_t>(1, kPackChunk / length));
  std::string chunk;
  std::uint32_t kept = 0;
  for (std::uint32_t first = 1; first <= count_;) {
    const std::uint32_t n = std::min(per_chunk, count_ - first + 1);
    chunk.resize(n * length);
    const off_t read_at = header_length_ + static_cast<off_t>(first - 1) * record_length_;
    ssize_t got = pread_all(m.fd, chunk.data(), chunk.size(), read_at);
    if (got < 0) return errno;
    if (got != static_cast<ssize_t>(chunk.size())) return EIO;
    std::uint32_t kept_here = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (chunk[i * length] == '*') continue;
      if (kept_here != i) std::memmove(&chunk[kept_here * length], &chunk[i * length], length);
      ++kept_here;
    }
    // Records before the first deleted one are already in place.
    if (kept != first - 1 || kept_here != n) {
      const off_t write_at = header_length_ + static_cast<off_t>(kept) * record_length_;
      if (int e = table_write(path_, m.fd, chunk.data(), kept_here * length, write_at); e != 0) return e;
    }
    kept += kept_here;
    first += n;
  }
  if (kept == count_) return 0;

  const off_t end = header_length_ + static_cast<off_t>(kept) * record_length_;
  if (int e = table_write(path_, m.fd, &kFileEnd, 1, end); e != 0) return e;
  if (int e = write_count(kept); e != 0) return e;
  count_ = kept;
  // The count already tells where the records end, so a failed shrink only
  // leaves bytes after them.
  if (int e = write_gate(path_); e != 0) return e;
  while (::ftruncate(m.fd, end + 1) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int DbfFile::write_count(std::uint32_t count) {
  Impl& m = *impl_;
  // Date and count in one write of header bytes 1..7.
  char bytes[7];
  if (!m.stamped) today(m.date);
  std::memcpy(bytes, m.date, 3);
  put_u32(bytes + 3, count);
  if (int e = table_write(path_, m.fd, bytes, sizeof bytes, 1); e != 0) return e;
  m.stamped = true;
  return 0;
}

}  // namespace kestrin
