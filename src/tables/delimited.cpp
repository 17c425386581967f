#include "tables/delimited.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "tables/folder_files.h"
#include "tables/numeric.h"

namespace kestrin {

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kBatch = 1 << 20;  // bytes of records appended at once

RuntimeError delim_error(int code, const char* description, const std::string& shown, int os_code) {
  return file_error("DELIM", code, description, shown, os_code, "__DBDELIM");
}

void store_column(std::string_view text, const FieldLayout& f, std::string& record) {
  char* at = record.data() + f.offset;
  std::size_t w = static_cast<std::size_t>(f.def.width);
  if (f.def.type == 'N' || f.def.type == 'F') {
    if (!layout_to(val(text.substr(0, w)), f.def.width, f.def.decimals, at))
      layout_to(whole(0), f.def.width, f.def.decimals, at);
  } else {
    std::size_t n = text.size() < w ? text.size() : w;
    if (n > 0) std::memcpy(at, text.data(), n);
  }
}

}  // namespace

void fill_from_line(std::string_view line, const std::vector<FieldLayout>& fields, std::string& record) {
  std::size_t p = 0;
  bool ended = false;
  for (const FieldLayout& f : fields) {
    std::string_view text;
    if (!ended) {
      while (p < line.size() && line[p] == ' ') ++p;
      std::size_t comma;
      if (p < line.size() && line[p] == '"') {
        std::size_t close = line.find('"', p + 1);
        if (close == std::string_view::npos) {
          text = line.substr(p + 1);
          comma = std::string_view::npos;
        } else {
          text = line.substr(p + 1, close - p - 1);
          comma = line.find(',', close + 1);
        }
      } else {
        comma = line.find(',', p);
        text = line.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p);
      }
      if (comma == std::string_view::npos) {
        ended = true;
      } else {
        p = comma + 1;
      }
    }
    store_column(text, f, record);
  }
}

bool append_delimited(Table& table, const std::filesystem::path& file, const std::string& shown,
                      ErrorReport& errors) {
  InputFile in;
  bool opened = errors.attempt([&]() -> std::optional<RuntimeError> {
    if (int e = in.open(file); e != 0) return delim_error(1001, "Open error", shown, e);
    return std::nullopt;
  });
  if (!opened) return false;
  const auto file_size = static_cast<std::size_t>(in.size());

  const std::vector<FieldLayout>& fields = table.file().fields();
  const std::string blank = table.blank_record();
  std::string record;
  std::string line;
  std::string batch;
  auto append_batch = [&] {
    if (!batch.empty()) table.append_records(batch, "__DBDELIM");
    batch.clear();
  };
  auto emit = [&] {
    record = blank;
    fill_from_line(line, fields, record);
    batch += record;
    if (batch.size() >= kBatch) append_batch();
    line.clear();
  };

  // A small file needs no chunk of the full size (one byte more sees its end).
  std::string chunk(file_size < kChunk ? file_size + 1 : kChunk, '\0');
  for (;;) {
    ssize_t got = in.read(chunk.data(), chunk.size());
    if (got < 0) {
      RuntimeError e = delim_error(1010, "Read error", shown, errno);
      e.can_retry = false;
      append_batch();
      errors.raise(e);  // "Default": what was read so far stays appended
      return false;
    }
    if (got == 0) break;
    std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    while (!data.empty()) {
      std::size_t lf = data.find('\n');
      if (lf == std::string_view::npos) {
        line.append(data);
        break;
      }
      line.append(data.substr(0, lf));
      data.remove_prefix(lf + 1);
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        emit();
      } else {
        line.push_back('\n');  // a lone LF belongs to the line
      }
    }
  }
  // The last line: a final 0x1A is no part of it; nothing after a last CR LF.
  if (!line.empty() && line.back() == '\x1A') line.pop_back();
  if (!line.empty()) emit();
  append_batch();
  return true;
}

}  // namespace kestrin
