// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace zelmarin::cli::test {
namespace {

// The manual page and the completion script are read from the source tree, not from an install.
const fs::path kSource = ZELMARIN_SOURCE_DIR;

// Commas, quotes and brackets become spaces. Words longer than one character that start with '-'
// are kept, so "[-o, --output FILE]" gives {"-o", "--output"} and a lone "-" is dropped.
std::set<std::string> optionWords(std::string text)
{
    for (const char c : {',', '"', '[', ']'})
        std::replace(text.begin(), text.end(), c, ' ');
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        if (word.size() > 1 && word[0] == '-')
            words.insert(word);
    return words;
}

// The options a help text defines: its lines that begin with "  -", up to the description.
std::set<std::string> optionsOfHelp(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("  -"))
            continue;
        // The definition ends at the first double space found from index 2 on, where the
        // description column starts. Searching from 2 skips the line's leading two spaces.
        const auto definition = optionWords(line.substr(0, line.find("  ", 2)));
        options.insert(definition.begin(), definition.end());
    }
    return options;
}

// The options each section of the manual page defines: the tag lines after ".TP".
std::map<std::string, std::set<std::string>> optionsOfManual(const fs::path& page)
{
    // Options are grouped under the title of the last ".SH" line. The tag is the single line after
    // each ".TP".
    std::map<std::string, std::set<std::string>> sections;
    std::ifstream in(page);
    std::string section;
    bool tag = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH ")) {
            section = line.substr(4);
        } else if (line == ".TP") {
            tag = true;
        } else if (tag) {
            tag = false;
            // Roff's "\-" becomes a plain hyphen.
            for (std::size_t at; (at = line.find("\\-")) != std::string::npos;)
                line.replace(at, 2, "-");
            // Font escapes become spaces, so "\fB\-o\fR" yields a separate word "-o".
            for (const char* font : {"\\fB", "\\fR", "\\fI"})
                for (std::size_t at; (at = line.find(font)) != std::string::npos;)
                    line.replace(at, 3, " ");
            line.erase(0, line.find(' '));  // the macro (.B, .BR, .BI)
            const auto words = optionWords(line);
            sections[section].insert(words.begin(), words.end());
        }
    }
    return sections;
}

// Returns the command's standard output. The test fails if the command cannot start or exits with
// a nonzero status.
std::string outputOf(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            output.append(chunk, got);
        EXPECT_EQ(::pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    return output;
}

// What bash completion offers for the command line (the cursor at its end), one per line.
std::string complete(const std::string& line, const fs::path& folder)
{
    // The script is written beside the folder, not in it, so it is not among the files that
    // completion lists.
    const fs::path script = folder.parent_path() / "complete.sh";
    // Sets the variables bash sets for completion: the cursor at the end, and the words of the
    // line. A trailing space adds an empty word, so a new word is completed. Then it calls
    // _zelmarin_cli and prints each reply on its own line.
    std::ofstream(script) << "cd '" << folder.string() << "' || exit 1\n"
                          << "source /usr/share/bash-completion/bash_completion\n"
                          << "source '" << (kSource / "resources/linux/bash-completion/zelmarin-cli").string() << "'\n"
                          << "COMP_LINE='" << line << "'\nCOMP_POINT=${#COMP_LINE}\n"
                          << "read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                          << (line.ends_with(' ') ? "COMP_WORDS+=('')\n" : "")
                          << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                          << "_zelmarin_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    return outputOf("bash '" + script.string() + "'");
}

// For each command, the options its help defines must equal those of its manual section and, when
// bash-completion is present, those the completion offers.
TEST_F(CliTest, ManualPageAndCompletionListTheOptionsOfTheHelp)
{
#ifdef _WIN32
    GTEST_SKIP() << "the manual page and the bash completion are installed on Linux only (man and bash run them)";
#endif
    const auto manual = optionsOfManual(kSource / "docs/man/zelmarin-cli.1");
    const struct {
        std::vector<std::string> helpArgs;
        const char* section;
        const char* completionLine;
    } commands[] = {
        {{"--help"}, "GLOBAL OPTIONS", "zelmarin-cli -"},
        {{"encrypt", "--help"}, "ENCRYPT OPTIONS", "zelmarin-cli encrypt -"},
        {{"decrypt", "--help"}, "DECRYPT OPTIONS", "zelmarin-cli decrypt --zlm -"},
        {{"web-page", "--help"}, "WEB-PAGE OPTIONS", "zelmarin-cli web-page -"},
        {{"passphrase", "--help"}, "PASSPHRASE OPTIONS", "zelmarin-cli passphrase -"},
    };
    const bool canComplete = fs::exists("/usr/share/bash-completion/bash_completion");
    for (const auto& c : commands) {
        SCOPED_TRACE(c.section);
        // The help is run without a password.
        const CliResult help = run(c.helpArgs, std::nullopt);
        ASSERT_EQ(help.status, 0);
        const std::set<std::string> options = optionsOfHelp(help.out);
        EXPECT_GE(options.size(), 2u) << help.out;
        ASSERT_TRUE(manual.contains(c.section));
        // The sets must match both ways: no option missing from the manual and none extra.
        EXPECT_EQ(manual.at(c.section), options);
        if (canComplete) {
            // The completion is passed through optionWords so that only option words are compared.
            EXPECT_EQ(optionWords(complete(c.completionLine, work())), options);
        }
    }
    // The option checks above have run. Only the checks of files, folders and commands that follow
    // need bash-completion.
    if (!canComplete)
        GTEST_SKIP() << "bash-completion is not installed: the completion was not tried";
    // Folders only after --output-dir; the commands before any.
    folder("inbox");
    write("note.txt", "x");
    // After --output-dir, inbox must be offered and note.txt must not.
    const std::string folders = complete("zelmarin-cli decrypt --output-dir ", work());
    EXPECT_NE(folders.find("inbox"), std::string::npos) << folders;
    EXPECT_EQ(folders.find("note.txt"), std::string::npos) << folders;
    EXPECT_NE(complete("zelmarin-cli encrypt --attach ", work()).find("note.txt"), std::string::npos);
    EXPECT_EQ(complete("zelmarin-cli de", work()), "decrypt\n");
    EXPECT_EQ(complete("zelmarin-cli we", work()), "web-page\n");
    EXPECT_EQ(complete("zelmarin-cli pa", work()), "passphrase\n");
    // "1" after --words completes to "10" and nothing else.
    EXPECT_EQ(complete("zelmarin-cli passphrase --words 1", work()), "10\n");
}

TEST(ManualPage, FormatsWithoutWarnings)
{
#ifdef _WIN32
    GTEST_SKIP() << "the manual page is installed on Linux only (groff formats it)";
#endif
    if (!fs::exists("/usr/bin/groff"))
        GTEST_SKIP() << "groff is not installed";
    // -ww turns on all warnings and -z drops the formatted output. With standard error joined in,
    // any warning makes the output non-empty.
    EXPECT_EQ(outputOf("groff -man -ww -z '" + (kSource / "docs/man/zelmarin-cli.1").string() + "' 2>&1"), "");
}

} // namespace
} // namespace zelmarin::cli::test
