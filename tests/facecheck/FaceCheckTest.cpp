// FaceCheckTest.cpp - the face check on package photographs, their variants and bad files.
#include <facecheck/FaceCheck.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "PictureHeader.h"
#include "TestPictures.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using facecheck::Verdict;

// A temporary directory, removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        // mkdtemp rewrites the X characters in place, so the pattern has to be a writable string
        // of its own. If it fails, path_ stays empty, and the tests check for that before they
        // write anything.
        std::string pattern = (fs::temp_directory_path() / "facecheck-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        // A destructor must not throw, so the error_code overload is used and a failed removal is
        // ignored. The emptiness test covers a directory that was never made.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// Gives null, with a failure recorded, when the checker cannot be made. EXPECT is used because
// ASSERT cannot return from a function with a result, so callers must assert the pointer before
// they use it.
std::unique_ptr<facecheck::FaceChecker> makeChecker(const facecheck::Options &options = {}) {
    std::string error;
    auto checker = facecheck::FaceChecker::create(options, error);
    EXPECT_TRUE(checker) << error;
    return checker;
}

// A baseline that passes under the default options. A test spoils single scores of it, so the
// verdict that comes back is due to the changed scores and not to the rest.
facecheck::Scores goodScores() {
    facecheck::Scores scores;
    scores.faceSize = 0.3;
    scores.sharpness = 200;
    scores.brightness = 128;
    scores.contrast = 50;
    scores.centreOffset = 0.1;
    scores.directionalSharpness = 0.6;
    scores.eyesFound = true;
    scores.eyeDistance = 100;
    scores.roll = 2;
    scores.asymmetry = 0.05;
    return scores;
}

// The first failed test decides, in the documented order.
TEST(FaceVerdict, GivesTheFirstReasonInTheFixedOrder) {
    const facecheck::Options options;
    // The scores are set by hand and not measured from this box. For the verdict it only stands
    // for exactly one face found.
    const std::vector<facecheck::Box> one = {{10, 10, 50, 50}};
    // Taken together the rows fix this order: several faces, face too small, eyes not found,
    // tilted, turned away, blurred, too dark or too bright, off centre. Each "beats" row spoils a
    // later score as well, so swapping two tests in verdictFor makes a row fail. The lambdas
    // capture nothing, which lets them convert to the plain function pointer.
    struct Case {
        const char *name;
        std::vector<facecheck::Box> faces;
        void (*change)(facecheck::Scores &);
        Verdict verdict;
    } cases[] = {
        {"good", one, [](facecheck::Scores &) {}, Verdict::Good},
        {"no face", {}, [](facecheck::Scores &) {}, Verdict::NoFace},
        {"several faces beat everything else",
         {{0, 0, 5, 5}, {10, 10, 5, 5}},
         [](facecheck::Scores &s) { s.faceSize = 0.01, s.sharpness = 0; },
         Verdict::SeveralFaces},
        {"small beats blurred and dark", one,
         [](facecheck::Scores &s) { s.faceSize = 0.14, s.sharpness = 1, s.brightness = 5; },
         Verdict::FaceTooSmall},
        {"blurred beats dark and off centre", one,
         [](facecheck::Scores &s) { s.sharpness = 59, s.brightness = 5, s.centreOffset = 0.9; },
         Verdict::Blurred},
        {"dark beats off centre", one,
         [](facecheck::Scores &s) { s.brightness = 59, s.centreOffset = 0.9; }, Verdict::TooDark},
        {"bright beats off centre", one,
         [](facecheck::Scores &s) { s.brightness = 201, s.centreOffset = 0.9; },
         Verdict::TooBright},
        {"off centre", one, [](facecheck::Scores &s) { s.centreOffset = 0.66; },
         Verdict::OffCentre},
        {"small beats eyes not found and tilted", one,
         [](facecheck::Scores &s) { s.faceSize = 0.1, s.eyesFound = false, s.roll = 90; },
         Verdict::FaceTooSmall},
        {"eyes not found beat tilted", one,
         [](facecheck::Scores &s) { s.eyesFound = false, s.roll = 90; }, Verdict::EyesNotFound},
        {"tilted beats turned and blurred", one,
         [](facecheck::Scores &s) { s.roll = -12.5, s.asymmetry = 0.5, s.sharpness = 1; },
         Verdict::HeadTilted},
        {"upside down is tilted", one, [](facecheck::Scores &s) { s.roll = 179; },
         Verdict::HeadTilted},
        {"turned beats blurred", one,
         [](facecheck::Scores &s) { s.asymmetry = 0.14, s.sharpness = 1; }, Verdict::TurnedAway},
        {"smeared in one direction is blurred", one,
         [](facecheck::Scores &s) { s.directionalSharpness = 0.29, s.brightness = 5; },
         Verdict::Blurred},
        {"at the thresholds is good", one,
         [](facecheck::Scores &s) {
             // The limits themselves still pass. The rows above sit just beyond them: size 0.14
             // against 0.15, sharpness 59 against 60, brightness 201 against 200, offset 0.66
             // against 0.65, asymmetry 0.14 against 0.13, directional sharpness 0.29 against 0.30.
             // Roll counts by its amount without the sign: 12 passes and -12.5 is tilted.
             s.faceSize = 0.15, s.sharpness = 60, s.brightness = 200, s.centreOffset = 0.65;
             s.roll = 12, s.asymmetry = 0.13, s.directionalSharpness = 0.30;
         },
         Verdict::Good},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh scores for each row, so that one row's change does not leak into the next.
        facecheck::Scores scores = goodScores();
        c.change(scores);
        // Comparing the texts makes a failure print both verdicts in words.
        EXPECT_STREQ(facecheck::verdictText(facecheck::verdictFor(c.faces, scores, options)),
                     facecheck::verdictText(c.verdict));
    }
}

// The eye distance counts only from its minimum on; under it the face is too small.
TEST(FaceVerdict, EyesCloserThanTheMinimumMakeTheFaceTooSmall) {
    facecheck::Options options;
    options.minEyeDistance = 90;
    const std::vector<facecheck::Box> one = {{10, 10, 50, 50}};
    facecheck::Scores scores = goodScores();
    // The face size stays at a passing 0.3, so the eye distance alone decides: 89 is below the
    // minimum of 90, and 90 itself is enough.
    for (const auto &[distance, verdict] :
         {std::pair{89.0, Verdict::FaceTooSmall}, std::pair{90.0, Verdict::Good}}) {
        scores.eyeDistance = distance;
        EXPECT_EQ(facecheck::verdictFor(one, scores, options), verdict) << distance;
    }
}

// Every package photograph and variant, in one temporary directory.
class PackagePictures : public ::testing::Test {
  protected:
    // Runs before each test of the fixture. A skip or a failed assertion here keeps the test body
    // from running, so the bodies can rely on every picture being in place.
    void SetUp() override {
        const std::string missing = missingPackagePictures();
        if (!missing.empty()) GTEST_SKIP() << "package pictures not installed: " << missing;
        ASSERT_FALSE(directory_.path().empty());
        for (const TestPicture &picture : testPictures()) {
            ASSERT_TRUE(
                writeDerived(picture.source, picture.derivation, directory_.path() / picture.file))
                << picture.file;
        }
    }

    fs::path pathOf(const std::string &file) const { return directory_.path() / file; }

    // Each test gets a new fixture object and with it a directory of its own, so a test may add or
    // delete files here without disturbing the others.
    TemporaryDirectory directory_;
};

TEST_F(PackagePictures, EachGetsItsVerdictFacesAndScores) {
    const auto checker = makeChecker();
    ASSERT_TRUE(checker);
    for (const TestPicture &picture : testPictures()) {
        SCOPED_TRACE(picture.file);
        const facecheck::Assessment assessment = checker->assessFile(pathOf(picture.file));
        // The checks below mean nothing for a picture that was not read, so the test stops at the
        // first such picture.
        ASSERT_EQ(assessment.problem, facecheck::FileProblem::None) << assessment.problemText;
        EXPECT_EQ(facecheck::verdictText(assessment.verdict), picture.verdict);
        EXPECT_EQ(assessment.faces.size(), picture.faces);
        EXPECT_EQ(assessment.good(), picture.verdict == "good");
        // Scores are there only for exactly one face. With none or several the optional is empty
        // and must not be dereferenced.
        EXPECT_EQ(assessment.scores.has_value(), picture.faces == 1);
        // The boxes must be in the pixels of the picture as it was read, whatever size the
        // detector worked at, and must not reach over its edges.
        for (const facecheck::Box &box : assessment.faces) {
            EXPECT_GE(box.x, 0);
            EXPECT_GE(box.y, 0);
            EXPECT_LE(box.x + box.width, assessment.width);
            EXPECT_LE(box.y + box.height, assessment.height);
        }
    }
}

TEST_F(PackagePictures, FindsTheAstronautsFaceWhereItIs) {
    const auto checker = makeChecker();
    ASSERT_TRUE(checker);
    const facecheck::Assessment assessment = checker->assessFile(pathOf("astronaut.jpg"));
    ASSERT_EQ(assessment.faces.size(), 1u);
    // The face in the 512x512 photograph spans about x 175..272, y 64..161; the detector's box
    // runs from the eyebrows to the chin, y 88..172.
    const facecheck::Box &face = assessment.faces.front();
    // The expected numbers follow from the spans above: (175 + 272) / 2 is about 224 and (88 +
    // 172) / 2 is 130. The centre of the whole face, at y 112.5, would miss the tolerance of 12,
    // so this checks the detector's box and not the face outline.
    EXPECT_NEAR(face.x + face.width / 2.0, 224, 12);
    EXPECT_NEAR(face.y + face.height / 2.0, 130, 12);
    EXPECT_NEAR(face.width, 95, 15);
    ASSERT_TRUE(assessment.scores);
    // The face size is a share of the picture's side: a box 95 wide gives 95 / 512, about 0.19.
    EXPECT_NEAR(assessment.scores->faceSize, face.width / 512.0, 1e-9);
    // The offset is measured from the picture's middle as a share of half its side. With the face
    // centre at y 130 it is (256 - 130) / 256, about 0.49. The sideways offset, 32 / 256, is
    // smaller and does not show in the score.
    EXPECT_NEAR(assessment.scores->centreOffset, (256 - (face.y + face.height / 2.0)) / 256, 1e-9);
}

// Thresholds are the caller's: the same picture passes or fails by them alone.
TEST_F(PackagePictures, ThresholdsChangeTheVerdict) {
    // Each row moves one limit past what this picture scores. Its face size of about 0.19 passes
    // the default 0.15 but not 0.3, and its offset of about 0.49 passes 0.65 but not 0.3.
    struct Case {
        const char *name;
        void (*change)(facecheck::Options &);
        const char *verdict;
    } cases[] = {
        {"defaults", [](facecheck::Options &) {}, "good"},
        {"larger face wanted", [](facecheck::Options &o) { o.minFaceSize = 0.3; },
         "face too small"},
        {"sharper wanted", [](facecheck::Options &o) { o.minSharpness = 10000; }, "blurred"},
        {"brighter wanted", [](facecheck::Options &o) { o.minBrightness = 250; }, "too dark"},
        {"darker wanted", [](facecheck::Options &o) { o.maxBrightness = 100; }, "too bright"},
        {"more central wanted", [](facecheck::Options &o) { o.maxCentreOffset = 0.3; },
         "off centre"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        facecheck::Options options;
        c.change(options);
        // The options are handed over when the checker is made, so each row needs a checker of its
        // own.
        const auto checker = makeChecker(options);
        ASSERT_TRUE(checker);
        EXPECT_STREQ(facecheck::verdictText(checker->assessFile(pathOf("astronaut.jpg")).verdict),
                     c.verdict);
    }
}

// The detector is read when the checker is made; later pictures do not need the file.
TEST_F(PackagePictures, TheDetectorIsLoadedOnceWhenTheCheckerIsMade) {
    // A copy is used because the test deletes the file, and the installed detector must stay for
    // the other tests.
    const fs::path cascade = directory_.path() / "cascade.xml";
    fs::copy_file(facecheck::defaultCascadePath(), cascade);
    facecheck::Options options;
    options.cascadePath = cascade.string();
    const auto checker = makeChecker(options);
    ASSERT_TRUE(checker);
    // Deleted before the first picture is assessed, so a checker that read the detector only on
    // first use would fail below. The second picture shows that it is not read again either.
    fs::remove(cascade);
    EXPECT_TRUE(checker->assessFile(pathOf("astronaut.jpg")).good());
    EXPECT_TRUE(checker->assessFile(pathOf("portrait.jpg")).good());

    std::string error;
    // The same options now fail, which proves that the file was really gone. The error must name
    // the path that could not be loaded.
    EXPECT_FALSE(facecheck::FaceChecker::create(options, error));
    EXPECT_NE(error.find(cascade.string()), std::string::npos) << error;
}

// A bad file gets its own clear problem, quickly and without blocking, and the checker goes on.
TEST(FaceCheckFiles, EachBadFileGetsItsProblemAndTheNextFileIsStillAssessed) {
    TemporaryDirectory directory;
    const fs::path &dir = directory.path();
    // With an empty path the names below would be relative, and the files would land in the
    // working directory.
    ASSERT_FALSE(dir.empty());
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // checker opens the file.
    std::ofstream(dir / "notes.jpg") << "not a picture at all\n";
    ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // would block a plain open
    fs::create_directory(dir / "folder.jpg");
    {
        // 65 MiB, sparse: over the byte limit.
        std::ofstream huge(dir / "huge.jpg");
        // Seeking to 65 MiB and writing one byte gives a size of 68157441 bytes, over the limit of
        // 67108864 (64 MiB). The braces close the stream before the file is assessed.
        huge.seekp(65ll * 1024 * 1024);
        huge << 'x';
    }
    {
        // A PNG header that claims 30000 x 30000 pixels: refused before decoding.
        const unsigned char png[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                                     13,   'I',  'H', 'D', 'R',  0,    0,    0x75, 0x30, 0, 0,
                                     0x75, 0x30, 8,   2,   0,    0,    0,    0,    0,    0, 0};
        // 30000 x 30000 is 900 million pixels against a limit of 40 million. The file is only 33
        // bytes long, so the answer has to come from the claimed size.
        std::ofstream(dir / "wide.png", std::ios::binary)
            .write(reinterpret_cast<const char *>(png), sizeof png);
    }
    std::vector<unsigned char> jpeg;
    // cv::Mat takes rows before columns: this is 300 wide and 200 high, as the width check at the
    // end expects.
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(200, 300, CV_8UC3, cv::Scalar(90, 120, 150)), jpeg));
    // Only the start of the encoded picture is written. The 400 must stay below jpeg.size(), or
    // the write would read past the end of the vector.
    std::ofstream(dir / "cut.jpg", std::ios::binary)
        .write(reinterpret_cast<const char *>(jpeg.data()), 400);
    // The whole picture in one flat colour: it decodes without a problem and holds no face.
    std::ofstream(dir / "plain.jpg", std::ios::binary)
        .write(reinterpret_cast<const char *>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));

    // The texts are compared in full, so a change of wording or of a limit in the checker has to
    // be made here too. missing.jpg is deliberately never created.
    struct Case {
        const char *file;
        facecheck::FileProblem problem;
        const char *text;
    } cases[] = {
        {"missing.jpg", facecheck::FileProblem::CannotRead,
         "cannot be read: No such file or directory"},
        {"pipe.jpg", facecheck::FileProblem::CannotRead, "cannot be read: not a regular file"},
        {"folder.jpg", facecheck::FileProblem::CannotRead, "cannot be read: not a regular file"},
        {"notes.jpg", facecheck::FileProblem::NotAPicture, "not a picture (unknown format)"},
        {"cut.jpg", facecheck::FileProblem::NotAPicture, "not a picture (a broken JPEG file)"},
        {"huge.jpg", facecheck::FileProblem::TooLarge, "too large: more than 67108864 bytes"},
        {"wide.png", facecheck::FileProblem::TooLarge,
         "too large: 30000x30000 pixels, more than 40000000"},
    };
    const auto checker = makeChecker();
    ASSERT_TRUE(checker);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const facecheck::Assessment assessment = checker->assessFile(dir / c.file);
        EXPECT_EQ(assessment.problem, c.problem);
        EXPECT_EQ(assessment.problemText, c.text);
        EXPECT_FALSE(assessment.good());
        EXPECT_TRUE(assessment.faces.empty());

        // The same checker reads a good picture after every bad one, so any state left behind by
        // the failure would show here.
        const facecheck::Assessment next = checker->assessFile(dir / "plain.jpg");
        EXPECT_EQ(next.problem, facecheck::FileProblem::None) << next.problemText;
        EXPECT_EQ(next.width, 300);
        EXPECT_EQ(next.verdict, Verdict::NoFace);
    }
}

