#include "cli/AttachmentNames.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zelmarin::cli
