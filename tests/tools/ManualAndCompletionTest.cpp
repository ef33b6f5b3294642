// ManualAndCompletionTest.cpp - the manual pages render and document every option of the
// help texts; the bash completions load and offer the commands and options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "ToolTestFixture.h"

namespace fctest {
namespace {

using ::testing::HasSubstr;

// The long options ("--json") that a help text names.
std::set<std::string> optionsIn(const std::string &text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    return options;
}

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
     {"list", "capture", "watch"}},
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
        std::string array;
        for (const std::string &word : words) array += " '" + word + "'";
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
        auto environment = this->environment();
        environment["MANWIDTH"] = "80";
        const ProcessResult page = runProcess("/usr/bin/man", {"--warnings", "-l", tool.manualPage},
                                              environment, root_, kLimit);
        ASSERT_EQ(page.exitCode, 0) << page.err;
        EXPECT_EQ(page.err, "") << "groff warnings";
        // Words split at the end of a line joined, and the spaces of justified text made one.
        const std::string joined = std::regex_replace(page.out, std::regex("(-|\u2010)\n *"), "");
        const std::string text = std::regex_replace(joined, std::regex("\\s+"), " ");
        EXPECT_THAT(text, HasSubstr(std::string("NAME ") + tool.name + " - "));
        EXPECT_THAT(text, HasSubstr(std::string("FaceCollection ") + FC_PROJECT_VERSION));
        for (const std::string &option : optionsIn(allHelp(tool))) {
            EXPECT_THAT(text, HasSubstr(option)) << option << " is not in the manual page";
        }
        for (const std::string &command : tool.commands) EXPECT_THAT(text, HasSubstr(command));
    }
}

TEST_F(ManualAndCompletionTest, CompletionsLoadAndOfferCommandsAndOptions) {
    for (const Tool &tool : kTools) {
        SCOPED_TRACE(tool.name);
        const ProcessResult loaded = runProcess(
            "/bin/bash",
            {"-c", std::string("source '") + tool.completion + "' && complete -p " + tool.name},
            environment(), root_, kLimit);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
        EXPECT_EQ(loaded.out,
                  std::string("complete -F ") + tool.completionFunction + " " + tool.name + "\n");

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
            EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), optionsIn(help));
        }
    }
}

}  // namespace
}  // namespace fctest
