// ManualAndCompletionTest.cpp - the manual pages render and document every option of the
// help texts; the bash completions load and offer the commands and options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "ToolTestFixture.h"

namespace fctest {
namespace {

using ::testing::HasSubstr;

// The long options ("--json") that a help text names. (No std::regex: GCC 12 warns about
// its insides under the sanitizers.)
std::set<std::string> optionsIn(const std::string &text) {
    std::set<std::string> options;
    const auto isWordCharacter = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
    // Each pass moves `at` to the end of the text just examined, so a name is taken once and the
    // search always advances by at least two characters.
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
        size_t end = at + 2;
        if (at > 0 && text[at - 1] == '-') {  // inside a run of dashes
            at = end;
            continue;
        }
        while (end < text.size() && isWordCharacter(text[end])) ++end;
        // A bare "--" has nothing after it and a rule such as "-----" has a third dash, so neither
        // counts as an option. Hyphens inside a name are kept and the first other character ends
        // it: "--some-name=FILE" yields "--some-name".
        if (end > at + 2 && text[at + 2] != '-') options.insert(text.substr(at, end - at));
        at = end;
    }
    return options;
}

// The rendered page with words split at the end of a line joined (an ASCII or a Unicode
// hyphen before the newline) and every run of white space made one space.
std::string flowingText(const std::string &page) {
    // Compared as bytes below, because the character takes three of them in UTF-8.
    static const std::string kUnicodeHyphen = "\u2010";
    std::string text;
    for (size_t i = 0; i < page.size(); ++i) {
        const bool asciiHyphen = page[i] == '-' && i + 1 < page.size() && page[i + 1] == '\n';
        const bool unicodeHyphen = page.compare(i, kUnicodeHyphen.size(), kUnicodeHyphen) == 0 &&
                                   i + kUnicodeHyphen.size() < page.size() &&
                                   page[i + kUnicodeHyphen.size()] == '\n';
        if (asciiHyphen || unicodeHyphen) {
            // Moves i onto the newline; the loop below then skips the next line's indentation and
            // the for loop's own step passes the last skipped character. "pic-\n    ture" becomes
            // "picture".
            i += asciiHyphen ? 1 : kUnicodeHyphen.size();
            while (i + 1 < page.size() && page[i + 1] == ' ') ++i;
            continue;
        }
        const bool space = page[i] == ' ' || page[i] == '\n' || page[i] == '\t';
        if (space) {
            // White space at the very start is dropped, and a heading and its indented text end up
            // one space apart: "NAME\n       fc-collect" becomes "NAME fc-collect", the form the
            // tests search for.
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += page[i];
        }
    }
    return text;
}

// One command line tool with what is checked against it. The commands are both the ones whose help
// is run and the exact list the completion must offer, so a new command of a tool has to be added
// in kTools too.
struct Tool {
    const char *name;
    const char *program;
    const char *manualPage;
    const char *completion;
    const char *completionFunction;
    std::vector<std::string> commands;
};

const Tool kTools[] = {
    {"fc-collect",
     FC_COLLECT_PATH,
     FC_COLLECT_MAN_PAGE,
     FC_COLLECT_COMPLETION,
     "_fc_collect",
     {"list", "capture", "watch", "check"}},
    {"usbcam-sim",
     USBCAM_SIM_PATH,
     USBCAM_SIM_MAN_PAGE,
     USBCAM_SIM_COMPLETION,
     "_usbcam_sim",
     {"plug", "unplug", "list"}},
};

class ManualAndCompletionTest : public ToolTest {
  protected:
    // The help texts of the program and of each of its commands.
    std::string allHelp(const Tool &tool) {
        std::string text = runProcess(tool.program, {"--help"}, environment(), root_, kLimit).out;
        for (const std::string &command : tool.commands) {
            text += runProcess(tool.program, {command, "--help"}, environment(), root_, kLimit).out;
        }
        return text;
    }

