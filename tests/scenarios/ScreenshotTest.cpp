// zelhost run --screenshots: on Chromium, a PNG of each panel's page just before the panel is
// deleted and of each panel still open at the end, the viewer's size, with something drawn;
// named by scenario, panel and moment, always inside the folder. Skipped without a browser.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelTrace.h"
#include "ZelWebCapture.h"
#include "ZelWebEngine.h"

namespace {

// Binary mode keeps the PNG bytes untranslated. A file that cannot be opened gives an empty
// string, which Decode then returns as a picture that is not decoded.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What a picture is: its size from the PNG header, and how many colours its pixels have.
struct Picture {
  // Turns true only after both libpng steps succeed; until then problem holds libpng's message,
  // and colours stays 0.
  bool decoded = false;
  std::string problem;
  unsigned width = 0, height = 0;
  std::size_t colours = 0;
};

// Uses libpng's simplified API in two steps: the first reads the header, which gives the size, and
// the second decodes the pixels into a buffer sized from it.
Picture Decode(const std::string& bytes) {
  Picture picture;
  png_image image{};
  // libpng refuses an image whose version field is not set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    picture.problem = image.message;
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  // Must be set between the two steps, since both PNG_IMAGE_SIZE and the final read depend on it.
  // Whatever the file stores, each pixel becomes four bytes, so a 2 by 2 picture fills 16.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    picture.problem = image.message;
    png_image_free(&image);
    return picture;
  }
  // Each pixel is packed into one number so that equal colours collapse in the set: opaque red,
  // 255 0 0 255, becomes 0xFF0000FF. A picture of a single flat colour counts 1.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    colours.insert(static_cast<std::uint32_t>(pixels[i]) << 24 | static_cast<std::uint32_t>(pixels[i + 1]) << 16 |
                   static_cast<std::uint32_t>(pixels[i + 2]) << 8 | pixels[i + 3]);
  picture.colours = colours.size();
  picture.decoded = true;
  return picture;
}

class Screenshots : public ::testing::Test {
 protected:
  // A skip returns before _Dir is set, and the test body does not run, but TearDown still does.
  // The process id keeps test processes running side by side out of each other's folders.
  void SetUp() override {
    std::string problem;
    if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    _Dir = ::testing::TempDir() + "/zelhost-screenshots-" + std::to_string(::getpid());
    std::filesystem::remove_all(_Dir);
    std::filesystem::create_directories(_Dir + "/run");
  }
  void TearDown() override {
    ZelWebSetEngine(ZelWebEngine::Embedded);
    // _Dir is still empty after a skip, when there is no folder to remove.
    if (!_Dir.empty()) std::filesystem::remove_all(_Dir);
  }

  // Calls the host's main function inside this process and appends what it wrote to output: all of
  // out first, then all of err, so the text is not in order of time. The argv pointers borrow from
  // args, which outlives the call.
  int Run(const std::vector<std::string>& args, std::string& output) {
    std::vector<const char*> argv{"zelhost", "run"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ZelSetTraceEcho(false);
    const int status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
    ZelSetTraceEcho(true);
    for (std::FILE* f : {out, err}) {
      std::fflush(f);
      // Writing left the position at the end of the file, so without this nothing would be read
      // back.
      std::rewind(f);
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) output.append(buffer, n);
      std::fclose(f);
    }
    return status;
  }

  std::string _Dir;
};

// One panel closed by its page (pictured as deleted), opened again and left open (pictured at
// the end), and a panel whose name would lead out of the folder.
TEST_F(Screenshots, PictureEachPanelBeforeItIsDeletedAndAtTheEnd) {
  // The stem of this file name, two-panels, becomes the first part of each picture's name.
  const std::string scenario = _Dir + "/two-panels.json";
  {
    // The inner block closes the file, and so flushes it, before the run reads it.
    std::ofstream file(scenario, std::ios::binary);
    file << R"({"world": ")" << ZEL_TEST_DATA << R"(/scenarios/worlds/parts.json",
  "headers": [
    {"id": "A", "class": "widget", "widget": "LCM_MATURITY", "operation": 1, "name": "ACmd", "panel": "Maturity", "lifecycle": 1},
    {"id": "B", "class": "widget", "widget": "LCM_MATURITY", "operation": 1, "name": "BCmd", "panel": "../Out", "lifecycle": 1}],
  "steps": [
    {"do": "start", "header": "A", "arguments": {"SelectedObject1": "B0170000000000000000000000000001"}},
    {"expect": "page.script", "script": {"contains": "addItem("}},
    {"do": "page", "call": "userClose"},
    {"expect": "panel.delete", "panel": "MaturityCmd"},
    {"do": "start", "header": "A", "arguments": {"SelectedObject1": "B0170000000000000000000000000002"}},
    {"do": "start", "header": "B", "arguments": {"SelectedObject1": "B0170000000000000000000000000001"}},
    {"expect": "page.loaded", "panel": "../OutCmd"}]})";
  }
  std::string output;
  const std::string folder = _Dir + "/run/shots";  // made by the run
  ASSERT_EQ(Run({scenario, "--engine", "chromium", "--quiet", "--screenshots", folder}, output), ZelHostExitOk) << output;
  // Three pictures: MaturityCmd when its page closes it, MaturityCmd again at the end, and
  // ../OutCmd at the end.
  EXPECT_NE(output.find("3 pictures in " + folder), std::string::npos) << output;

  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  // Comparing whole sets makes an extra picture fail as well as a missing one. The slash of
  // ../OutCmd is expected as an underscore, and the dot after two-panels makes three dots in a
  // row.
  EXPECT_EQ(names, (std::set<std::string>{"two-panels.MaturityCmd.deleted.png", "two-panels.MaturityCmd.end.png",
                                          "two-panels..._OutCmd.end.png"}));
  // Seen from the shots folder, ../OutCmd.end.png would land here, in run.
  EXPECT_FALSE(std::filesystem::exists(_Dir + "/run/OutCmd.end.png"));
  for (const std::string& name : names) {
    const Picture picture = Decode(ReadBytes(folder + "/" + name));
    ASSERT_TRUE(picture.decoded) << name << ": " << picture.problem;
    EXPECT_EQ(picture.width, static_cast<unsigned>(kZelWebViewerWidth)) << name;
    EXPECT_EQ(picture.height, static_cast<unsigned>(kZelWebViewerHeight)) << name;
    EXPECT_GT(picture.colours, 1u) << name << " is blank";
  }
}

}  // namespace
