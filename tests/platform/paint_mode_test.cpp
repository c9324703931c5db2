// Which machines get the window's GL compositing: only those with a render
// node this process may open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../app/temp_dir.h"
#include "platform/linux/paint_mode.h"

using quillmere::platform::linux_shell::hasUsableRenderNode;

TEST(PaintMode, RenderNodeDecidesGlCompositing) {
  EXPECT_FALSE(hasUsableRenderNode("/nonexistent/dri"));
  qmtest::TempDir dri;
  EXPECT_FALSE(hasUsableRenderNode(dri.path()));  // the folder, no device in it
  std::ofstream(dri.path("card0")).put('\0');
  std::filesystem::create_directory(dri.path("by-path"));
  EXPECT_FALSE(hasUsableRenderNode(dri.path()));  // a display card alone renders nothing here
  std::ofstream(dri.path("renderD128")).put('\0');
  EXPECT_TRUE(hasUsableRenderNode(dri.path()));
}