    // What the completion offers after these words, the last one being completed.
    ProcessResult complete(const Tool &tool, const std::vector<std::string> &words) {
        // Every word is put in single quotes so that an empty one still counts as an array
        // element: {"fc-collect", ""} gives COMP_WORDS=( 'fc-collect' '') and COMP_CWORD=1. The
        // list must not be empty, and no word may contain a single quote.
        std::string array;
        for (const std::string &word : words) array += " '" + word + "'";
        // Fills in the variables that bash sets for a completion function and calls it directly,
        // so no interactive shell is needed. The && chain makes a failure of any step, the
        // function's own status included, the exit code of the script.
        const std::string script = std::string("source '") + tool.completion + "' && COMP_WORDS=(" +
                                   array + ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                                   " && " + tool.completionFunction +
                                   " && printf '%s\\n' \"${COMPREPLY[@]}\"";
        return runProcess("/bin/bash", {"-c", script}, environment(), root_, kLimit);
    }
};

TEST_F(ManualAndCompletionTest, ManualPagesRenderAndDocumentEveryOption) {
    if (::access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "man is not installed";
    for (const Tool &tool : kTools) {
        SCOPED_TRACE(tool.name);
        // The this-> is needed: the new variable already hides the method of the same name in its
        // own initializer.
        auto environment = this->environment();
        // Fixes the line width, so the rendering does not depend on the terminal.
        environment["MANWIDTH"] = "80";
        // -l renders the given file instead of searching for an installed page, and --warnings
        // sends groff's complaints to standard error, which must stay empty.
        const ProcessResult page = runProcess("/usr/bin/man", {"--warnings", "-l", tool.manualPage},
                                              environment, root_, kLimit);
        ASSERT_EQ(page.exitCode, 0) << page.err;
        EXPECT_EQ(page.err, "") << "groff warnings";
        const std::string text = flowingText(page.out);
        EXPECT_THAT(text, HasSubstr(std::string("NAME ") + tool.name + " - "));
        EXPECT_THAT(text, HasSubstr(std::string("FaceCollection ") + FC_PROJECT_VERSION));
        // Options are sought with ASCII hyphens, so one rendered with Unicode hyphens counts as
        // missing.
        for (const std::string &option : optionsIn(allHelp(tool))) {
            EXPECT_THAT(text, HasSubstr(option)) << option << " is not in the manual page";
        }
        for (const std::string &command : tool.commands) EXPECT_THAT(text, HasSubstr(command));
    }
}

// The file format page (section 5) renders and names every field that the SDK reads.
TEST_F(ManualAndCompletionTest, TheFileFormatPageDocumentsEveryField) {
    if (::access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "man is not installed";
    if (::access(FC_DEVICES_MAN_PAGE, R_OK) != 0) GTEST_SKIP() << "built without install rules";
    auto environment = this->environment();
    environment["MANWIDTH"] = "80";
    const ProcessResult page = runProcess("/usr/bin/man", {"--warnings", "-l", FC_DEVICES_MAN_PAGE},
                                          environment, root_, kLimit);
    ASSERT_EQ(page.exitCode, 0) << page.err;
    EXPECT_EQ(page.err, "") << "groff warnings";
    const std::string text = flowingText(page.out);
    EXPECT_THAT(text, HasSubstr("NAME usbcamsdk-devices - "));
    for (const char *field : {"serialNumber", "vid", "pid", "modes", "manufacturer", "deviceName",
                              "deviceType", "picture", "format", "width", "height", "frameRates",
                              "USBCAMSIM_DEVICES", "PNG", "cropped"}) {
        EXPECT_THAT(text, HasSubstr(field)) << field << " is not in the page";
    }
    // The tools' pages point to it.
    for (const Tool &tool : kTools) {
        // Reads the page's source, not its rendering, hence the roff escape "\-" in the text
        // sought. A file that cannot be opened gives an empty string and fails the check.
        std::ifstream source(tool.manualPage);
        const std::string manual((std::istreambuf_iterator<char>(source)),
                                 std::istreambuf_iterator<char>());
        EXPECT_THAT(manual, HasSubstr("usbcamsdk\\-devices (5)")) << tool.name;
    }
}

TEST_F(ManualAndCompletionTest, CompletionsLoadAndOfferCommandsAndOptions) {
    for (const Tool &tool : kTools) {
        SCOPED_TRACE(tool.name);
        // complete -p prints the registration in force for the name and fails if there is none.
        // The exact comparison also rejects a different function or additional complete options.
        const ProcessResult loaded = runProcess(
            "/bin/bash",
            {"-c", std::string("source '") + tool.completion + "' && complete -p " + tool.name},
            environment(), root_, kLimit);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
        EXPECT_EQ(loaded.out,
                  std::string("complete -F ") + tool.completionFunction + " " + tool.name + "\n");

        // An empty second word asks for everything that can follow the tool's name; a missing
        // command fails as much as a surplus one.
        const ProcessResult commands = complete(tool, {tool.name, ""});
        ASSERT_EQ(commands.exitCode, 0) << commands.err;
        EXPECT_THAT(linesOf(commands.out), ::testing::UnorderedElementsAreArray(tool.commands));

        // Each command's options as its help names them.
        for (const std::string &command : tool.commands) {
            SCOPED_TRACE(command);
            const std::string help =
                runProcess(tool.program, {command, "--help"}, environment(), root_, kLimit).out;
            const ProcessResult options = complete(tool, {tool.name, command, "--"});
            const auto offered = linesOf(options.out);
            // Equality works both ways: an option only in the help and one only in the completion
            // both fail. Sets leave order and repetition out of it.
            EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), optionsIn(help));
        }
    }
}

}  // namespace
}  // namespace fctest
