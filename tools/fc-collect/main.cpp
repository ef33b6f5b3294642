// main.cpp - fc-collect: collects face pictures from USB cameras through FaceCollection.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleLog.h"
#include "ToolError.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The level of the console log: --log-level, else $FC_COLLECT_LOG_LEVEL, else none. Throws
// UsageError for an unknown level in the environment.
std::optional<std::string> consoleLogLevel(const fccollect::Invocation &invocation) {
    if (invocation.logLevel) return invocation.logLevel;
    const char *fromEnvironment = std::getenv("FC_COLLECT_LOG_LEVEL");
    if (fromEnvironment == nullptr || *fromEnvironment == '\0') return std::nullopt;
    if (!fccollect::isLogLevel(fromEnvironment)) {
        throw fccollect::UsageError(
            std::string("FC_COLLECT_LOG_LEVEL names no log level: '") + fromEnvironment + "'",
            fccollect::programUsage());
    }
    return std::string(fromEnvironment);
}

// Runs the parsed command, or prints the help asked for; returns the exit status.
int runCommand(const fccollect::Command &command) {
    using namespace fccollect;
    if (const auto *list = std::get_if<ListOptions>(&command)) return runList(*list);
    if (const auto *capture = std::get_if<CaptureOptions>(&command)) return runCapture(*capture);
    if (const auto *watch = std::get_if<WatchOptions>(&command)) return runWatch(*watch);
    std::cout << std::get<HelpRequest>(command).text;
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::optional<std::string> logLevel;
    fccollect::Invocation invocation;
    try {
        invocation = fccollect::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        logLevel = consoleLogLevel(invocation);
    } catch (const fccollect::UsageError &error) {
        std::cerr << "fc-collect: " << error.what() << "\n\n" << error.usage();
        return kExitUsage;
    }

    try {
        if (logLevel) fccollect::enableConsoleLog(*logLevel);
        return runCommand(invocation.command);
    } catch (const fccollect::ToolError &error) {
        std::cerr << fccollect::failureLine(error) << '\n';
    } catch (const fccollect::Interrupted &interrupted) {
        std::cerr << "fc-collect: " << interrupted.what() << '\n';
        return 128 + interrupted.signal();
    } catch (const std::exception &error) {
        std::cerr << "fc-collect: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "fc-collect: unexpected failure\n";
    }
    return kExitFailure;
}
