// FaceCheckToolTest.cpp - fc-collect's face check run as a process: `check` on folders of
// package photographs and bad files, `capture --face` with a virtual camera showing them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ToolTestFixture.h"
#include "support/ChildProcess.h"
#if FC_HAS_FACE_CHECK
#include "TestPictures.h"
#endif

namespace fctest {
namespace {

using ::testing::HasSubstr;

// A camera of a devices file with one MJPEG mode; it shows picture, or the test scene.
json camera(const std::string &serial, int width, int height, const std::string &picture = "") {
    // nlohmann::json turns a braced list into an object when each element is a pair that starts
    // with a string, and into an array otherwise. So modes gets one extra pair of braces to become
    // an array of one object, and {30} becomes the array [30]. Vendor and product number are the
    // same for each camera built here, so a test that attaches several tells them apart by serial
    // number.
    json entry = {
        {"serialNumber", serial},
        {"vid", "0x1d6b"},
        {"pid", "0x0102"},
        {"modes", {{{"format", 101}, {"width", width}, {"height", height}, {"frameRates", {30}}}}}};
    // The field is left out, not written empty, when no picture is given; such an entry stands for
    // a camera that shows the test scene.
    if (!picture.empty()) entry["picture"] = picture;
    return entry;
}

// The tools' fixture (a directory of its own per test, no real camera) and the pictures a
// command left in one of its folders.
class FaceCheckToolTest : public ToolTest {
  protected:
    // The regular files in a directory of the test, by name.
    std::vector<std::string> filesIn(const std::string &directory) const {
        std::vector<std::string> names;
        // A directory that does not exist counts as empty, because directory_iterator would throw
        // on it. Tests that expect no files therefore pass whether the command created its output
        // folder or not.
        if (!fs::exists(root_ / directory)) return names;
        for (const auto &entry : fs::directory_iterator(root_ / directory)) {
            names.push_back(entry.path().filename().string());
        }
        // The order of a directory iteration is unspecified. Sorting lets callers compare the
        // result with a whole list of names.
        std::sort(names.begin(), names.end());
        return names;
    }
};

#if FC_HAS_FACE_CHECK

// With the package photographs written into root_/pictures.
class FaceCheckToolPictures : public FaceCheckToolTest {
  protected:
    // The base fixture is set up first, since the lines after it write below root_. GTEST_SKIP and
    // a failed ASSERT_TRUE both return from here, and GoogleTest then does not run the test body,
    // so a test of this fixture can rely on finding each picture of testPictures() in place.
    void SetUp() override {
        FaceCheckToolTest::SetUp();
        const std::string missing = missingPackagePictures();
        if (!missing.empty()) GTEST_SKIP() << "package pictures not installed: " << missing;
        fs::create_directory(root_ / "pictures");
        for (const TestPicture &picture : testPictures()) {
            ASSERT_TRUE(writeDerived(picture.source, picture.derivation, pathOf(picture.file)))
                << picture.file;
        }
    }

