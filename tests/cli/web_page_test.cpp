// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WebPageCommand.h"

#include "CliHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zelmarin::cli {
namespace {

namespace fs = std::filesystem;

// The file is read whole, in binary, so the comparison is byte for byte. A missing file reads as
// empty.
std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are made first, because the stream cannot create them.
void put(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// installedWebPage is given a program folder and must find zelmarin-web.html beside it or in
// ../share/zelmarin. The copy beside the program wins. A folder with that name, or a differently
// named file, is not accepted.
TEST(InstalledWebPage, BesideTheProgramOrInItsShareFolder)
{
    const struct {
        const char* name;
        std::vector<std::string> files;  // relative to a prefix whose bin/ holds the program
        const char* found;               // relative to the prefix, or null
    } cases[] = {
        {"Windows layout", {"bin/zelmarin-web.html"}, "bin/zelmarin-web.html"},
        {"Linux layout", {"share/zelmarin/zelmarin-web.html"}, "bin/../share/zelmarin/zelmarin-web.html"},
        {"beside wins", {"bin/zelmarin-web.html", "share/zelmarin/zelmarin-web.html"}, "bin/zelmarin-web.html"},
        {"a folder of that name is no page", {"share/zelmarin/zelmarin-web.html/x"}, nullptr},
        {"the help file is not the page", {"share/zelmarin/zelmarin.html"}, nullptr},
    };
    // The test run's random seed goes into the folder name, so different runs use different
    // folders.
    const fs::path root = fs::temp_directory_path() / ("zelmarin-web-page-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    for (const auto& c : cases) {
        // Each case starts from an empty tree, so files from the previous case cannot be found.
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        for (const std::string& file : c.files)
            put(root / file, "<!DOCTYPE html>");
        const std::optional<fs::path> page = installedWebPage(root / "bin");
        if (c.found)
            EXPECT_EQ(page, std::optional<fs::path>(root / c.found)) << c.name;
        else
            EXPECT_FALSE(page) << c.name;
    }
    fs::remove_all(root);
}

using WebPageCli = test::CliTest;

// web-page -o writes a byte-identical copy of the installed page and names the copy on standard
// error.
TEST_F(WebPageCli, WritesACopyOfTheInstalledPage)
{
    // The build folder has the installed layout: bin/zelmarin-cli and share/zelmarin.
    const fs::path installed = fs::path(ZELMARIN_CLI).parent_path().parent_path() / "share/zelmarin/zelmarin-web.html";
    if (!fs::exists(installed))
        GTEST_SKIP() << "no web page in this build (" << installed << "): build the preset web first";
    const test::CliResult result = run({"web-page", "-o", "copy.html"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(contentOf(work() / "copy.html"), contentOf(installed));
    EXPECT_NE(result.err.find("wrote the web page to 'copy.html'"), std::string::npos) << result.err;
}

// A positional argument is refused with a pointer to -o, and no file of that name is made.
TEST_F(WebPageCli, TakesNoOtherArgument)
{
    const test::CliResult result = run({"web-page", "page.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("unexpected argument 'page.html' (name the copy with -o F)"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(work() / "page.html"));
}

} // namespace
} // namespace zelmarin::cli
