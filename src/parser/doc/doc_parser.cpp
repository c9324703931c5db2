#include "parser/doc/doc_parser.h"

#include "base/ascii.h"
#include "core/json.h"
#include "parser/doc/container.h"
#include "parser/doc/fib.h"
#include "parser/doc/formatted.h"
#include "parser/doc/pictures.h"
#include "parser/doc/raw_pass.h"
#include "parser/doc/rtf.h"
#include "parser/doc/text.h"
#include "parser/doc/word6.h"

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
// read from kept there. With `sink`, the formatted pass hands its blocks
// there and the document's blocks stay empty; `dropped` is called when the
// blocks come from another pass after all.
Result<ParseResult> readDocModel(std::string_view data, std::optional<Streams>* keep = nullptr,
                                 const BlockSink* sink = nullptr, const std::function<void()>* dropped = nullptr);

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
  // The formatted pass's blocks are written as they are finished, so the
  // model is never held whole: their JSON is kept (a fault may still turn
  // the read over to the raw pass, and an error must come before any
  // piece), with the places where the pictures' Base64 goes, made only as
  // it is handed on.
  std::string blocks;
  std::size_t count = 0;
  std::vector<std::pair<std::size_t, std::string>> deferred;
  const core::SourceWriter mark = [&](std::string& out, const std::string& src) {
    if (!isDeferredSource(src)) return false;
    deferred.emplace_back(out.size(), src);
    return true;
  };
  const BlockSink sink = [&](core::Block& b) {
    if (count++) blocks += ',';
    core::AppendBlock(blocks, b, &mark);
  };
  const std::function<void()> dropped = [&] {
    blocks = std::string();
    deferred.clear();
    count = 0;
  };
  std::optional<Streams> streams;
  std::optional<Result<ParseResult>> read;
  try {
    read.emplace(readDocModel(data, &streams, &sink, &dropped));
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
  pictures.setStreams(ByteView(streams->wordDocument), ByteView(streams->table));
  const core::SourceWriter sources = [&](std::string& out, const std::string& src) {
    return writeDeferredSource(out, src, pictures);
  };
  if (count == 0) {
    core::EncodeDocumentTo(r.document, write, Parser::kJsonPiece, &sources);
    return std::move(r.warnings);
  }
  // The document around its blocks ("blocks" follows "meta", whose texts
  // are quoted, so the first such key is the document's), the blocks put in.
  const std::string frame = core::EncodeDocument(r.document);
  constexpr std::string_view kEmpty = "\"blocks\":[]";
  const std::size_t at = frame.find(kEmpty);
  if (at == std::string::npos) return makeError("document JSON without its blocks");
  std::string out;
  out.reserve(Parser::kJsonPiece + Parser::kJsonPiece / 4);
  auto flush = [&](bool always) {
    if (out.empty() || (!always && out.size() < Parser::kJsonPiece)) return;
    write(out);
    out.clear();
  };
  // Long stretches of the blocks' text go out from where they are.
  auto put = [&](std::string_view text) {
    if (out.size() + text.size() < Parser::kJsonPiece) {
      out.append(text);
      return;
    }
    flush(true);
    for (; text.size() >= Parser::kJsonPiece; text.remove_prefix(Parser::kJsonPiece))
      write(text.substr(0, Parser::kJsonPiece));
    out.append(text);
  };
  put(std::string_view(frame).substr(0, at + kEmpty.size() - 1));
  std::size_t from = 0;
  for (const auto& [pos, src] : deferred) {
    put(std::string_view(blocks).substr(from, pos - from));
    if (!writeDeferredSource(out, src, pictures)) core::AppendJsonString(out, src);
    flush(false);
    from = pos;
  }
  put(std::string_view(blocks).substr(from));
  put(std::string_view(frame).substr(at + kEmpty.size() - 1));
  flush(true);
  return std::move(r.warnings);
}

namespace {

Result<ParseResult> readDocModel(std::string_view data, std::optional<Streams>* keep, const BlockSink* sink,
                                 const std::function<void()>* dropped) {
  if (isRTFContent(data)) return rtfToUDM(data);
  auto streams = readStreams(data);
  if (!streams.ok()) return streams.takeError();
  const Streams& s = *streams;
  ByteView wd(s.wordDocument), table(s.table);
  Fib fib = readFib(wd);
  // The text of an encrypted file is ciphertext: nothing of it can be read.
  if (fib.encrypted) return makeError(std::string(kEncryptedError));

  ParseResult r;
  core::Document& doc = r.document;
  doc.raw = core::Json::object();
  if (s.hasSummary) doc.raw["hasSummary"] = true;

  if (!fib.encrypted && beforeWord97(fib)) {
    // Word 6.0/95: the text in the code page of its language, and a warning
    // naming the version; no page numbering is read.
    OlderText older = guarded([&] { return readOlderText(wd, fib); });
    doc.blocks = std::move(older.blocks);
    doc.blocks.markFilled();
    if (doc.blocks.empty()) r.warnings.push_back(core::Warning{"warn", "parse", std::string(kNoTextWarning), ""});
    r.warnings.push_back(core::Warning{"warn", "parse", olderVersionWarning(fib, older.codepage), ""});
    if (keep) keep->emplace(std::move(*streams));
    return r;
  }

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
    auto formatted = guarded([&] { return extractFormattedBlocks(s, fib, keep != nullptr, sink); });
    // A fault while assembling leaves the record found before it.
    if (formatted) pageNumber = formatted->pageNumber;
    if (formatted && formatted->streamed) {
      // The blocks went to the sink; the document keeps an empty list.
    } else if (formatted && !formatted->blocks.empty()) {
      doc.blocks = std::move(formatted->blocks);
    } else {
      if (dropped) (*dropped)();
      try {
        doc.blocks = extractBlocks(wd, table, fib);
      } catch (const ByteFault&) {
        // A fault in the story's text: the printable text of the stream.
        doc.blocks = guarded([&] { return extractBlocks(wd, ByteView(), Fib{}); });
      }
      doc.blocks.markFilled();
    }
  }
  // Page numbers only where the file has a page field.
  if (pageNumber) pageNumber->enabled = true;
  doc.pageNumber = pageNumber;

  r.warnings.push_back(core::Warning{"info", "parse", std::string(kInfoWarning), ""});
  if (keep) keep->emplace(std::move(*streams));
  return r;
}

}  // namespace

}  // namespace quillmere::parser::doc