    // Only joins the path and does not look at the disk, so tests also use it for files they
    // create themselves and for gone.jpg, which must not exist.
    std::string pathOf(const std::string &file) const {
        return (root_ / "pictures" / file).string();
    }
};

// "picture 1 of 2 saved: PATH (WxH); face X,Y WxH, size ..." -> the face box.
struct SavedLine {
    std::string path;
    // The face box in pixels, with x and y as its left and top edge; the capture test adds half
    // the width and height to get the centre.
    int x, y, width, height;
};
// Parses strictly, so that a change in the printed format fails the test: the line must start with
// "picture ", hold the path, the size in brackets and all nine face numbers in order, end right
// after the last one, and name a .jpg file. Anything else gives nullopt. The picture size itself
// is cut off and not returned.
std::optional<SavedLine> savedLine(const std::string &line) {
    const std::string saved = " saved: ";
    const size_t pathAt = line.find(saved);
    // When " saved: " was not found, pathAt is npos and this search gives npos too, so both
    // positions can be checked together below before either is used.
    const size_t faceAt = line.find("; face ", pathAt);
    if (line.rfind("picture ", 0) != 0 || pathAt == std::string::npos ||
        faceAt == std::string::npos) {
        return std::nullopt;
    }
    // Takes what stands between the two markers. For "picture 1 of 2 saved: /t/a.jpg (512x512);
    // face ..." pathAt is 14 and faceAt is 40, so 40 - 14 - 8 = 18 characters from position 22 are
    // taken: "/t/a.jpg (512x512)".
    std::string path = line.substr(pathAt + saved.size(), faceAt - pathAt - saved.size());
    // The search runs from the end, so a " (" inside a directory name stays part of the path. An
    // empty string gives npos, and the check below then returns before it calls back(), which
    // needs at least one character.
    const size_t sizeAt = path.rfind(" (");
    if (sizeAt == std::string::npos || path.back() != ')') return std::nullopt;
    SavedLine parsed{path.substr(0, sizeAt), 0, 0, 0, 0};
    double scores[5];
    int consumed = 0;
    // sscanf returns the number of converted values: four integers and five doubles make 9, as %n
    // is not counted. %n stores how many characters were read and is reached only when all nine
    // matched, so faceAt plus consumed equals the line's length only if nothing follows the
    // offset.
    const int fields = std::sscanf(line.c_str() + faceAt,
                                   "; face %d,%d %dx%d, size %lf, sharpness %lf, brightness %lf, "
                                   "contrast %lf, offset %lf%n",
                                   &parsed.x, &parsed.y, &parsed.width, &parsed.height, &scores[0],
                                   &scores[1], &scores[2], &scores[3], &scores[4], &consumed);
    if (fields != 9 || faceAt + static_cast<size_t>(consumed) != line.size()) return std::nullopt;
    if (fs::path(parsed.path).extension() != ".jpg") return std::nullopt;
    return parsed;
}

TEST_F(FaceCheckToolPictures, CaptureFaceSavesTwoGoodPicturesAndPrintsTheirFaceBoxes) {
    attachCameras({camera("FACE-1", 512, 512, pathOf("astronaut.jpg"))});
    const ProcessResult result =
        fcCollect({"capture", "--face", "--count", "2", "--interval", "0", "--out", "shots"});
    // The two checks before the loop are fatal: the output of a command that was stopped or failed
    // would only add misleading failures.
    ASSERT_TRUE(result.finishedInTime);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    std::vector<std::string> saved;
    for (const std::string &line : linesOf(result.out)) {
        if (line.rfind("picture ", 0) != 0) continue;
        const auto parsed = savedLine(line);
        ASSERT_TRUE(parsed) << line;
        // The astronaut's face, about x 175..272 and y 64..161 of the 512x512 picture; the
        // detector's box runs from the eyebrows to the chin, y 88..172.
        EXPECT_NEAR(parsed->x + parsed->width / 2.0, 224, 12) << line;
        // Centres are compared instead of edges, with 12 pixels of play: y 88..172 has its centre
        // at 130, so 118 to 142 passes. Dividing by 2.0 keeps the half pixel of an odd width or
        // height.
        EXPECT_NEAR(parsed->y + parsed->height / 2.0, 130, 12) << line;
        saved.push_back(fs::path(parsed->path).filename().string());
        EXPECT_TRUE(fs::exists(parsed->path)) << line;
    }
    EXPECT_EQ(saved.size(), 2u) << result.out;
    // saved is in the order of printing and filesIn sorts by name, so this holds only if the
    // folder has exactly the printed files and their names sort in the order in which they were
    // taken.
    EXPECT_EQ(filesIn("shots"), saved);
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("refused")));
}

