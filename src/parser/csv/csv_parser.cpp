#include "parser/csv/csv_parser.h"

#include "base/ascii.h"
#include "base/codepage.h"
#include "base/utf8.h"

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

Result<ParseResult> CsvParser::Parse(std::string_view data) const {
  // Files saved in Chinese locales come as GB18030: chosen once for the
  // whole file, when it is not UTF-8 and decodes cleanly that way.
  std::string decoded;
  if (!base::isValidUtf8(data))
    if (auto gb = base::CodepageDecoder::ForCodepage(54936); gb.ok()) {
      std::string text = gb->decode(data);
      if (text.find("\xEF\xBF\xBD") == std::string::npos) {
        decoded = std::move(text);
        data = decoded;
      }
    }
  // A byte-order mark (spreadsheet programs write one) is not cell text.
  if (base::startsWith(data, "\xEF\xBB\xBF")) data.remove_prefix(3);
  std::string_view first = data.substr(0, data.find('\n'));
  char sep = first.find('\t') != std::string_view::npos ? '\t' : ',';

  core::Table table;
  table.style = "Sheet1";
  table.rows.markFilled();
  Reader reader(data, sep);
  std::vector<std::string> fields;
  std::size_t cells = 0;
  while (reader.next(fields)) {
    cells += fields.size();
    if (cells > core::kMaxElements)
      return makeError("read csv: more than " + std::to_string(core::kMaxElements) + " cells");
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

std::vector<std::string> CsvParser::Supported() const { return {".csv", ".tsv"}; }

}  // namespace quillmere::parser::csv
