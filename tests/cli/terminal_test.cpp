#include "CliHarness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace zelmarin::cli::test {
namespace {

class OnTerminal : public CliTest {
protected:
    void SetUp() override
    {
        const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (probe < 0)
            GTEST_SKIP() << "this machine offers no pseudo-terminals";
        ::close(probe);
        CliTest::SetUp();
    }
};

TEST_F(OnTerminal, EncryptAsksTwiceOnTheTerminalWithoutEcho)
{
    write("m.txt", "typed in");
    std::string shown;
    const CliResult encrypt = runOnTerminal({"encrypt", "--message", "m.txt", "--output", "m.asc"},
                                            {{"Password: ", "tÿped secret"}, {"Repeat password: ", "tÿped secret"}},
                                            shown);
    ASSERT_EQ(encrypt.status, 0) << encrypt.err << shown;
    EXPECT_NE(shown.find("Repeat password: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << "the password was echoed: " << shown;

    const CliResult decrypt = run({"decrypt", "m.asc"}, "tÿped secret");
    EXPECT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, "typed in");
}

TEST_F(OnTerminal, EncryptRefusesTwoDifferentAnswers)
{
    std::string shown;
    const CliResult result =
        runOnTerminal({"encrypt", "--output", "m.asc"}, {{"Password: ", "one"}, {"Repeat password: ", "two"}}, shown);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("do not match"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(work() / "m.asc"));
}

TEST_F(OnTerminal, DecryptAsksOnce)
{
    write("m.txt", "hello");
    ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--output", "m.asc"}, "pw").status, 0);
    std::string shown;
    const CliResult result = runOnTerminal({"decrypt", "m.asc"}, {{"Password: ", "pw"}}, shown);
    EXPECT_EQ(result.status, 0) << result.err << shown;
    EXPECT_EQ(result.out, "hello");
    EXPECT_EQ(shown.find("Repeat"), std::string::npos) << shown;
}

} // namespace
} // namespace zelmarin::cli::test