TEST_F(FaceCheckToolPictures, CaptureFaceOnTheTestSceneSavesNoneAndSaysNoFaceEachTime) {
    attachCameras({camera("SCENE-1", 640, 480)});
    const ProcessResult result = fcCollect({"capture", "--face", "--count", "2", "--attempts", "3",
                                            "--interval", "0", "--out", "shots"});
    ASSERT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The whole standard output is compared, so any additional line fails the test. fs::canonical
    // throws for a path that does not exist, which means the command must have created the output
    // folder although no picture was saved.
    EXPECT_EQ(linesOf(result.out),
              (std::vector<std::string>{"collecting from camera SCENE-1 (Virtual Camera) into " +
                                            fs::canonical(root_ / "shots").string(),
                                        "attempt 1 of 3 refused: no face; not kept",
                                        "attempt 2 of 3 refused: no face; not kept",
                                        "attempt 3 of 3 refused: no face; not kept"}));
    EXPECT_THAT(linesOf(result.err),
                ::testing::Contains(
                    "fc-collect: only 0 of 2 pictures passed the face check in 3 attempts"));
    EXPECT_TRUE(filesIn("shots").empty());
}

// A variant is refused for its reason; --keep-rejected keeps it under a name of its own.
TEST_F(FaceCheckToolPictures, CaptureFaceRefusesBlurredDarkAndSmallFacesWithTheReason) {
    struct Case {
        const char *file;
        bool keepRejected;
        const char *reason;
    } cases[] = {
        {"astronaut-blurred.jpg", false, "blurred"},
        {"astronaut-dark.jpg", false, "too dark"},
        {"astronaut-small.jpg", true, "face too small"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        attachCameras({camera("VARIANT-1", 512, 512, pathOf(c.file))});
        // Each variant has an output folder of its own, so the files counted at the end of a round
        // cannot come from the round before.
        const std::string out = std::string("shots-") + c.file;
        std::vector<std::string> arguments = {"capture",    "--face", "--attempts", "2",
                                              "--interval", "0",      "--out",      out};
        if (c.keepRejected) arguments.push_back("--keep-rejected");
        const ProcessResult result = fcCollect(arguments);
        ASSERT_TRUE(result.finishedInTime);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        const auto lines = linesOf(result.out);
        // One heading line and one line for each of the two attempts. The heading is lines[0], so
        // attempt n is found at index n in the loop below.
        ASSERT_EQ(lines.size(), 3u) << result.out;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const std::string &line = lines[static_cast<size_t>(attempt)];
            // rfind with position 0 looks only at the start of the line, which makes this a prefix
            // test. The prefix ends in "; face ", so a refused picture must still report the face
            // that was found, after the one expected reason.
            EXPECT_EQ(line.rfind("attempt " + std::to_string(attempt) +
                                     " of 2 refused: " + c.reason + "; face ",
                                 0),
                      0u)
                << line;
            EXPECT_THAT(line, HasSubstr(c.keepRejected ? "; kept as " : "; not kept"));
        }
        const auto files = filesIn(out);
        if (c.keepRejected) {
            // Both attempts were refused and both files are kept, yet the exit status checked
            // above is still 1: kept rejects do not count as pictures that passed.
            ASSERT_EQ(files.size(), 2u);
            for (const auto &name : files) EXPECT_THAT(name, ::testing::EndsWith(".rejected.jpg"));
        } else {
            EXPECT_TRUE(files.empty());
        }
    }
}

