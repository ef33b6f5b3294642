// main.cpp - fc-collect: collects face pictures from USB cameras through FaceCollection.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleLog.h"
#include "DataDirectory.h"
#include "FaceGate.h"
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
            std::string("FC_COLLECT_LOG_LEVEL names no log level: '") + fromEnvironment + "'", "");
    }
    return std::string(fromEnvironment);
}

// A data directory that cannot take files would make log4cxx print its raw exception text; it
// is kept quiet, and said here in plain words, or by `capture`, which refuses to start.
void checkDataDirectory(const fccollect::Command &command) {
    if (std::holds_alternative<fccollect::HelpRequest>(command)) return;
    const std::string problem = fccollect::dataDirectoryProblem();
    if (problem.empty()) return;
    fccollect::quietLog4cxxMessages();
    if (std::holds_alternative<fccollect::CaptureOptions>(command)) return;
    std::cerr << "fc-collect: warning: " << problem
              << "; the library and the camera SDK keep no log\n";
}

// Runs the parsed command, or prints the help asked for; returns the exit status.
int runCommand(const fccollect::Command &command) {
    using namespace fccollect;
    if (const auto *list = std::get_if<ListOptions>(&command)) return runList(*list);
    if (const auto *capture = std::get_if<CaptureOptions>(&command)) return runCapture(*capture);
    if (const auto *watch = std::get_if<WatchOptions>(&command)) return runWatch(*watch);
    if (const auto *check = std::get_if<CheckOptions>(&command)) return runCheck(*check);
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
        std::cerr << "fc-collect: " << error.what() << '\n' << error.helpHint() << '\n';
        return kExitUsage;
    }

    try {
        checkDataDirectory(invocation.command);
        if (logLevel) fccollect::enableConsoleLog(*logLevel);
        return runCommand(invocation.command);
    } catch (const fccollect::UsageError &error) {
        std::cerr << "fc-collect: " << error.what() << '\n' << error.helpHint() << '\n';
        return kExitUsage;
    } catch (const fccollect::PlainFailure &failure) {
        std::cerr << fccollect::failureLine(failure) << '\n';
        return failure.exitStatus();
    } catch (const fccollect::ToolError &error) {
        std::cerr << fccollect::failureLine(error) << '\n'
                  << "fc-collect: " << fccollect::logPlaces(logLevel.has_value()) << '\n';
    } catch (const fccollect::FaceCheckUnavailable &unavailable) {
        std::cerr << "fc-collect: " << unavailable.what() << '\n';
        return fccollect::kExitNoFaceCheck;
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
