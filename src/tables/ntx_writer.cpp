#include "tables/ntx_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>

#include "base/bytes.h"
#include "base/folder_files.h"
#include "base/numeric.h"
#include "base/parallel.h"
#include "base/write_gate.h"

namespace kestrin {

namespace {

constexpr std::size_t kPage = 1024;
constexpr std::size_t kExpressionBytes = 256;  // NUL included
constexpr std::size_t kPagesPerWrite = 1024;  // a megabyte a write

// The largest even m with 2 + 2(m+1) + (m+1)(key_length+8) <= 1024; 0 when
// not even two items fit.
int max_items(int key_length) {
  int m = static_cast<int>((kPage - 2) / static_cast<std::size_t>(key_length + 10)) - 1;
  if (m % 2 != 0) --m;
  return m >= 2 ? m : 0;
}

// The stored text of a numeric key into out[0..key_length).
void numeric_key_to(const NumberKey& value, int key_length, int decimals, char* out) {
  const auto n = static_cast<std::size_t>(key_length);
  if (!layout_to(value.number(decimals), key_length, decimals, out)) std::memset(out, '*', n);
  for (std::size_t i = 0; i < n && out[i] == ' '; ++i) out[i] = '0';
  char* const end = out + n;
  char* const minus = std::find(out, end, '-');
  if (minus == end) return;
  *minus = '0';
  for (char* c = out; c < end; ++c)
    if (*c >= '0' && *c <= '9') *c = static_cast<char>(0x5C - *c);
}

// Key pages written one after another from page 1 on, in batches.
class PageWriter {
 public:
  PageWriter(const std::filesystem::path& file, int fd) : file_(file), fd_(fd) {}
  // Zeroed pages to fill, side by side (at most kPagesPerWrite), and the
  // file offset of the first.
  char* reserve(std::size_t pages, std::uint32_t& offset) {
    if (buffer_.size() + pages * kPage > kPagesPerWrite * kPage) flush();
    offset = static_cast<std::uint32_t>(kPage * (1 + written_ + buffer_.size() / kPage));
    buffer_.resize(buffer_.size() + pages * kPage, '\0');
    return &buffer_[buffer_.size() - pages * kPage];
  }
  int flush() {
    if (error_ == 0 && !buffer_.empty()) error_ = write_gate(file_);
    if (error_ == 0 && !buffer_.empty())
      error_ = pwrite_all(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(kPage * (1 + written_)));
    written_ += buffer_.size() / kPage;
    buffer_.clear();
    return error_;
  }
  int error() const { return error_; }