// With --preview --face the hint comes a few times a second, from snapshots that are not kept.
TEST_F(FaceCheckToolPictures, PreviewFacePrintsAHintAFewTimesASecond) {
    attachCameras({camera("FACE-1", 512, 512, pathOf("astronaut.jpg")), camera("SCENE-2", 640, 480),
                   camera("SMALL-3", 512, 512, pathOf("astronaut-small.jpg")),
                   camera("BLUR-4", 512, 512, pathOf("astronaut-blurred.jpg"))});
    // A face this small is at the edge of what the detector finds in a noisy frame: a hint
    // snapshot of it may also say "no face", but "move closer" must come.
    struct Case {
        const char *serial;
        const char *hint;
        // A second hint that is accepted but not counted as the expected one; nullptr means that
        // any hint other than the expected one is a failure.
        const char *alsoAllowed;
    } cases[] = {
        {"FACE-1", "hint: good", nullptr},
        {"SCENE-2", "hint: no face", nullptr},
        {"SMALL-3", "hint: move closer", "hint: no face"},
        {"BLUR-4", "hint: hold still", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        const std::string out = std::string("shots-") + c.serial;
        // Two attempts, one second apart: the hints come while waiting.
        const ProcessResult result =
            fcCollect({"capture", "--serial", c.serial, "--face", "--preview", "--count", "2",
                       "--attempts", "2", "--interval", "1000", "--out", out});
        ASSERT_TRUE(result.finishedInTime);
        size_t hints = 0;
        size_t expected = 0;
        for (const auto &line : linesOf(result.out)) {
            if (line.rfind("hint: ", 0) != 0) continue;
            ++hints;
            if (line == c.hint) {
                ++expected;
            } else if (c.alsoAllowed == nullptr || line != c.alsoAllowed) {
                // Not fatal, so the loop goes on and reports each unexpected hint of the run.
                ADD_FAILURE() << "unexpected " << line;
            }
        }
        EXPECT_GE(expected, 1u) << result.out;
        EXPECT_LE(hints, 4u) << result.out;  // at most three a second, plus one at the edge
        // Hint snapshots are never saved: only counted pictures are in the directory.
        const size_t kept = std::string(c.serial) == "FACE-1" ? 2 : 0;
        // With FACE-1 both attempts pass, which gives two files; with the other three cameras each
        // attempt is refused and nothing is kept. The exit status differs between the cameras for
        // the same reason and is not checked in this test.
        EXPECT_EQ(filesIn(out).size(), kept);
    }
}

// "PATH: verdict; ..." -> file name and verdict.
std::map<std::string, std::string> verdictsOf(const std::string &out) {
    // The first ": " ends the path and the first ';' after it ends the verdict: "pictures/a.jpg:
    // good; face ..." gives a.jpg -> good. Without a ';' find returns npos and substr takes the
    // whole rest, as in "b.jpg: no face". Lines without ": " are skipped, and of two lines with
    // the same file name the later one wins.
    std::map<std::string, std::string> verdicts;
    for (const auto &line : linesOf(out)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string rest = line.substr(colon + 2);
        verdicts[fs::path(line.substr(0, colon)).filename().string()] =
            rest.substr(0, rest.find(';'));
    }
    return verdicts;
}

TEST_F(FaceCheckToolPictures, CheckGivesEachPictureOfAFolderItsVerdict) {
    // This file has no entry in expected, so a line printed for it would fail both the comparison
    // of the maps and the count of the lines.
    std::ofstream(root_ / "pictures" / "readme.txt") << "not looked at: no picture name\n";
    std::map<std::string, std::string> expected;
    std::map<std::string, size_t> expectedFaces;
    for (const TestPicture &picture : testPictures()) {
        expected[picture.file] = picture.verdict;
        expectedFaces[picture.file] = picture.faces;
    }

    const ProcessResult text = fcCollect({"check", "pictures"});
    ASSERT_TRUE(text.finishedInTime);
    EXPECT_EQ(text.exitCode, 1) << text.err;
    EXPECT_EQ(verdictsOf(text.out), expected) << text.out;
    // The map alone would hide a picture reported twice, because the second line replaces the
    // first; the line count shows it.
    EXPECT_EQ(linesOf(text.out).size(), expected.size());

    const ProcessResult listed = fcCollect({"check", "--json", "pictures"});
    ASSERT_EQ(listed.exitCode, 1) << listed.err;
    const json document = json::parse(listed.out);
    EXPECT_EQ(document.at("allGood"), false);
    ASSERT_EQ(document.at("pictures").size(), expected.size());
    for (const json &entry : document["pictures"]) {
        const std::string file = fs::path(entry.at("path").get<std::string>()).filename();
        SCOPED_TRACE(file);
        // For a file that is not among the test pictures, operator[] adds an empty verdict, so the
        // comparison fails here and the test goes on.
        EXPECT_EQ(entry.at("verdict"), expected[file]);
        EXPECT_EQ(entry.at("good"), expected[file] == "good");
        EXPECT_EQ(entry.at("faces").size(), expectedFaces[file]);
        // Scores must be there exactly when one face was found: a picture with no face or with
        // several has none.
        EXPECT_EQ(entry.contains("scores"), expectedFaces[file] == 1);
        for (const json &face : entry["faces"]) {
            EXPECT_LE(face.at("x").get<int>() + face.at("width").get<int>(),
                      entry.at("width").get<int>());
        }
    }

    // Only good pictures: exit status 0.
    const ProcessResult good =
        fcCollect({"check", pathOf("astronaut.jpg"), pathOf("portrait.jpg")});
    EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
}

TEST_F(FaceCheckToolPictures, CheckGivesBadFilesTheirErrorsAndAssessesTheRest) {
    const fs::path dir = root_ / "pictures";
    std::ofstream(dir / "notes.jpg") << "a text, not a picture\n";
    // Opening a FIFO for reading blocks until a writer opens it, and none ever does here. The
    // command must therefore find out what kind of file it is before it waits on it.
    ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    {
        std::ofstream huge(dir / "huge.jpg");
        // Seeking to 70 MiB and writing one byte makes a file of 73400321 bytes, above the limit
        // of 67108864, without writing the bytes between. The block around it closes the stream,
        // so the byte is on disk before the command runs.
        huge.seekp(70ll * 1024 * 1024);
        huge << 'x';
    }
    const ProcessResult result = fcCollect(
        {"check", pathOf("astronaut.jpg"), pathOf("notes.jpg"), pathOf("gone.jpg"),
         pathOf("pipe.jpg"), pathOf("huge.jpg"), pathOf("baboon.jpg"), pathOf("portrait.jpg")});
    ASSERT_TRUE(result.finishedInTime) << "a FIFO must not block the check";
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const auto lines = linesOf(result.out);
    // One line for each argument in the order given, so the index below is the position on the
    // command line. The good portrait comes last to show that the errors before it do not stop the
    // run.
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0].rfind(pathOf("astronaut.jpg") + ": good; face ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], pathOf("notes.jpg") + ": error: not a picture (unknown format)");
    EXPECT_EQ(lines[2], pathOf("gone.jpg") + ": error: cannot be read: No such file or directory");
    EXPECT_EQ(lines[3], pathOf("pipe.jpg") + ": error: cannot be read: not a regular file");
    EXPECT_EQ(lines[4], pathOf("huge.jpg") + ": error: too large: more than 67108864 bytes");
    EXPECT_EQ(lines[5], pathOf("baboon.jpg") + ": no face");
    EXPECT_EQ(lines[6].rfind(pathOf("portrait.jpg") + ": good; face ", 0), 0u) << lines[6];
}

// The README's face capture, with the shipped example camera: a square PNG photograph that a
// 512x512 mode shows whole, so the face in it passes.
TEST_F(FaceCheckToolTest, TheExampleFaceCameraGivesGoodPictures) {
    const fs::path devices = fs::path(FC_SOURCE_DIR) / "usbcamsdk/examples/face-camera.json";
    // The picture's path is read from the example itself, so the test skips on just the file that
    // the camera would show.
    const std::string picture = json::parse(std::ifstream(devices))["cameras"][0]["picture"];
    if (!fs::exists(picture)) GTEST_SKIP() << picture << " is not installed (python3-skimage)";
    const ProcessResult result =
        fcCollect({"capture", "--face", "--count", "2", "--interval", "0", "--out", "shots"},
                  {{"USBCAMSIM_DEVICES", devices.string()}});
    ASSERT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(filesIn("shots").size(), 2u) << result.out;
}

// A face detector file that cannot be used is named, with where it comes from, in one line;
// exit status 3, no line about the logs (no library failed).
TEST_F(FaceCheckToolTest, AnUnusableFaceDetectorFileIsNamedWithItsPackage) {
    std::ofstream(root_ / "notes.xml") << "<?xml version=\"1.0\"?>\n<notes/>\n";
    fs::create_directory(root_ / "folder.xml");
    // One letter is no picture, but that must not be noticed: the detector file is loaded first,
    // and its error is the only output expected.
    std::ofstream(root_ / "picture.jpg") << "x";
    struct Case {
        std::string file;
        std::string cause;
    };
    const Case cases[] = {
        {(root_ / "missing.xml").string(), "missing"},
        {(root_ / "notes.xml").string(), "it does not load as a face landmark model"},
        {(root_ / "folder.xml").string(), "not a regular file"}};
    attachCameras({camera("PLAIN-1", 640, 480)});
    for (const Case &c : cases) {
        for (const std::vector<std::string> &arguments :
             {std::vector<std::string>{"check", "picture.jpg"},
              std::vector<std::string>{"capture", "--face", "--out", "shots"}}) {
            SCOPED_TRACE(c.cause + ", " + arguments.front());
            const ProcessResult result = fcCollect(arguments, {{"FC_FACE_CASCADE", c.file}});
            EXPECT_EQ(result.exitCode, 3);
            // The whole error output is compared, so a second line, such as one about logs, would
            // fail.
            EXPECT_EQ(result.err, "fc-collect: cannot load the face detector file " + c.file +
                                      ": " + c.cause +
                                      "; FC_FACE_CASCADE names it; unset it for the one of the "
                                      "Debian package libdlib-data\n");
            EXPECT_EQ(result.out, "");
        }
    }
}

// The libraries a command mapped while it ran: the lines of its /proc/self/maps at exit that
// name a file containing part.
size_t mappedLines(const std::string &maps, const std::string &part) {
    // One library usually has several mappings and so several lines; callers only ask whether the
    // count is zero.
    const auto lines = linesOf(maps);
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(),
        [&](const std::string &line) { return line.find(part) != std::string::npos; }));
}

