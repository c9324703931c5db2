// Pictures for the PDF writers: sources (data URIs and local files) to bytes,
// and PNG, JPEG and GIF bytes to decoded pictures. Everything stays in memory.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "renderer/pdf/canvas.h"

namespace quillmere::renderer::pdf {

inline constexpr std::size_t kMaxPictureFile = 20u << 20;

// A data URI ("data:image/...,<base64>", with or without ";base64") or a local
// path (a leading "file://" dropped, relative paths against the working
// folder). Files must be regular and at most 20 MiB. Errors: "empty image src",
// "bad data url", "not an image mime: <type>", "bad base64", or the file error.
Result<std::string> loadImageBytes(std::string_view src);

// PNG, JPEG or GIF (its first frame). JPEG keeps its bytes for pass-through.
Result<std::shared_ptr<const Picture>> decodePicture(std::string_view bytes);

// Both steps.
Result<std::shared_ptr<const Picture>> loadPicture(std::string_view src);

}  // namespace quillmere::renderer::pdf