// The header alone gives the size of every accepted format; a cut header gives none.
TEST(PictureHeader, ReadsTheSizeOfEachFormatAndRefusesCutHeaders) {
    // 23 rows and 37 columns. The sides differ so that a reader that swaps width and height is
    // caught.
    const cv::Mat colour(23, 37, CV_8UC3, cv::Scalar(10, 200, 30));
    const cv::Mat grey(23, 37, CV_8UC1, cv::Scalar(100));
    for (const char *extension : {".jpg", ".png", ".bmp", ".ppm", ".pgm"}) {
        SCOPED_TRACE(extension);
        std::vector<unsigned char> encoded;
        // Among these extensions only ".pgm" has a 'g' at index 2. That format holds a single grey
        // channel, so it gets the grey picture and the others the colour one.
        ASSERT_TRUE(cv::imencode(extension, extension[2] == 'g' ? grey : colour, encoded));
        const auto header = facecheck::readPictureHeader(encoded.data(), encoded.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, 37u);
        EXPECT_EQ(header->height, 23u);
        // "P6\n37 23" and every other header cut after 8 bytes lacks the size or its end.
        EXPECT_FALSE(facecheck::readPictureHeader(encoded.data(), 8)) << "cut after 8 bytes";
    }
    // This header is complete, with width 0, height 5 and maximum 255, so it is refused for the
    // zero width and not for being cut.
    const unsigned char zeroWidth[] = {'P', '6', ' ', '0', ' ', '5', ' ', '2', '5', '5', '\n'};
    EXPECT_FALSE(facecheck::readPictureHeader(zeroWidth, sizeof zeroWidth));
}

}  // namespace
}  // namespace fctest
