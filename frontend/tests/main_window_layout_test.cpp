/*
 * Checks the window's layout data and the helpers that turn its units and filter text into what
 * Windows expects.
 */
#include "frontend/logic/main_window_layout.h"

#include <gtest/gtest.h>

namespace kvnopen {
namespace {

TEST(TwipsToPixelsTest, FifteenTwipsToThePixelAt96Dpi) {
  EXPECT_EQ(TwipsToPixels(kClientWidthTwips, 96), 384);
  EXPECT_EQ(TwipsToPixels(kClientHeightTwips, 96), 129);
  EXPECT_EQ(TwipsToPixels(kClientWidthTwips, 144), 576);
  // There are 1440 twips to the inch, so pixels are twips * dpi / 1440: 1935 * 120 / 1440 =
  // 161.25.
  EXPECT_EQ(TwipsToPixels(1935, 120), 161);  // 161.25
  EXPECT_EQ(TwipsToPixels(270, 120), 23);    // 22.5 rounds up
}

TEST(ControlsTest, TabOrderRunsFromTheFileBoxToTheCancelButton) {
  const ControlId focusable[] = {kTxtCodFileName, kCmdCodFileName, kTxtPassword, kCmdExecution,
                                 kFrmCancel};
  // Position in the table is what counts here: the focusable controls come first, and the labels
  // fill the rest.
  for (size_t i = 0; i < std::size(focusable); ++i) EXPECT_EQ(kControls[i].id, focusable[i]);
  for (size_t i = std::size(focusable); i < kControls.size(); ++i) {
    EXPECT_EQ(kControls[i].kind, ControlKind::kLabel);
  }
  for (const ControlLayout& c : kControls) EXPECT_GT(c.id, 2) << "ids 1, 2 answer Enter, Esc";
}

TEST(DialogFilterTest, TurnsBarsIntoNulsAndEndsWithTwo) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs; a plain literal would end at the first.
  EXPECT_EQ(DialogFilter(kOpenFilter), u"暗号ﾃﾞｰﾀﾌｧｲﾙ(*.cod)\0*.cod\0全てのﾌｧｲﾙ(*.*)\0*.*\0\0"s);
}

}  // namespace
}  // namespace kvnopen
