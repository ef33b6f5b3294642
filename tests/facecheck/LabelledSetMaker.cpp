// LabelledSetMaker.cpp - writes the labelled set's pictures into a folder, with labels.tsv
// (name, label per line), so that another build of the face check (fc-collect.exe under Wine)
// can be run over the very same files. Exit status 77 when a package picture is missing.
//   facecheck_set_maker DIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LabelledSet.h"

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fprintf(stderr, "usage: facecheck_set_maker DIR\n");
        return 2;
    }
    const fs::path directory = argv[1];
    try {
        const auto pictures = fctest::readLabelledSet(FC_LABELLED_SET);
        for (const fctest::LabelledPicture &picture : pictures) {
            for (const std::string &file : fctest::sourceFiles(picture)) {
                if (!fs::exists(file)) {
                    std::fprintf(stderr, "package picture not installed: %s\n", file.c_str());
                    return 77;
                }
            }
        }
        fs::create_directories(directory);
        std::ofstream labels(directory / "labels.tsv");
        for (const fctest::LabelledPicture &picture : pictures) {
            std::string error;
            if (!fctest::makeLabelledPicture(picture, directory / (picture.name + ".jpg"), error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            labels << picture.name << '\t' << picture.label << '\n';
        }
        if (!labels.flush()) {
            std::fprintf(stderr, "cannot write %s\n", (directory / "labels.tsv").c_str());
            return 1;
        }
    } catch (const std::exception &exception) {
        std::fprintf(stderr, "%s\n", exception.what());
        return 1;
    }
    return 0;
}
