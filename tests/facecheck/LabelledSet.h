// LabelledSet.h - the face check's labelled set: pictures made at test time from Debian
// packages' photographs by the steps of data/labelled-set.txt, each with what it shows.
#ifndef FC_TESTS_FACECHECK_LABELLEDSET_H
#define FC_TESTS_FACECHECK_LABELLEDSET_H

#include <filesystem>
#include <string>
#include <vector>

namespace fctest {

// One line of the list: the picture's name, its label and how it is made.
struct LabelledPicture {
    std::string name;
    std::string label;  // good, noface, nonhuman, several, small, blurred, motion, ...
    std::string source;
    std::vector<std::string> steps;
};

// The list read from path; throws std::runtime_error naming the line that does not parse.
std::vector<LabelledPicture> readLabelledSet(const std::filesystem::path &path);

// The package file behind a source ("skimage:coins.png"), or "" for made-up sources.
std::string sourceFile(const std::string &source);

// Every package file the picture is made from (its source and any background).
std::vector<std::string> sourceFiles(const LabelledPicture &picture);

// Makes the picture and writes it as JPEG to target. False with the reason in error when the
// source is missing or a step does not parse.
bool makeLabelledPicture(const LabelledPicture &picture, const std::filesystem::path &target,
                         std::string &error);

}  // namespace fctest

#endif
