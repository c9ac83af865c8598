// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Arguments.h"

#include "cli/CliError.h"
#include "strength/Passphrase.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace zelmarin::cli {

namespace {

// One option a command accepts: its long name, which is also the key its values are stored under,
// an optional short alias, whether it takes a value, and whether it may be given more than once.
struct OptionInfo {
    std::string_view name;
    std::string_view shortName;  // "" when there is none
    bool takesValue;
    bool repeatable;
};

// Only --attach is repeatable, so each file given with it is kept in the order given.
constexpr OptionInfo kEncryptOptions[] = {
    {"--password-file", "", true, false}, {"--message", "", true, false}, {"--attach", "", true, true},
    {"--zlm", "", false, false},          {"--output", "-o", true, false}, {"--quiet", "-q", false, false},
};

// Decrypt has no -o or --output, so asking for one gets the hint from hintForUnknown instead of a
// bare error.
constexpr OptionInfo kDecryptOptions[] = {
    {"--password-file", "", true, false}, {"--zlm", "", false, false},     {"--output-dir", "", true, false},
    {"--force", "", false, false},        {"--salvage", "", false, false}, {"--quiet", "-q", false, false},
    {"--allow-hidden", "", false, false}, {"--block", "", true, false},
};

constexpr OptionInfo kWebPageOptions[] = {
    {"--output", "-o", true, false},
    {"--quiet", "-q", false, false},
};
constexpr OptionInfo kPassphraseOptions[] = {{"--words", "", true, false}};

// Each option that was given has a list with at least one entry, an empty string for a flag, so
// has() can test presence. std::less<> lets find() take a string_view without building a
// std::string.
struct ParsedOptions {
    std::map<std::string, std::vector<std::string>, std::less<>> values;
    std::vector<std::string> positionals;

    bool has(std::string_view name) const { return values.find(name) != values.end(); }
    // The first value given; for an option that is not repeatable it is the only one.
    std::optional<std::string> value(std::string_view name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second.front());
    }
};

// What an option of another command means here, where this one has none of that name: decrypt
// writes no single output, so -o could mean either of two things.
std::string hintForUnknown(std::string_view name, const std::string& command)
{
    // Only -o or --output under decrypt get a hint; any other unknown name gets an empty one.
    if (command == "decrypt" && (name == "-o" || name == "--output"))
        return "decrypt writes the text to standard output (add > FILE to keep it) and the attachments "
               "into the folder --output-dir DIR names";
    return {};
}

bool isHelp(std::string_view arg)
{
    return arg == "--help" || arg == "-h";
}

// Scanning stops at "--", so in "decrypt -- -h" the "-h" stays an input name rather than a request
// for help.
bool asksForHelp(std::span<const std::string> args)
{
    for (const auto& arg : args) {
        if (arg == "--")
            return false;
        if (isHelp(arg))
            return true;
    }
    return false;
}

// Values are stored under the option's long name, so "-o F" and "--output F" end up in the same
// entry and count as a duplicate of each other.
ParsedOptions parseOptions(std::span<const std::string> args, std::span<const OptionInfo> known,
                           const std::string& command)
{
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Once "--" has been seen, everything after it is positional. A lone "-" and any word not
        // starting with '-' are positional too.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only long options are split at '='. "-o=F" is looked up whole and is refused as unknown.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Command lines are visible to every user of the machine and end up in shell histories.
        if (name == "--password" || name == "--pass" || name == "-p")
            throw UsageError("a password is never taken on the command line, where others can see it; "
                             "use --password-file F or the environment variable ZELMARIN_PASSWORD",
                             command);
        // The password options are refused before this lookup, so "--password=x" gets the message
        // about visibility and not "unknown option".
        const auto option = std::find_if(known.begin(), known.end(), [&](const OptionInfo& s) {
            return s.name == name || (!s.shortName.empty() && s.shortName == name);
        });
        if (option == known.end())
            throw UsageError("unknown option '" + name + "'", command, hintForUnknown(name, command));
        name = option->name;
        std::string value;
        if (option->takesValue) {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw UsageError("option '" + name + "' needs a value", command);
        } else if (inlineValue) {
            throw UsageError("option '" + name + "' takes no value", command);
        }
        // operator[] creates the entry before the duplicate check. That does not matter, because
        // the check throws and parsed is discarded.
        auto& list = parsed.values[name];
        if (!list.empty() && !option->repeatable)
            throw UsageError("option '" + name + "' is given more than once", command);
        // A flag stores an empty string so that has() and the duplicate check see it.
        list.push_back(std::move(value));
    }
    return parsed;
}

EncryptOptions parseEncrypt(std::span<const std::string> args)
{
    const ParsedOptions parsed = parseOptions(args, kEncryptOptions, "encrypt");
    // Encrypt takes no positional arguments at all; input comes only through the options.
    if (!parsed.positionals.empty())
        throw UsageError("unexpected argument '" + parsed.positionals.front() +
                             "' (attachments are given with --attach FILE)",
                         "encrypt");
    EncryptOptions options;
    options.passwordFile = parsed.value("--password-file");
    options.messageFile = parsed.value("--message");
    if (const auto it = parsed.values.find("--attach"); it != parsed.values.end())
        options.attachments = it->second;
    options.zlm = parsed.has("--zlm");
    options.output = parsed.value("--output");
    options.quiet = parsed.has("--quiet");
    return options;
}