 private:
  const std::filesystem::path& file_;
  int fd_;
  std::string buffer_;
  std::size_t written_ = 0;  // pages already handed to the file
  int error_ = 0;
};

struct Layout {
  int key_length;
  int max;   // items per page
  int item;  // slot size
};

// One page: `count` entries items[from..], with children[child_from..] as
// their left children and the right-most child after them (no children in
// a leaf).
void fill_page(char* page, const Layout& l, const NtxFormat& format, const NtxEntries& entries,
               const std::vector<std::uint32_t>& items, std::size_t from, std::size_t count,
               const std::vector<std::uint32_t>& children, std::size_t child_from) {
  put_u16(page, static_cast<unsigned>(count));
  const std::size_t slots_at = 2 + 2 * static_cast<std::size_t>(l.max + 1);
  for (int i = 0; i <= l.max; ++i)
    put_u16(page + 2 + 2 * i, static_cast<unsigned>(slots_at + static_cast<std::size_t>(i) * l.item));
  const bool leaf = children.empty();
  for (std::size_t i = 0; i <= count; ++i) {
    char* slot = page + slots_at + i * static_cast<std::size_t>(l.item);
    put_u32(slot, leaf ? 0 : children[child_from + i]);
    if (i == count) break;  // the right-most child's slot has no entry
    const std::size_t place = items[from + i];
    put_u32(slot + 4, entries.recno(place));
    const auto length = static_cast<std::size_t>(l.key_length);
    if (format.numeric) {
      numeric_key_to(entries.number(place), l.key_length, format.decimals, slot + 8);
    } else {
      const std::string_view key = entries.key(place);
      const std::size_t n = std::min(key.size(), length);
      std::memcpy(slot + 8, key.data(), n);
      std::memset(slot + 8 + n, ' ', length - n);
    }
  }
}

void fill_header(char* h, const Layout& l, const NtxFormat& format, std::uint32_t root) {
  put_u16(h + 0, 6);
  put_u16(h + 2, 1);
  put_u32(h + 4, root);
  put_u32(h + 8, 0);
  put_u16(h + 12, static_cast<unsigned>(l.item));
  put_u16(h + 14, static_cast<unsigned>(l.key_length));
  put_u16(h + 16, format.numeric ? static_cast<unsigned>(format.decimals) : 0);
  put_u16(h + 18, static_cast<unsigned>(l.max));
  put_u16(h + 20, static_cast<unsigned>(l.max / 2));
  std::size_t n = std::min(format.expression.size(), kExpressionBytes - 1);
  std::memcpy(h + 22, format.expression.data(), n);
  h[22 + n] = '\0';
  h[278] = 0;
}

// Pages per level as write_pages lays them out: as few as hold the level's
// entries, the entries between them going up.
std::size_t pages_on_level(std::size_t entries, std::size_t m) {
  return entries <= m ? 1 : (entries + 1 + m) / (m + 1);
}

std::size_t page_count(std::size_t entries, std::size_t m) {
  std::size_t total = 0;
  for (;;) {
    const std::size_t pages = pages_on_level(entries, m);
    total += pages;
    if (pages == 1) return total;
    entries = pages - 1;
  }
}

// Writes the pages bottom-up: the entries are spread evenly over as few
// leaves as hold them, the entry between two neighbouring leaves going up a
// level, and so on until one page (the root) holds what is left. Every
// leaf ends at the same depth, and an in-order walk gives the entries in
// the order given. Returns the root's offset.
std::uint32_t write_pages(PageWriter& out, const Layout& l, const NtxFormat& format, const NtxEntries& entries) {
  const std::size_t m = static_cast<std::size_t>(l.max);
  std::vector<std::uint32_t> items(entries.size());  // places
  std::iota(items.begin(), items.end(), 0u);
  std::vector<std::uint32_t>
      children;  // pages below this level, items.size() + 1 of them (none at the leaves)
  for (;;) {
    const std::size_t s = items.size();
    const std::size_t pages = pages_on_level(s, m);
    const std::size_t on_pages = s - (pages - 1);
    const std::size_t base = on_pages / pages, extra = on_pages % pages;
    // Page k holds `count(k)` items from `start(k)` on (its left children
    // from the same place), the item after them going up.
    const auto count = [&](std::size_t k) { return base + (k < extra ? 1 : 0); };
    const auto start = [&](std::size_t k) { return k * (base + 1) + std::min(k, extra); };
    std::vector<std::uint32_t> up_items, up_children;
    up_items.reserve(pages - 1);
    up_children.reserve(pages);
    for (std::size_t first = 0; first < pages; first += kPagesPerWrite) {
      const std::size_t batch = std::min(kPagesPerWrite, pages - first);
      std::uint32_t offset = 0;
      char* bytes = out.reserve(batch, offset);
      parallel_for(batch, 64, [&](std::size_t from, std::size_t to) {
        for (std::size_t b = from; b < to; ++b)
          fill_page(bytes + b * kPage, l, format, entries, items, start(first + b), count(first + b), children,
                    start(first + b));
      });
      for (std::size_t b = 0; b < batch; ++b) {
        const std::size_t k = first + b;
        up_children.push_back(offset + static_cast<std::uint32_t>(b * kPage));
        if (k + 1 < pages) up_items.push_back(items[start(k) + count(k)]);
      }
    }
    if (pages == 1) return up_children[0];
    items = std::move(up_items);
    children = std::move(up_children);
  }
}

}  // namespace

namespace {

class EntryList : public NtxEntries {
 public:
  explicit EntryList(const std::vector<NtxEntry>& entries) : entries_(entries) {}
  std::size_t size() const override { return entries_.size(); }
  std::uint32_t recno(std::size_t place) const override { return entries_[place].recno; }
  std::string_view key(std::size_t place) const override { return entries_[place].key; }
  NumberKey number(std::size_t place) const override { return entries_[place].number; }

 private:
  const std::vector<NtxEntry>& entries_;
};

}  // namespace

int write_ntx(const std::filesystem::path& path, const NtxFormat& format,
              const std::vector<NtxEntry>& entries_in_order) {
  return write_ntx(path, format, EntryList(entries_in_order));
}

int write_ntx(const std::filesystem::path& path, const NtxFormat& format, const NtxEntries& entries_in_order) {
  if (format.key_length < 1 || format.decimals < 0 || format.decimals > 0xFFFF) return EINVAL;
  const Layout l{format.key_length, max_items(format.key_length), format.key_length + 8};
  if (l.max == 0) return EINVAL;
  // Every page offset must fit in 32 bits.
  if (entries_in_order.size() > UINT32_MAX ||
      kPage * (1 + page_count(entries_in_order.size(), static_cast<std::size_t>(l.max))) > UINT32_MAX)
    return EFBIG;

  int fd = create_run_file(path, O_WRONLY | O_TRUNC);
  if (fd < 0) return errno;
  PageWriter out(path, fd);
  const std::uint32_t root = write_pages(out, l, format, entries_in_order);
  int error = out.flush();
  if (error == 0) {
    std::string header(kPage, '\0');
    fill_header(header.data(), l, format, root);
    error = write_gate(path);
    if (error == 0) error = pwrite_all(fd, header.data(), header.size(), 0);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

std::string ntx_numeric_key(const NumberKey& value, int key_length, int decimals) {
  if (key_length < 1) return std::string();
  std::string key(static_cast<std::size_t>(key_length), ' ');
  numeric_key_to(value, key_length, decimals, key.data());
  return key;
}

}  // namespace kestrin
