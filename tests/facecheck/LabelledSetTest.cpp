// LabelledSetTest.cpp - the face check over the labelled set: no false faces, no good animals,
// sculptures or drawings, every good frontal face kept, motion blur and turned frames refused.
#include <facecheck/FaceCheck.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "LabelledSet.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;

// The set made once in a temporary directory and checked once; each test reads the outcomes.
class LabelledSet : public ::testing::Test {
  protected:
    struct Outcome {
        std::string label;
        facecheck::Assessment assessment;
    };

    static void SetUpTestSuite() {
        std::vector<LabelledPicture> pictures = readLabelledSet(FC_LABELLED_SET);
#ifdef FC_LABELLED_SET_SAMPLE
        // Sanitizer builds run the detector many times slower: the first picture of each label
        // takes every path through the check in a fraction of the time.
        std::vector<LabelledPicture> sample;
        for (const LabelledPicture &picture : pictures) {
            const bool seen = std::any_of(sample.begin(), sample.end(),
                                          [&](const auto &p) { return p.label == picture.label; });
            if (!seen) sample.push_back(picture);
        }
        pictures = std::move(sample);
#endif
        for (const LabelledPicture &picture : pictures) {
            for (const std::string &file : sourceFiles(picture)) {
                if (!fs::exists(file)) {
                    missing_ = file;
                    return;
                }
            }
        }
        std::string pattern = (fs::temp_directory_path() / "facecheck-set-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const fs::path directory = pattern;
        std::string error;
        auto checker = facecheck::FaceChecker::create({}, error);
        ASSERT_TRUE(checker) << error;
        outcomes_ = new std::map<std::string, Outcome>;
        for (const LabelledPicture &picture : pictures) {
            const fs::path path = directory / (picture.name + ".jpg");
            ASSERT_TRUE(makeLabelledPicture(picture, path, error)) << error;
            (*outcomes_)[picture.name] = {picture.label, checker->assessFile(path)};
            fs::remove(path);
        }
        fs::remove(directory);
    }
    static void TearDownTestSuite() {
        delete outcomes_;
        outcomes_ = nullptr;
    }
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << "package picture not installed: " << missing_;
        ASSERT_TRUE(outcomes_);
    }

    // The outcomes of one label, each traced with its measures when an expectation fails.
    static std::vector<std::pair<std::string, const facecheck::Assessment *>> withLabel(
        const std::string &label) {
        std::vector<std::pair<std::string, const facecheck::Assessment *>> found;
        for (const auto &[name, outcome] : *outcomes_) {
            if (outcome.label == label) found.emplace_back(name, &outcome.assessment);
        }
        EXPECT_FALSE(found.empty()) << "no pictures labelled " << label;
        return found;
    }

    static std::string describe(const std::string &name, const facecheck::Assessment &a) {
        std::string text = name + ": " + facecheck::verdictText(a.verdict) + ", " +
                           std::to_string(a.faces.size()) + " faces";
        if (a.scores) {
            char measures[256];
            std::snprintf(measures, sizeof measures,
                          "; size %.2f sharp %.0f dir %.2f eyes %d dist %.0f roll %.1f asym %.2f "
                          "bright %.0f offset %.2f",
                          a.scores->faceSize, a.scores->sharpness, a.scores->directionalSharpness,
                          a.scores->eyesFound, a.scores->eyeDistance, a.scores->roll,
                          a.scores->asymmetry, a.scores->brightness, a.scores->centreOffset);
            text += measures;
        }
        return text;
    }

    static std::map<std::string, Outcome> *outcomes_;
    static std::string missing_;
};

std::map<std::string, LabelledSet::Outcome> *LabelledSet::outcomes_ = nullptr;
std::string LabelledSet::missing_;

// One test for every goal: making and checking the set takes most of its time, once.
TEST_F(LabelledSet, ReachesEveryGoal) {
    {
        SCOPED_TRACE("no face is found where there is none");
        for (const auto &[name, assessment] : withLabel("noface")) {
            EXPECT_TRUE(assessment->faces.empty()) << describe(name, *assessment);
            EXPECT_EQ(assessment->verdict, facecheck::Verdict::NoFace)
                << describe(name, *assessment);
        }
    }
    {
        SCOPED_TRACE("animals, sculptures and drawings are never good");
        for (const auto &[name, assessment] : withLabel("nonhuman")) {
            EXPECT_FALSE(assessment->good()) << describe(name, *assessment);
        }
    }
    {
        SCOPED_TRACE("every good frontal face is kept");
        for (const auto &[name, assessment] : withLabel("good")) {
            EXPECT_TRUE(assessment->good()) << describe(name, *assessment);
        }
    }
    {
        SCOPED_TRACE("motion blur is refused in all but one in five");
        const auto pictures = withLabel("motion");
        size_t passed = 0;
        std::string passing;
        for (const auto &[name, assessment] : pictures) {
            if (assessment->good()) ++passed, passing += describe(name, *assessment) + "\n";
        }
        EXPECT_LE(passed * 5, pictures.size()) << passing;
    }
    {
        SCOPED_TRACE("turned frames and tilted heads are never good");
        for (const char *label : {"rotated", "tilted"}) {
            for (const auto &[name, assessment] : withLabel(label)) {
                EXPECT_FALSE(assessment->good()) << describe(name, *assessment);
            }
        }
    }
    {
        SCOPED_TRACE("each flaw gets its reason where the reason is certain");
        const std::map<std::string, facecheck::Verdict> reasons = {
            {"several", facecheck::Verdict::SeveralFaces},
            {"blurred", facecheck::Verdict::Blurred},
            {"dark", facecheck::Verdict::TooDark},
            {"bright", facecheck::Verdict::TooBright},
            {"offcentre", facecheck::Verdict::OffCentre},
            {"small", facecheck::Verdict::FaceTooSmall},
        };
        for (const auto &[label, verdict] : reasons) {
            for (const auto &[name, assessment] : withLabel(label)) {
                EXPECT_STREQ(facecheck::verdictText(assessment->verdict),
                             facecheck::verdictText(verdict))
                    << describe(name, *assessment);
            }
        }
        // A face cut at the forehead with its eyes and mouth inside still passes; only the
        // turned heads are asserted here.
        for (const auto &[name, assessment] : withLabel("turned")) {
            EXPECT_FALSE(assessment->good()) << describe(name, *assessment);
        }
    }
}

// Prints every picture's outcome (run with --gtest_also_run_disabled_tests to see the table).
TEST_F(LabelledSet, DISABLED_PrintTable) {
    for (const auto &[name, outcome] : *outcomes_) {
        std::printf("%-10s %s\n", outcome.label.c_str(),
                    describe(name, outcome.assessment).c_str());
    }
}

}  // namespace
}  // namespace fctest
