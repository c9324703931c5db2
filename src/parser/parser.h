// The interface every format reader implements. Readers keep no state: one
// instance serves every call, also from several threads at once.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/document.h"
#include "core/json_stream.h"

namespace quillmere::parser {

// What a reader returns on success: the document and the problems it met.
struct ParseResult {
  core::Document document;
  std::vector<core::Warning> warnings;
};

// The text a table reader's model may take, as its JSON counts it: a small
// or highly compressed file can ask for far more (one long text in many
// cells). Past it the read fails with kTooLarge.
inline constexpr std::size_t kMaxModelText = std::size_t{256} << 20;
inline constexpr const char* kTooLarge = "document too large";
// What every reader answers for a file it cannot read without a password.
inline constexpr std::string_view kEncryptedError{"the file is encrypted"};

// The compound-file signature of legacy Office files (.doc, .xls, .ppt).
inline constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

class Parser {
 public:
  // About the size of the pieces WriteJson hands on.
  static constexpr std::size_t kJsonPiece = std::size_t{256} << 10;

  virtual ~Parser() = default;
  // Whether the reader would take this file. The registry chooses by
  // extension alone and never calls this.
  virtual bool CanParse(std::string_view path, std::string_view data) const = 0;
  // Reads the whole input; on failure no document and an error.
  virtual Result<ParseResult> Parse(std::string_view data) const = 0;
  // Parse's document as its JSON text (core::EncodeDocument's, byte for byte)
  // handed to `write` in pieces, and Parse's warnings; an error comes before
  // the first piece. A reader that can write its JSON as it reads, without
  // holding the model, does so here.
  virtual Result<std::vector<core::Warning>> WriteJson(std::string_view data,
                                                       const std::function<void(std::string_view)>& write) const {
    auto parsed = Parse(data);
    if (!parsed.ok()) return parsed.takeError();
    core::EncodeDocumentTo(parsed->document, write, kJsonPiece);
    return std::move(parsed->warnings);
  }
  // Lower-case extensions with the leading ".", that the reader claims.
  virtual std::vector<std::string> Supported() const = 0;
};

}  // namespace quillmere::parser
