#include "parser/csv/csv_parser.h"

#include "base/ascii.h"
#include "base/cancel.h"
#include "base/codepage.h"
#include "base/utf8.h"
#include "core/json.h"

namespace quillmere::parser::csv {

namespace {

// Records of comma- or tab-separated text with lenient quoting: a quote that
// does not close a field is kept as text, a quoted field may span lines and
// may run to the end of the input, and records may differ in field count.
// Empty lines are skipped; "\r\n" ends a line like "\n".
class Reader {
 public:
  Reader(std::string_view data, char sep) : d_(data), sep_(sep) {}

  bool next(std::vector<std::string>& fields) {
    fields.clear();
    std::string_view line;
    do {
      if (!readLine(line)) return false;
    } while (isNewline(line));
    for (;;) {
      if (line.empty() || line[0] != '"') {
        // Unquoted field: up to the separator or the line's end.
        std::size_t i = line.find(sep_);
        if (i != std::string_view::npos) {
          fields.emplace_back(line.substr(0, i));
          line.remove_prefix(i + 1);
          continue;
        }
        fields.emplace_back(line.substr(0, line.size() - nlLength(line)));
        return true;
      }
      // Quoted field.
      std::string field;
      line.remove_prefix(1);
      for (;;) {
        std::size_t q = line.find('"');
        if (q != std::string_view::npos) {
          field.append(line.substr(0, q));
          line.remove_prefix(q + 1);
          if (!line.empty() && line[0] == '"') {
            field += '"';
            line.remove_prefix(1);
          } else if (!line.empty() && line[0] == sep_) {
            line.remove_prefix(1);
            fields.push_back(std::move(field));
            break;
          } else if (nlLength(line) == line.size()) {
            fields.push_back(std::move(field));
            return true;
          } else {
            field += '"';  // a stray quote is text
          }
        } else if (!line.empty()) {
          field.append(line);
          if (!readLine(line)) {
            fields.push_back(std::move(field));
            return true;
          }
        } else {
          fields.push_back(std::move(field));
          return true;
        }
      }
    }
  }

 private:
  static bool isNewline(std::string_view l) { return l == "\n"; }
  static std::size_t nlLength(std::string_view l) { return !l.empty() && l.back() == '\n' ? 1 : 0; }

  // The next line with its "\n" ("\r\n" folded to "\n"); false at the end.
  bool readLine(std::string_view& line) {
    if (pos_ >= d_.size()) return false;
    std::size_t e = d_.find('\n', pos_);
    if (e == std::string_view::npos) {
      line = d_.substr(pos_);
      pos_ = d_.size();
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return true;
    }
    std::size_t len = e + 1 - pos_;
    std::string_view raw = d_.substr(pos_, len);
    pos_ = e + 1;
    if (raw.size() >= 2 && raw[raw.size() - 2] == '\r') {
      buf_.assign(raw.substr(0, raw.size() - 2));
      buf_ += '\n';
      line = buf_;
    } else {
      line = raw;
    }
    return true;
  }

  std::string_view d_;
  char sep_;
  std::size_t pos_ = 0;
  std::string buf_;
};

}  // namespace

bool CsvParser::CanParse(std::string_view path, std::string_view) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".csv") || base::endsWith(name, ".tsv");
}

namespace {

// The text as the reader takes it: GB18030 decoded, the byte-order mark
// dropped; and its separator.
struct CsvText {
  std::string decoded;
  std::string_view data;
  char sep = ',';
};

CsvText prepare(std::string_view data) {
  CsvText t;
  // Files saved in Chinese locales come as GB18030: chosen once for the
  // whole file, when it is not UTF-8 and decodes cleanly that way.
  if (!base::isValidUtf8(data))
    if (auto gb = base::CodepageDecoder::ForCodepage(54936); gb.ok()) {
      std::string text = gb->decode(data);
      if (text.find("\xEF\xBF\xBD") == std::string::npos) {
        t.decoded = std::move(text);
        data = t.decoded;
      }
    }
  // A byte-order mark (spreadsheet programs write one) is not cell text.
  if (base::startsWith(data, "\xEF\xBB\xBF")) data.remove_prefix(3);
  std::string_view first = data.substr(0, data.find('\n'));
  t.sep = first.find('\t') != std::string_view::npos ? '\t' : ',';
  t.data = data;
  return t;
}

constexpr std::string_view kHead = "{\"meta\":{\"title\":\"Sheet1\"},\"blocks\":[{\"rows\":[";
constexpr std::string_view kTail = "],\"style\":\"Sheet1\"}]}";
constexpr std::string_view kCellOpen = "{\"inline\":[{\"content\":";
constexpr std::string_view kCellClose = "}]}";

// The JSON of one record's row, as the model's encoder writes it.
void appendRow(std::string& out, const std::vector<std::string>& fields) {
  out += '[';
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += kCellOpen;
    core::AppendJsonString(out, fields[i]);
    out += kCellClose;
  }
  out += ']';
}

size_t rowLength(const std::vector<std::string>& fields) {
  size_t n = 2 + (fields.empty() ? 0 : fields.size() - 1);
  for (const auto& f : fields) n += kCellOpen.size() + core::JsonStringLength(f) + kCellClose.size();
  return n;
}

}  // namespace

Result<ParseResult> CsvParser::Parse(std::string_view data) const {
  const CsvText text = prepare(data);
  core::Table table;
  table.style = "Sheet1";
  table.rows.markFilled();
  Reader reader(text.data, text.sep);
  std::vector<std::string> fields;
  // Bounded by the model's text, not by its cells: a long table of short
  // fields opens, a file that asks for more text than the cap does not.
  std::size_t size = kHead.size() + kTail.size();
  while (reader.next(fields)) {
    if (base::cancelled()) return makeError(base::kGivenUp);
    size += rowLength(fields) + 1;
    if (size > maxModelText_) return makeError(kTooLarge);
    core::List<core::TableCell> row;
    row.markFilled();
    row.reserve(fields.size());
    for (auto& f : fields) {
      core::TableCell cell;
      cell.inlines.push_back(core::Text{.content = std::move(f)});
      row.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  if (table.rows.empty()) table.rows.push_back(core::List<core::TableCell>::Empty());

  ParseResult out;
  out.document.meta.title = "Sheet1";
  out.document.blocks.push_back(std::move(table));
  return out;
}

Result<std::vector<core::Warning>> CsvParser::WriteJson(std::string_view data,
                                                        const std::function<void(std::string_view)>& write) const {
  // Written as it is read, never held as a model (a cell of the model is
  // many times its field); measured first, so a refusal comes before any
  // of it.
  const CsvText text = prepare(data);
  std::vector<std::string> fields;
  std::size_t size = kHead.size() + kTail.size(), records = 0;
  for (Reader reader(text.data, text.sep); reader.next(fields); ++records) {
    if (base::cancelled()) return makeError(base::kGivenUp);
    size += rowLength(fields) + 1;
    if (size > maxModelText_) return makeError(kTooLarge);
  }
  std::string out;
  out.reserve(kJsonPiece + kJsonPiece / 4);
  out += kHead;
  Reader reader(text.data, text.sep);
  for (std::size_t r = 0; reader.next(fields); ++r) {
    if (r) out += ',';
    appendRow(out, fields);
    if (out.size() >= kJsonPiece) {
      write(out);
      out.clear();
    }
  }
  if (records == 0) out += "[]";
  out += kTail;
  write(out);
  return std::vector<core::Warning>{};
}

std::vector<std::string> CsvParser::Supported() const { return {".csv", ".tsv"}; }

}  // namespace quillmere::parser::csv
