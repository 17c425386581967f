#include "tables/delimited.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/folder_files.h"
#include "base/numeric.h"
#include "base/parallel.h"

namespace kestrin {

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kBatch = 1 << 20;  // bytes of records appended at once
constexpr std::size_t kGroup = 16384;    // whole lines laid out at once

RuntimeError delim_error(int code, const char* description, const std::string& shown, int os_code) {
  return RuntimeError{.subsystem = "DELIM", .code = code, .description = description, .filename = shown,
                      .os_code = os_code, .can_retry = true, .can_default = true, .routine = "__DBDELIM"};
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

LineColumns::LineColumns(const std::vector<FieldLayout>& fields, std::string blank)
    : fields_(fields), empty_(std::move(blank)) {
  // What a line gives a field it does not reach: its empty text, laid out
  // once (a number field's 0) rather than for every line.
  for (const FieldLayout& f : fields_) store_column(std::string_view(), f, empty_);
  reset();
}

void LineColumns::reset() {
  record_.assign(empty_);
  text_.clear();
  field_ = 0;
  stored_ = false;
  state_ = fields_.empty() ? State::Done : State::Blanks;
  fed_ = false;
}

void LineColumns::keep(std::string_view bytes) {
  const auto width = static_cast<std::size_t>(fields_[field_].def.width);
  if (text_.size() < width) text_.append(bytes.substr(0, width - text_.size()));
}

void LineColumns::store(std::string_view last) {
  // Straight from the line's bytes when the text lay in one piece.
  if (text_.empty()) {
    store_column(last, fields_[field_], record_);
  } else {
    keep(last);
    store_column(text_, fields_[field_], record_);
    text_.clear();
  }
  stored_ = true;
}

void LineColumns::next_field() {
  ++field_;
  stored_ = false;
  state_ = field_ == fields_.size() ? State::Done : State::Blanks;
}

void LineColumns::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  fed_ = true;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    switch (state_) {
      case State::Done:
        return;  // every field has its text; the rest of the line is not read
      case State::Blanks:
        while (i < n && bytes[i] == ' ') ++i;
        if (i == n) return;
        if (bytes[i] == '"') {
          state_ = State::Quoted;
          ++i;
        } else {
          state_ = State::Plain;
        }
        break;
      case State::Plain: {
        const std::size_t comma = bytes.find(',', i);
        if (comma == std::string_view::npos) {
          keep(bytes.substr(i));
          return;
        }
        store(bytes.substr(i, comma - i));
        i = comma + 1;
        next_field();
        break;
      }
      case State::Quoted: {
        const std::size_t quote = bytes.find('"', i);
        if (quote == std::string_view::npos) {
          keep(bytes.substr(i));
          return;
        }
        store(bytes.substr(i, quote - i));  // the text ends at its quote
        i = quote + 1;
        state_ = State::AfterQuote;
        break;
      }
      case State::AfterQuote: {
        const std::size_t comma = bytes.find(',', i);
        if (comma == std::string_view::npos) return;
        i = comma + 1;
        next_field();
        break;
      }
    }
  }
}

void LineColumns::finish(std::string& out) {
  // The line's end ends the text of the field at hand; the fields it did
  // not reach keep their empty text.
  if (state_ != State::Done && !stored_) store(std::string_view());
  out += record_;
  reset();
}

void fill_from_line(std::string_view line, const std::vector<FieldLayout>& fields, std::string& record) {
  LineColumns columns(fields, record);
  columns.feed(line);
  record.clear();
  columns.finish(record);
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

  LineColumns columns(table.file().fields(), table.blank_record());
  std::string batch;
  auto append_batch = [&] {
    if (!batch.empty()) table.append_records(batch, "__DBDELIM");
    batch.clear();
  };
  auto end_line = [&] {
    columns.finish(batch);
    if (batch.size() >= kBatch) append_batch();
  };
  // A CR or 0x1A that came last is held back until the next byte tells
  // what it is: the CR of a CR LF, or the file's last byte, which is no
  // part of the line when it is 0x1A.
  char held = 0;
  auto give_held = [&] {
    if (held != 0) columns.feed(std::string_view(&held, 1));
    held = 0;
  };
  auto line_bytes = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    give_held();
    if (bytes.back() == '\r' || bytes.back() == '\x1A') {
      held = bytes.back();
      bytes.remove_suffix(1);
    }
    columns.feed(bytes);
  };

  // The bytes of one line end at a time, until a line ends (true; `data`
  // left after its CR LF) or the bytes run out (false).
  auto stream_to_line_end = [&](std::string_view& data) {
    while (!data.empty()) {
      const std::size_t lf = data.find('\n');
      line_bytes(data.substr(0, lf));
      if (lf == std::string_view::npos) {
        data = {};
        return false;
      }
      data.remove_prefix(lf + 1);
      if (held == '\r') {
        held = 0;
        end_line();
        return true;
      }
      give_held();
      columns.feed("\n");  // a lone LF belongs to the line
    }
    return false;
  };
  // Whole lines of a read (each ended by CR LF), laid out side by side on
  // the machine's cores, a group of lines at a time, into the batch in
  // their order: the same records in the same batches.
  const auto& fields = table.file().fields();
  const std::string blank = table.blank_record();
  const std::size_t length = blank.size();
  std::vector<std::size_t> ends;  // of each line of a group, its CR LF's place
  std::string laid;
  auto whole_lines = [&](std::string_view lines) {
    while (!lines.empty()) {
      ends.clear();
      for (std::size_t at = 0; ends.size() < kGroup && at < lines.size();) {
        const std::size_t lf = lines.find('\n', at);
        if (lf == std::string_view::npos) break;
        if (lf > 0 && lines[lf - 1] == '\r') ends.push_back(lf - 1);
        at = lf + 1;
      }
      laid.resize(ends.size() * length);
      parallel_for(ends.size(), 1024, [&](std::size_t from, std::size_t to) {
        LineColumns own(fields, blank);
        std::string record;
        for (std::size_t k = from; k < to; ++k) {
          const std::size_t begin = k == 0 ? 0 : ends[k - 1] + 2;
          own.feed(lines.substr(begin, ends[k] - begin));
          record.clear();
          own.finish(record);
          std::memcpy(laid.data() + k * length, record.data(), length);
        }
      });
      for (std::size_t k = 0; k < ends.size();) {
        // As many as the batch takes before it is full.
        const std::size_t room = (kBatch - batch.size() + length - 1) / length;
        const std::size_t take = std::min(room, ends.size() - k);
        if (batch.empty() && take == room) {
          // A whole batch: appended from where the records were laid out.
          table.append_records(std::string_view(laid).substr(k * length, take * length), "__DBDELIM");
          k += take;
          continue;
        }
        batch.append(laid, k * length, take * length);
        k += take;
        if (batch.size() >= kBatch) append_batch();
      }
      lines.remove_prefix(ends.back() + 2);
    }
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
    // A line begun in an earlier read is ended the old way; so is the line
    // this read ends in, to be ended by a later one.
    if ((held != 0 || columns.fed()) && !stream_to_line_end(data)) continue;
    const std::size_t last = data.rfind("\r\n");
    if (last != std::string_view::npos) {
      whole_lines(data.substr(0, last + 2));
      data.remove_prefix(last + 2);
    }
    stream_to_line_end(data);
  }
  // The last line: a final 0x1A is no part of it; nothing after a last CR LF.
  if (held == '\r') give_held();
  if (columns.fed()) end_line();
  append_batch();
  return true;
}

}  // namespace kestrin