DecryptOptions parseDecrypt(std::span<const std::string> args)
{
    const ParsedOptions parsed = parseOptions(args, kDecryptOptions, "decrypt");
    // No positional leaves input unset; exactly one becomes the input.
    if (parsed.positionals.size() > 1)
        throw UsageError("only one input can be decrypted at a time", "decrypt");
    DecryptOptions options;
    options.passwordFile = parsed.value("--password-file");
    options.zlm = parsed.has("--zlm");
    // "." is used when the option is missing. "--output-dir=" gives an empty name, which is
    // refused below.
    options.outputDir = parsed.value("--output-dir").value_or(".");
    options.force = parsed.has("--force");
    options.salvage = parsed.has("--salvage");
    options.quiet = parsed.has("--quiet");
    options.allowHidden = parsed.has("--allow-hidden");
    if (!parsed.positionals.empty())
        options.input = parsed.positionals.front();
    if (const std::optional<std::string> block = parsed.value("--block")) {
        options.blockLast = *block == "last";
        if (!options.blockLast) {
            // At most nine digits keeps std::stoul within range, since 999999999 fits in any
            // unsigned long, and it never throws. Signs, spaces and "0" all lead to 0 and so to
            // the error. For example, "0012" gives 12.
            const bool digits = !block->empty() && block->size() <= 9 &&
                                std::all_of(block->begin(), block->end(), [](char c) { return c >= '0' && c <= '9'; });
            options.block = digits ? std::size_t(std::stoul(*block)) : 0;
            if (options.block == 0)
                throw UsageError("--block takes a message number from 1, or 'last'", "decrypt");
        }
    }
    if (options.outputDir.empty())
        throw UsageError("the output folder name is empty", "decrypt");
    return options;
}

WebPageOptions parseWebPage(std::span<const std::string> args)
{
    const ParsedOptions parsed = parseOptions(args, kWebPageOptions, "web-page");
    if (!parsed.positionals.empty())
        throw UsageError("unexpected argument '" + parsed.positionals.front() + "' (name the copy with -o F)",
                         "web-page");
    WebPageOptions options;
    // With no -o, the default that WebPageOptions already holds is kept.
    options.output = parsed.value("--output").value_or(options.output);
    options.quiet = parsed.has("--quiet");
    if (options.output.empty())
        throw UsageError("the output file name is empty", "web-page");
    return options;
}

PassphraseOptions parsePassphrase(std::span<const std::string> args)
{
    const ParsedOptions parsed = parseOptions(args, kPassphraseOptions, "passphrase");
    if (!parsed.positionals.empty())
        throw UsageError("unexpected argument '" + parsed.positionals.front() + "'", "passphrase");
    PassphraseOptions options;
    if (const std::optional<std::string> words = parsed.value("--words")) {
        // Two digits at most keeps std::stoi from throwing. "7" gives 7, while "100" or "x" give
        // 0, which fails the range check against kFewestWords and kMostWords.
        const bool digits = !words->empty() && words->size() <= 2 &&
                            std::all_of(words->begin(), words->end(), [](char c) { return c >= '0' && c <= '9'; });
        options.words = digits ? std::stoi(*words) : 0;
        if (options.words < strength::kFewestWords || options.words > strength::kMostWords)
            throw UsageError("--words takes a number from 4 to 10", "passphrase");
    }
    return options;
}

} // namespace

// The first argument picks the command, and the rest is parsed only for that command. The help
// check comes first, so "encrypt --bogus -h" shows encrypt's help and raises no unknown-option
// error.
Invocation parseCommandLine(std::span<const std::string> args)
{
    Invocation invocation;
    if (args.empty())
        throw UsageError("no command given", "");
    const std::string& first = args.front();
    const auto rest = args.subspan(1);
    // A help request given as the first argument leaves helpTopic empty, which is general help;
    // help given after a command names that command as the topic.
    if (isHelp(first) || first == "help") {
        invocation.command = Command::Help;
    } else if (first == "--version" || first == "-V") {
        invocation.command = Command::Version;
    } else if (first == "web-page") {
        if (asksForHelp(rest)) {
            invocation.command = Command::Help;
            invocation.helpTopic = first;
        } else {
            invocation.command = Command::WebPage;
            invocation.webPage = parseWebPage(rest);
        }
    } else if (first == "encrypt" || first == "decrypt" || first == "passphrase") {
        if (asksForHelp(rest)) {
            invocation.command = Command::Help;
            invocation.helpTopic = first;
        } else if (first == "passphrase") {
            invocation.command = Command::Passphrase;
            invocation.passphrase = parsePassphrase(rest);
        } else if (first == "encrypt") {
            invocation.command = Command::Encrypt;
            invocation.encrypt = parseEncrypt(rest);
        } else {
            invocation.command = Command::Decrypt;
            invocation.decrypt = parseDecrypt(rest);
        }
    } else if (first.starts_with("-")) {
        throw UsageError("unknown option '" + first + "'", "");
    } else {
        throw UsageError("unknown command '" + first + "'", "");
    }
    return invocation;
}

} // namespace zelmarin::cli
