// How the window's page is painted. WebKit composites the page's layers with
// GL; on a machine without a GPU it can use, that GL is a software rasterizer
// run on the CPU, which is slower than WebKit's own CPU painting (measured in
// the window: a document's scroll 60 → 26 ms a frame, typing no slower) and
// keeps several cores busy. A GPU WebKit can use is a DRM render node this
// user may open.
#pragma once
#include <string>

namespace quillmere::platform::linux_shell {

/** Whether `driDir` holds a render node ("renderD…") this process may read and write. */
bool hasUsableRenderNode(const std::string& driDir = "/dev/dri");

}  // namespace quillmere::platform::linux_shell
