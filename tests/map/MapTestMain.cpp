// The map tests' entry point: text needs a QGuiApplication, and the tests run without a display.
// With --render-without-gui it draws a map without one instead and prints the error, so that a
// test can show in a child process that a forgotten HeadlessGui is an error, not an abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "map/DensityMap.h"
#include "map/HeadlessGui.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--render-without-gui") == 0) {
    std::string error;
    const bool drawn = !crustdens::RenderDensityMap(crustdens::MapData{}, {}, &error).isNull();
    std::printf("%s\n", error.c_str());
    return drawn ? 4 : 3;
  }
  ::testing::InitGoogleTest(&argc, argv);
  crustdens::HeadlessGui gui;
  if (!gui.ready()) return 1;
  return RUN_ALL_TESTS();
}
