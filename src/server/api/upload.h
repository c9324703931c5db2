// What the API writes on the client's say: the kept copies of uploads and
// the download file names in headers. Both take outside text, so both are
// narrow on purpose.
#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace quillmere::server::api {

// The client-side file name without any folder part (after the last "/" or
// "\"). Error when it holds a NUL byte.
Result<std::string> uploadBaseName(std::string_view clientName);

// Keeps a copy of an upload as <tempDir>/quillmere-uploads/<ns>_<base>
// ("upload.bin" for an empty, "." or ".." base). The folder is made 0700 and
// used only when it is a real folder owned by this user; the copy is created
// 0600 and never over an existing name or through a link. Returns the copy's
// path, or an empty text when any step fails.
std::string keepUploadCopy(std::string_view baseName, std::string_view data);

// `attachment; filename="<fallback>"; filename*=UTF-8''<percent-encoded>`
// where the name is the title ("untitled" when empty) plus `ext`, without
// control characters, quotes or backslashes, cut at a character to at most
// kMaxDownloadName bytes with the extension; the fallback is the same name
// with "/", a backslash and every non-ASCII character each replaced by "_".
inline constexpr std::size_t kMaxDownloadName = 255;
std::string contentDisposition(std::string_view title, std::string_view ext);

}  // namespace quillmere::server::api
