#include "parser/doc/doc_parser.h"

#include "base/ascii.h"
#include "parser/doc/container.h"
#include "parser/doc/fib.h"
#include "parser/doc/formatted.h"
#include "parser/doc/pictures.h"
#include "parser/doc/raw_pass.h"
#include "parser/doc/rtf.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

bool DocParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  return base::endsWith(name, ".doc") && !(data.size() >= 8 && base::startsWith(data, "PK"));
}

Result<ParseResult> DocParser::Parse(std::string_view data) const { return readDoc(data); }

Result<std::vector<core::Warning>> DocParser::WriteJson(std::string_view data,
                                                        const std::function<void(std::string_view)>& write) const {
  return writeDocJson(data, write);
}

std::vector<std::string> DocParser::Supported() const { return {".doc"}; }

namespace {

// Each step reads through checked views; a fault ends that step with
// nothing, as a short or damaged structure would.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const ByteFault&) {
    return {};
  }
}

// With `keep`, the pictures' sources are deferred and the streams they are
// read from kept there.
Result<ParseResult> readDocModel(std::string_view data, std::optional<Streams>* keep = nullptr);

Error tooLarge() {
  return makeError("document too large: more than " + std::to_string(core::kMaxElements) + " paragraphs and runs");
}

}  // namespace

Result<ParseResult> readDoc(std::string_view data) {
  try {
    return readDocModel(data);
  } catch (const TooManyElements&) {
    return tooLarge();
  }
}

Result<std::vector<core::Warning>> writeDocJson(std::string_view data,
                                                const std::function<void(std::string_view)>& write) {
  std::optional<Streams> streams;
  std::optional<Result<ParseResult>> read;
  try {
    read.emplace(readDocModel(data, &streams));
  } catch (const TooManyElements&) {
    return tooLarge();
  }
  if (!read->ok()) return read->takeError();
  ParseResult& r = read->value();
  if (!streams) {
    core::EncodeDocumentTo(r.document, write, Parser::kJsonPiece);
    return std::move(r.warnings);
  }
  std::optional<ole::StreamRanges>& ranges = streams->dataRanges;
  PictureSource pictures = ranges ? PictureSource(&*ranges) : PictureSource(ByteView(streams->data));
  const core::SourceWriter sources = [&](std::string& out, const std::string& src) {
    return writeDeferredSource(out, src, pictures);
  };
  core::EncodeDocumentTo(r.document, write, Parser::kJsonPiece, &sources);
  return std::move(r.warnings);
}

namespace {

Result<ParseResult> readDocModel(std::string_view data, std::optional<Streams>* keep) {
  if (isRTFContent(data)) return rtfToUDM(data);
  auto streams = readStreams(data);
  if (!streams.ok()) return streams.takeError();
  const Streams& s = *streams;
  ByteView wd(s.wordDocument), table(s.table);
  Fib fib = readFib(wd);

  ParseResult r;
  core::Document& doc = r.document;
  doc.raw = core::Json::object();
  if (s.hasSummary) doc.raw["hasSummary"] = true;

  // Text check. An encrypted file's text is ciphertext: no pass decodes it.
  bool noText = fib.encrypted;
  if (!noText) {
    bool text = guarded([&] { return hasText(wd, table, fib); });
    noText = !text && isBlank(scanText(wd.bytes()));
  }
  if (noText) r.warnings.push_back(core::Warning{"warn", "parse", std::string(kNoTextWarning), ""});

  std::optional<core::PageNumberConfig> pageNumber;
  doc.blocks = core::List<core::Block>::Empty();
  if (!fib.encrypted) {
    auto formatted = guarded([&] { return extractFormattedBlocks(s, fib, keep != nullptr); });
    // A fault while assembling leaves the record found before it.
    if (formatted) pageNumber = formatted->pageNumber;
    if (formatted && !formatted->blocks.empty()) {
      doc.blocks = std::move(formatted->blocks);
    } else {
      try {
        doc.blocks = extractBlocks(wd, table, fib);
      } catch (const ByteFault&) {
        // A fault in the story's text: the printable text of the stream.
        doc.blocks = guarded([&] { return extractBlocks(wd, ByteView(), Fib{}); });
      }
      doc.blocks.markFilled();
    }
  }
  if (!pageNumber) pageNumber = core::PageNumberConfig{true, std::string(core::kDefaultPageNumberFormat), "center"};
  pageNumber->enabled = true;
  doc.pageNumber = pageNumber;

  r.warnings.push_back(core::Warning{"info", "parse", std::string(kInfoWarning), ""});
  if (keep) keep->emplace(std::move(*streams));
  return r;
}

}  // namespace

}  // namespace quillmere::parser::doc
