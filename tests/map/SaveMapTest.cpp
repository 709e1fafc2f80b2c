// Writing the map as PNG, from the library and from crustdens-map-render, without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "map/DensityMap.h"
#include "map/RunOutputCells.h"

namespace crustdens {
namespace {

// Checks SaveMap and SaveMapImage inside this process and the render tool in child processes.
// Fixture turns the stored run output into a MapData, TempPath gives the place to write, and the
// PNG is decoded again and compared with an image drawn or filled here. RunCommand runs the
// children through the shell and returns their exit status. Drawing in this process relies on the
// HeadlessGui that main creates before the tests start.
const std::string kFixture = std::string(CRUSTDENS_TEST_DATA) + "/map/small-run.dat";

// Per process: other builds on the machine may run these tests at the same time.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("crustdens_map_" + std::to_string(getpid()) + "_" + name);
}

// The density type stays at its default. The tool test passes --type crust and --weighted-mean
// 2.65 and expects the very same image, so a change to the values here needs the same change in
// that command.
MapData Fixture() {
  MapData data;
  std::string error;
  // ASSERT_TRUE would not compile in a function that returns a value. After a failed read the test
  // is marked as failed but goes on with the cells it has.
  EXPECT_TRUE(ReadRunOutputCells(kFixture, data.cells, error)) << error;
  data.weightedDensity = 2.65;
  return data;
}

TEST(SaveMap, WritesTheRenderedImage) {
  const MapData data = Fixture();
  const std::string path = TempPath("map.png").string();
  std::string error;
  ASSERT_TRUE(SaveMap(path, data, error)) << error;
  QImage written(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(written.isNull());
  const QImage rendered = RenderDensityMap(data);
  // QImage equality also compares the pixel format, and the PNG decoder may choose another one, so
  // the image is converted first. PNG is lossless, which makes an exact comparison possible.
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), rendered);
  std::filesystem::remove(path);
}

TEST(SaveMap, ReportsAPathThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(SaveMap("/nonexistent/dir/map.png", Fixture(), error));
  // rfind with position 0 can match only at the start, so this tests the beginning of the message
  // and leaves its ending open.
  EXPECT_EQ(error.rfind("Cannot write map file /nonexistent/dir/map.png", 0), 0u) << error;
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/dir/map.png"));
}

TEST(SaveMap, ReportsAStyleThatGivesNoMapAndLeavesNoFile) {
  const std::string path = TempPath("bad-style.png").string();
  // A file left by an earlier run would make the exists check below fail.
  std::filesystem::remove(path);
  std::string error;
  MapStyle style;
  style.pixelsPerDegree = -2;
  EXPECT_FALSE(SaveMap(path, Fixture(), error, style));
  EXPECT_EQ(error, "Pixels per degree must be a positive number");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SaveMapImage, WritesAGivenImageAndRejectsANullOne) {
  const std::string path = TempPath("given.png").string();
  QImage image(3, 2, QImage::Format_RGB32);
  // Red 0x12, green 0x34 and blue 0x56 all differ, as do width 3 and height 2, so swapped channels
  // or sides would show in the comparison.
  image.fill(0xff123456);
  std::string error;
  ASSERT_TRUE(SaveMapImage(path, image, error)) << error;
  EXPECT_EQ(QImage(QString::fromStdString(path), "PNG").convertToFormat(QImage::Format_RGB32), image);
  EXPECT_FALSE(SaveMapImage(path, QImage(), error));
  EXPECT_EQ(error, "Cannot encode the map as PNG");
  // The earlier file stays whole.
  EXPECT_EQ(QImage(QString::fromStdString(path), "PNG").convertToFormat(QImage::Format_RGB32), image);
  std::filesystem::remove(path);
}

// std::system returns a wait status, from which the exit code must be extracted. If the shell did
// not exit normally or could not be started, the result is -1, which no test expects.
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RenderDensityMap, WithoutAGuiApplicationIsAnErrorNotAnAbort) {
  const std::string output = TempPath("without-gui.txt").string();
  // The process id is filled in here, so the shell starts this same test program; /proc/self would
  // name the process that looks it up. With the flag, main returns before it creates a
  // HeadlessGui: 3 stands for a null image and 4 for a drawn one, so an abort matches neither.
  ASSERT_EQ(
      RunCommand("/proc/" + std::to_string(getpid()) + "/exe --render-without-gui > '" + output + "' 2>&1"),
      3);
  std::ifstream in(output);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Drawing the map needs a QGuiApplication (create a crustdens::HeadlessGui first)");
  std::filesystem::remove(output);
}

TEST(MapRenderTool, DrawsTheOutputFileWithoutADisplay) {
  const std::string path = TempPath("tool.png").string();
  std::filesystem::remove(path);
  // No display, and a platform that would need one: the tool must still draw.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '") +
                              CRUSTDENS_MAP_RENDER + "' --input '" + kFixture + "' --output '" + path +
                              "' --type crust --weighted-mean 2.65";
  ASSERT_EQ(RunCommand(command), 0) << command;
  QImage written(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), RenderDensityMap(Fixture()));
  std::filesystem::remove(path);
}

TEST(MapRenderTool, ExitStatus) {
  const std::string tool = std::string("'") + CRUSTDENS_MAP_RENDER + "'";
  const std::string out = TempPath("status.png").string();
  struct Case {
    const char* name;
    std::string arguments;
    // 2 is for arguments that are missing or malformed, 1 for well-formed ones whose input cannot
    // be read or output cannot be written, 0 for a map written. "2,7" must be refused as a whole
    // and not read as 2, while "n/a" is accepted as a mean.
    int status;
  } cases[] = {
      {"no type", "--input '" + kFixture + "' --output '" + out + "'", 2},
      {"unknown type", "--input '" + kFixture + "' --output '" + out + "' --type mantle", 2},
      {"mean not a number",
       "--input '" + kFixture + "' --output '" + out + "' --type topo --weighted-mean 2,7", 2},
      {"missing input", "--input /nonexistent/out.dat --output '" + out + "' --type topo", 1},
      {"a folder as input", "--input / --output '" + out + "' --type topo", 1},
      // Read a line at a time: a device without line ends costs no more than a line.
      {"a device without line ends", "--input /dev/zero --output '" + out + "' --type topo", 1},
      {"unwritable output", "--input '" + kFixture + "' --output /nonexistent/dir/m.png --type topo", 1},
      {"mean n/a", "--input '" + kFixture + "' --output '" + out + "' --type topo --weighted-mean n/a", 0},
      {"no mean", "--input '" + kFixture + "' --output '" + out + "' --type crust", 0},
  };
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // AddressSanitizer reserves more address space than the limit allows
#else
  // Caps the tool's address space at 1.5e9 bytes, so that collecting /dev/zero without bound would
  // hit the limit before it used up the machine's memory. prlimit then becomes the tool, so the
  // exit status is the tool's own. The trailing space separates it from the tool's name.
  const std::string limit = "prlimit --as=1500000000 ";
#endif
  for (const Case& c : cases) {
    // Without this, the file from a successful case would still be there when the next case checks
    // that a failure leaves none.
    std::filesystem::remove(out);
    EXPECT_EQ(RunCommand(limit + tool + " " + c.arguments + " 2>/dev/null"), c.status) << c.name;
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0) << c.name;
  }
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace crustdens
