// Work given up on: cancelled() asks the innermost scope of its thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/cancel.h"

namespace {

using quillmere::base::CancelScope;
using quillmere::base::cancelled;

// Asks as long work does, once per item; whether any answer was yes.
bool askMany() {
  bool any = false;
  for (int i = 0; i < 4096; ++i) any = cancelled() || any;
  return any;
}

TEST(CancelScope, AnswersForTheInnermostScopeOfItsThread) {
  EXPECT_FALSE(askMany()) << "no scope: never cancelled";
  int asked = 0;
  bool leave = false;
  {
    CancelScope outer([&] { ++asked; return leave; }, std::chrono::nanoseconds(0));
    EXPECT_FALSE(askMany());
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 100) << "the check is asked now and then, not on every call";
    {
      CancelScope inner([] { return true; }, std::chrono::nanoseconds(0));
      EXPECT_TRUE(askMany());
      EXPECT_TRUE(cancelled()) << "once gone, it stays so";
      bool other = true;
      std::thread([&] { other = askMany(); }).join();
      EXPECT_FALSE(other) << "another thread has no scope";
    }
    EXPECT_FALSE(askMany()) << "the outer scope again";
    leave = true;
    EXPECT_TRUE(askMany());
  }
  EXPECT_FALSE(askMany());
}

}  // namespace
