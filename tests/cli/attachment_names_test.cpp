// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AttachmentNames.h"
#include "stream/FilePaths.h"

#include "CliHarness.h"
#include "PackContainer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

namespace zelmarin::cli {
namespace {

TEST(FoldCase, LettersOfTheCommonScriptsCompareWithoutCase)
{
    const struct {
        const char* upper;
        const char* lower;
    } cases[] = {
        {"REPORT.PDF", "report.pdf"},
        {"ÄÖÜ ÀÉÎ Þ", "äöü àéî þ"},
        {"ŠŽŒŸ", "šžœÿ"},       // the Windows-1252 letters outside Latin-1
        {"ĄĆĘŁŃ ĹĽŇ", "ąćęłń ĺľň"},  // Latin Extended-A, both parities
        {"ΑΒΓΣΩ", "αβγσω"},
        {"ПРИВЕТ ЁЖ", "привет ёж"},
        {"× ÷ 123 _-", "× ÷ 123 _-"},  // no case, left alone
        {"日本語 €", "日本語 €"},
        {"A\xFF\xC3Z", "a\xFF\xC3z"},  // not UTF-8: such bytes stay as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldCase(c.upper), c.lower) << c.upper;
}

TEST(NumberedName, NumberGoesBeforeTheLastExtension)
{
    EXPECT_EQ(numberedName("report.pdf", 2), "report (2).pdf");
    EXPECT_EQ(numberedName("archive.tar.gz", 3), "archive.tar (3).gz");
    EXPECT_EQ(numberedName("README", 2), "README (2)");
    EXPECT_EQ(numberedName(".profile", 2), ".profile (2)");
}

namespace fs = std::filesystem;
using test::CliResult;
using test::CliTest;

// Both programs fit names to this: one byte too many and the attachment cannot be written.
TEST_F(CliTest, LongestFileNameIsWhatTheFolderTakes)
{
    const fs::path folder = this->folder("names");
    const std::size_t longest = longestFileName(folder);
    ASSERT_GT(longest, 0u);
    for (const std::size_t bytes : {longest, longest + 1}) {
        const fs::path path = folder / std::string(bytes, 'n');
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "wb"), &std::fclose);
        EXPECT_EQ(file != nullptr, bytes == longest) << bytes << " bytes";
    }
}

TEST_F(CliTest, AttachmentNamesNeverMakeHiddenFilesOrHoldInvisibleCharacters)
{
    const struct {
        std::vector<std::string> names;  // as the message gives them; file i holds "file i"
        std::vector<std::string> options;
        std::map<std::string, int> written;  // name -> i
        std::vector<std::string> warnings;   // what standard error says about hidden files
    } cases[] = {
        {{".bash_aliases"}, {}, {{"_.bash_aliases", 0}},
         {"zelmarin-cli: warning: '.bash_aliases' would be a hidden file; it is named '_.bash_aliases'"}},
        {{".bash_aliases"}, {"-q"}, {{"_.bash_aliases", 0}}, {"'.bash_aliases' would be a hidden file"}},
        {{".bash_aliases"}, {"--allow-hidden"}, {{".bash_aliases", 0}}, {}},
        // (Not "...": Windows drops the dots at the end of any name, hidden or not.)
        {{"..x"}, {}, {{"_..x", 0}}, {"'..x' would be a hidden file"}},
        // The name the message gives as it is wins over one made visible, in either order.
        {{".x", "_.x"}, {}, {{"_ (2).x", 0}, {"_.x", 1}}, {"'.x' would be a hidden file; it is named '_ (2).x'"}},
        {{"_.x", ".x"}, {}, {{"_.x", 0}, {"_ (2).x", 1}}, {"'.x' would be a hidden file; it is named '_ (2).x'"}},
        {{".x", ".X"}, {}, {{"_.x", 0}, {"_ (2).X", 1}}, {"it is named '_.x'", "it is named '_ (2).X'"}},
        {{".x", "_.x"}, {"--allow-hidden"}, {{".x", 0}, {"_.x", 1}}, {}},
        {{"a\u2060b\u00AD.txt", "\U000E0001tag\u2028"}, {}, {{"a_b_.txt", 0}, {"_tag_", 1}}, {}},
        {{"soft\xADhyphen"}, {}, {{"soft_hyphen", 0}}, {}},  // 0xAD: U+00AD in Windows-1252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + " " + (c.options.empty() ? "" : c.options.front()));
        std::vector<ContainerFile> files;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string bytes = "file " + std::to_string(i);
            files.push_back({c.names[i], {bytes.begin(), bytes.end()}});
        }
        write("in.zlm", test::textOf(test::encipher(PackContainer({}, files, ZeroFiller))));
        const fs::path out = work() / "out";
        fs::remove_all(out);
        std::vector<std::string> args{"decrypt", "--output-dir", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("in.zlm");

        const CliResult result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        std::set<std::string> expected;
        for (const auto& [name, index] : c.written) {
            expected.insert(name);
            EXPECT_EQ(read(out / test::utf8Path(name)), "file " + std::to_string(index)) << name;
        }
        EXPECT_EQ(listFiles(out), expected);
        for (const std::string& warning : c.warnings)
            EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
        if (c.warnings.empty()) {
            EXPECT_EQ(result.err.find("hidden"), std::string::npos) << result.err;
        }
    }
}

} // namespace
} // namespace zelmarin::cli
