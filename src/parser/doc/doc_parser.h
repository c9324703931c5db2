// The .doc reader: Word 97-2003 binary documents, and RTF text saved under a
// .doc name.
#pragma once
#include "parser/parser.h"

namespace quillmere::parser::doc {

class DocParser final : public parser::Parser {
 public:
  bool CanParse(std::string_view path, std::string_view data) const override;
  // Errors: "open ole container: <cause>", "missing WordDocument stream".
  Result<ParseResult> Parse(std::string_view data) const override;
  // Parse's JSON with the pictures' Base64 written straight into it, never
  // held in the model.
  Result<std::vector<core::Warning>> WriteJson(std::string_view data,
                                               const std::function<void(std::string_view)>& write) const override;
  std::vector<std::string> Supported() const override;
};

// The whole read, as Parse.
Result<ParseResult> readDoc(std::string_view data);
// The same read as document JSON (core::EncodeDocument's text, byte for
// byte) handed to `write` in pieces, the pictures' Base64 made as it is
// written; readDoc's warnings and errors.
Result<std::vector<core::Warning>> writeDocJson(std::string_view data,
                                                const std::function<void(std::string_view)>& write);

inline constexpr std::string_view kNoTextWarning = "未能从 .doc 提取到文本内容（可能是加密或使用了不支持的特性）";
inline constexpr std::string_view kInfoWarning =
    ".doc 为旧版二进制格式，已原生还原字体/字号/加粗/颜色/对齐、缩进/行距/段距、表格列宽/合并单元格、内嵌图片、列表、"
    "分页以及页脚页码；页眉/浮动图形等暂不支持，如需完全保真可另存为 .docx";

}  // namespace quillmere::parser::doc
