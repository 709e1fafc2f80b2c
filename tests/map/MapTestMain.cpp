// The map tests' entry point: text needs a QGuiApplication, and the tests run without a display.
#include <gtest/gtest.h>

#include "map/HeadlessGui.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  crustdens::HeadlessGui gui;
  if (!gui.ready()) return 1;
  return RUN_ALL_TESTS();
}
