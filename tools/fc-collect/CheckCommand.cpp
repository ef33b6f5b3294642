// CheckCommand.cpp - `fc-collect check`: the face check on existing picture files.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "FaceText.h"

namespace fccollect {
namespace {

namespace fs = std::filesystem;

// One named file, or a file found in a named directory, or an error for a name that gave none.
struct Item {
    // For an item with an error this is the name as it was given, so that the report still says
    // which argument the error belongs to.
    std::string path;
    std::string error;  // set: no file to assess
};

// Goes by the last extension alone and ignores case: "A.JPG" passes, "a.jpg.txt" does not. The
// file's content is not looked at here.
bool isPictureName(const fs::path &path) {
    std::string extension = path.extension().string();
    // tolower() is undefined for negative values, so each char goes through unsigned char first.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

// The files to assess: each name as it is, except that a directory stands for its .jpg, .jpeg
// and .png files (not those of its subdirectories), sorted by name.
std::vector<Item> itemsOf(const std::vector<std::string> &names) {
    std::vector<Item> items;
    for (const std::string &name : names) {
        std::error_code error;
        // With an error code this returns false instead of throwing, so a name that does not exist
        // also becomes a plain item and reaches assessFile() like a file.
        if (!fs::is_directory(name, error)) {
            items.push_back({name, ""});
            continue;
        }
        std::vector<std::string> found;
        fs::directory_iterator entries(name, error);
        // increment(error) is used because ++ would throw on a failed read. An error ends the
        // loop.
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            if (isPictureName(entries->path()) && !entries->is_directory(error)) {
                found.push_back(entries->path().string());
            }
        }
        // A directory that failed part-way gives one error item; the names found until then are
        // dropped, so a partial listing is not mistaken for the whole.
        if (error) {
            items.push_back({name, "cannot be read: " + error.message()});
            continue;
        }
        if (found.empty()) items.push_back({name, "no .jpg, .jpeg or .png file in it"});
        // Directory iteration has no defined order. The sort is per directory and by character
        // value ("B.jpg" before "a.jpg"); the order of the arguments themselves is kept.
        std::sort(found.begin(), found.end());
        for (auto &path : found) items.push_back({std::move(path), ""});
    }
    return items;
}

nlohmann::json boxJson(const facecheck::Box &box) {
    return {{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height}};
}

// The keys depend on the outcome: "path" and "good" are there in each entry, "error" replaces all
// the rest when the file had a problem, and "scores" appears when the assessment has them.
nlohmann::json assessmentJson(const std::string &path, const facecheck::Assessment &assessment) {
    nlohmann::json entry = {{"path", path}, {"good", assessment.good()}};
    if (assessment.problem != facecheck::FileProblem::None) {
        entry["error"] = assessment.problemText;
        return entry;
    }
    entry["verdict"] = facecheck::verdictText(assessment.verdict);
    entry["width"] = assessment.width;
    entry["height"] = assessment.height;
    // Set explicitly so that a picture without faces gives [] and not a missing key.
    entry["faces"] = nlohmann::json::array();
    for (const auto &box : assessment.faces) entry["faces"].push_back(boxJson(box));
    if (assessment.scores) {
        const facecheck::Scores &scores = *assessment.scores;
        entry["scores"] = {{"faceSize", scores.faceSize},
                           {"sharpness", scores.sharpness},
                           {"brightness", scores.brightness},
                           {"contrast", scores.contrast},
                           {"centreOffset", scores.centreOffset},
                           {"directionalSharpness", scores.directionalSharpness},
                           {"eyesFound", scores.eyesFound},
                           {"eyeDistance", scores.eyeDistance},
                           {"roll", scores.roll},
                           {"asymmetry", scores.asymmetry}};
    }
    return entry;
}

// "PATH: good; face ...", "PATH: no face", "PATH: error: not a picture (unknown format)".
std::string assessmentLine(const std::string &path, const facecheck::Assessment &assessment) {
    if (assessment.problem != facecheck::FileProblem::None) {
        return path + ": error: " + assessment.problemText;
    }
    const std::string faces = facesText(assessment);
    return path + ": " + facecheck::verdictText(assessment.verdict) +
           (faces.empty() ? "" : "; " + faces);
}

}  // namespace

int runCheck(const CheckOptions &options) {
    // Opened before any name is looked at, so if this throws, nothing has been printed yet.
    const auto checker = openFaceChecker();
    bool allGood = true;
    nlohmann::json pictures = nlohmann::json::array();
    for (const Item &item : itemsOf(options.files)) {
        facecheck::Assessment assessment;
        if (item.error.empty()) {
            assessment = checker->assessFile(item.path);
        } else {
            // A name that gave no file is reported as an assessment with a problem, so both output
            // forms and the exit status treat it like an unreadable picture.
            assessment.problem = facecheck::FileProblem::CannotRead;
            assessment.problemText = item.error;
        }
        allGood = allGood && assessment.good();
        if (options.json) {
            pictures.push_back(assessmentJson(item.path, assessment));
        } else {
            // endl flushes, so each result shows as soon as its picture is done; the JSON form is
            // one document and has to wait for the last picture.
            std::cout << assessmentLine(item.path, assessment) << std::endl;
        }
    }
    if (options.json) {
        const nlohmann::json document = {{"pictures", pictures}, {"allGood", allGood}};
        // File names need not be valid UTF-8, and dump() throws on invalid bytes by default; with
        // replace they become the replacement character.
        std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    return allGood ? 0 : 1;
}

}  // namespace fccollect