// Only `check` and `capture --face` load the face check; no other command maps dlib or OpenCV.
TEST_F(FaceCheckToolTest, OnlyTheFaceCommandsMapTheFaceCheckAndDlib) {
    attachCameras({camera("PLAIN-1", 640, 480)});
    const std::string plugin = fs::path(FC_FACECHECK_PLUGIN_PATH).filename().string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        bool facecheck;
    } cases[] = {
        {{"--version"}, 0, false},
        {{"list"}, 0, false},
        {{"capture", "--count", "1", "--interval", "0", "--out", "shots"}, 0, false},
        {{"check", "missing.jpg"}, 1, true},
        {{"capture", "--face", "--count", "1", "--attempts", "1", "--interval", "0", "--out",
          "shots"},
         1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const fs::path maps = root_ / "maps.txt";
        // Without this, a run that wrote no maps could pass on the file of the round before.
        fs::remove(maps);
        // AddressSanitizer stops a program when another library is loaded ahead of its runtime, as
        // the preloaded shim is. The option turns that check off, and it is appended so that
        // options already set stay in force.
        const char *asan = getenv("ASAN_OPTIONS");
        const ProcessResult result = fcCollect(
            c.arguments,
            {{"LD_PRELOAD", MAPS_AT_EXIT_SHIM_PATH},
             {"FC_TEST_MAPS_FILE", maps.string()},
             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
        ASSERT_TRUE(result.finishedInTime);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        std::ifstream file(maps);
        const std::string mapped((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
        // The shim must appear in its own record. Otherwise an empty file would satisfy each check
        // below that expects a library to be absent.
        ASSERT_GT(mappedLines(mapped, MAPS_AT_EXIT_SHIM_PATH), 0u) << "no maps were written";
        EXPECT_EQ(mappedLines(mapped, plugin) > 0, c.facecheck) << mapped;
        EXPECT_EQ(mappedLines(mapped, "libdlib") > 0, c.facecheck) << mapped;
        // Zero for every command, the face commands included: the face check itself must not bring
        // in OpenCV.
        EXPECT_EQ(mappedLines(mapped, "libopencv"), 0u) << mapped;
    }
}

// The default camera's test scene has no face: said once, with how to give a camera a
// picture; the refusal ends the command without a line about the logs.
TEST_F(FaceCheckToolTest, FaceCaptureFromTheDefaultCameraSaysOnceThatItsSceneHasNoFace) {
    const ProcessResult result = fcCollect(
        {"capture", "--face", "--preview", "--attempts", "2", "--interval", "0", "--out", "shots"},
        {{"USBCAMSIM_DEVICES", ""}, {"DISPLAY", ""}});
    ASSERT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 1);
    const auto lines = linesOf(result.err);
    // There are two attempts and neither finds a face, but the explanation must appear exactly
    // once, not once for each attempt.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                                return line.find("shows a test scene without a face") !=
                                       std::string::npos;
                            }),
              1)
        << result.err;
    EXPECT_THAT(result.err, HasSubstr("\"picture\" field of a devices file"));
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("logs:")));
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("hint:")));
    EXPECT_THAT(linesOf(result.err),
                ::testing::Contains(
                    "fc-collect: only 0 of 1 pictures passed the face check in 2 attempts"));
}

// A copy of fc-collect with no plug-in beside it or in the library directory, or with one that
// does not load: `check` and `capture --face` name the package and exit with 2 before any camera
// is opened; the other commands work.
TEST_F(FaceCheckToolTest, WithoutItsPluginTheFaceCommandsNameThePackageAndTheRestWork) {
    attachCameras({camera("PLAIN-1", 640, 480)});
    fs::create_directory(root_ / "bin");
    const fs::path copy = root_ / "bin" / "fc-collect";
    // The copy stands alone in a new folder, so the plug-in that was built next to the original is
    // not beside it.
    fs::copy_file(FC_COLLECT_PATH, copy);
    const std::string bin = fs::canonical(root_ / "bin").string();
    const std::string plugin = fs::path(FC_FACECHECK_PLUGIN_PATH).filename().string();
    const std::string package = " (install the package facecollection-facecheck";
    struct Case {
        const char *name;
        const char *pluginContent;  // nullptr: no plug-in file
        std::vector<std::string> expected;
    } cases[] = {
        {"missing",
         nullptr,
         {"fc-collect: the face check is not installed: no " + plugin + " in " + bin + " or ",
          package + ")"}},
        {"not a library",
         "not a shared library\n",
         {"fc-collect: the face check cannot be loaded: " + bin + "/" + plugin + ": ",
          package + " and what it depends on)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file stays in place for the rest of the test, so the case without a plug-in has to
        // come first in the table.
        if (c.pluginContent != nullptr) std::ofstream(root_ / "bin" / plugin) << c.pluginContent;
        for (const std::vector<std::string> &arguments :
             {std::vector<std::string>{"check", "picture.jpg"},
              std::vector<std::string>{"capture", "--face", "--out", "shots"}}) {
            SCOPED_TRACE(arguments.front());
            const ProcessResult result = runProcess(copy, arguments, environment(), root_, kLimit);
            ASSERT_TRUE(result.finishedInTime);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
            // Only parts are compared, because the library directory and the loader's own message
            // stand between them and depend on the system.
            for (const std::string &part : c.expected) EXPECT_THAT(result.err, HasSubstr(part));
            EXPECT_TRUE(filesIn("shots").empty());
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
        // Run after the face commands in each case: a missing or broken plug-in must not keep the
        // tool from listing the camera.
        const ProcessResult list = runProcess(copy, {"list"}, environment(), root_, kLimit);
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_THAT(list.out, HasSubstr("PLAIN-1"));
    }
}

#else  // built without the face check

TEST_F(FaceCheckToolTest, WithoutTheFaceCheckCheckAndFaceSaySoAndCaptureStillWorks) {
    attachCameras({camera("PLAIN-1", 640, 480)});
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"check", "picture.jpg"},
          std::vector<std::string>{"capture", "--face", "--out", "shots"}}) {
        SCOPED_TRACE(arguments.front());
        const ProcessResult result = fcCollect(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err,
                  "fc-collect: this build has no face check (it was built without dlib)\n");
        EXPECT_TRUE(filesIn("shots").empty());
    }
    const ProcessResult plain =
        fcCollect({"capture", "--count", "2", "--interval", "0", "--out", "shots"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(filesIn("shots").size(), 2u);
    const auto lines = linesOf(plain.out);
    // Other lines may be printed as well, so only those that report a picture are counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.rfind("picture ", 0) == 0; }),
              2)
        << plain.out;
}

#endif

}  // namespace
}  // namespace fctest
