// Paths are the file system's bytes; Windows-1252 is only the older
// programs' spelling of a stored path, read back as the file it names.
#include "platform/FilePath.h"

#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

using namespace tq;

namespace {

// "Läufe/Prüfstand 1.log" as the older programs stored it.
const std::string kOldName = "Pr\xFC" "fstand 1.log";
const std::string kNewName = "Pr\xC3\xBC" "fstand 1.log";

} // namespace

TEST(FilePath, Utf8IsToldFromWindows1252) {
    struct Case {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"/home/run.log", true},
        {"/home/j\xC3\xBCrgen/L\xC3\xA4ufe", true},
        {"\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.log", true},        // Тест.log
        {"\xE6\x97\xA5\xE6\x9C\xAC.log", true},                // 日本.log
        {"\xF0\x9F\x98\x80", true},                            // outside the basic plane
        {"/home/j\xFCrgen", false},                            // Windows-1252 ü
        {"L\xE4ufe/\x80", false},
        {"\xC3", false},                                       // cut short
        {"\xC0\xAF", false},                                   // overlong '/'
        {"\xED\xA0\x80", false},                               // a surrogate
        {"\xF4\x90\x80\x80", false},                           // past Unicode
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(FilePath, PathsReadAsTheFileSystemSpellsThemOldOnesAsWindows1252) {
    EXPECT_EQ(PathText("/home/j\xC3\xBCrgen/\xE6\x97\xA5\xE6\x9C\xAC.log"), "/home/j\xC3\xBCrgen/\xE6\x97\xA5\xE6\x9C\xAC.log");
    EXPECT_EQ(PathText("/home/j\xFCrgen/" + kOldName), "/home/j\xC3\xBCrgen/" + kNewName);
    // An old name in a folder the file system named.
    EXPECT_EQ(PathText("/home/j\xC3\xBCrgen/" + kOldName), "/home/j\xC3\xBCrgen/" + kNewName);
    // Record text becomes the same characters in a file name.
    EXPECT_EQ(FileNameOfText("Run \xB0" "C \x80"), "Run \xC2\xB0" "C \xE2\x82\xAC");
}

TEST(FilePath, AnOldStoredPathOpensTheFileTheOldProgramsWrote) {
    tqtest::TempDir dir("tqfilepath");
    // The old programs created the file under the Windows-1252 bytes.
    std::ofstream(dir / kOldName) << "old";
    EXPECT_EQ(StoredPath(dir / kOldName), dir / kOldName);
    // Without such a file the name is the one the user meant, in UTF-8.
    const std::string gone = dir / ("L\xE4ufe/" + kOldName);
    EXPECT_EQ(StoredPath(gone), dir / ("L\xC3\xA4ufe/" + kNewName));
    // A UTF-8 path is taken as it is, there or not.
    EXPECT_EQ(StoredPath(dir / kNewName), dir / kNewName);
}

TEST(FilePath, APathLongerThanTheFileSystemTakesIsRefusedByName) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(&sink);
    // 100 Japanese characters are 300 bytes: well inside the limit, in two names.
    std::string japanese;
    for (int i = 0; i < 50; ++i) japanese += "\xE6\x97\xA5";
    EXPECT_TRUE(PathFitsOrTell("/tmp/" + japanese + "/" + japanese + ".log"));
    // Names of up to 255 bytes each, the whole path at its limit.
    std::string longest;
    while (longest.size() + 256 < kPathBytesMax) longest += "/" + std::string(255, 'a');
    longest += "/" + std::string(kPathBytesMax - longest.size() - 1, 'b');
    ASSERT_EQ(longest.size(), kPathBytesMax);
    EXPECT_TRUE(PathFitsOrTell(longest));
    EXPECT_TRUE(sink.Shown().empty());

    const std::string tooLong = longest + "\xC3\xBC";
    EXPECT_FALSE(PathFitsOrTell(tooLong));
    ASSERT_EQ(sink.Shown().size(), 1u);
    const MessageRequest told = sink.Shown()[0];
    EXPECT_EQ(told.coding, TextCoding::Utf8);
    // The whole path, never cut.
    EXPECT_NE(told.text.find(tooLong), std::string::npos);

    // One name longer than the file system takes, in a short path: told alike.
    EXPECT_TRUE(PathFitsOrTell("/tmp/" + std::string(255, 'n')));
    const std::string longName = "/tmp/" + std::string(256, 'n') + "/run.log";
    EXPECT_FALSE(PathFitsOrTell(longName));
    ASSERT_EQ(sink.Shown().size(), 2u);
    EXPECT_EQ(sink.Shown()[1].text, std::string(std::strerror(ENAMETOOLONG)) + "\n" + longName);
}

TEST(FilePath, AMessageThatNamesAFileIsUnicode) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(&sink);
    const std::string path = "/home/j\xC3\xBCrgen/L\xC3\xA4ufe/\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.log";
    ShowFileMessage(LoadString(kStrCantOpenFileSave), path, MsgButtons::Ok, MsgIcon::Stop);
    // A string-table text is converted once; an old path reads as Windows-1252.
    ShowFileMessage("Temp \xB0" "C", "/home/j\xFCrgen/" + kOldName);
    ASSERT_EQ(sink.Shown().size(), 2u);
    EXPECT_EQ(sink.Shown()[0].text, "Can't open file\n" + path);
    EXPECT_EQ(sink.Shown()[0].coding, TextCoding::Utf8);
    EXPECT_EQ(sink.Shown()[0].icon, MsgIcon::Stop);
    EXPECT_EQ(sink.Shown()[1].text, "Temp \xC2\xB0" "C\n/home/j\xC3\xBCrgen/" + kNewName);
    EXPECT_EQ(sink.Shown()[1].text, FileMessageText("Temp \xB0" "C", "/home/j\xFCrgen/" + kOldName));
    // Other messages stay Windows-1252.
    ShowMessage("Temp \xB0" "C");
    EXPECT_EQ(sink.Shown()[2].coding, TextCoding::Cp1252);
}

// A file whose own name fits the file system has a temporary name beside it
// that fits too; a name that already fits with the ending keeps its form.
TEST(FilePath, TemporaryNamesFitWheneverTheNameDoes) {
    const std::string folder = "/home/j\xC3\xBCrgen/L\xC3\xA4ufe/";
    std::string umlauts;   // 127 two-byte letters, then one byte: 255 bytes
    for (int i = 0; i < 127; ++i) umlauts += "\xC3\xBC";
    umlauts += "a";
    struct Case {
        std::string name;
        const char* suffix;
        size_t length;   // of the temporary name
        bool asBefore;   // the name with the suffix behind it
    };
    const Case cases[] = {
        {"run.log", ".XXXXXX", 14, true},
        {std::string(248, 'a'), ".XXXXXX", 255, true},
        {std::string(249, 'a'), ".XXXXXX", 255, false},
        {std::string(255, 'a'), ".XXXXXX", 255, false},
        {std::string(251, 'a'), ".tmp", 255, true},
        {std::string(252, 'a'), ".tmp", 255, false},
        // The cut falls inside a letter: it goes back to the letter's start.
        {umlauts, ".XXXXXX", 254, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string tmp = SiblingTempPath(folder + c.name, c.suffix);
        ASSERT_EQ(tmp.compare(0, folder.size(), folder), 0);
        const std::string name = tmp.substr(folder.size());
        EXPECT_EQ(name.size(), c.length);
        EXPECT_TRUE(IsUtf8(name));
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.suffix)), c.suffix);
        if (c.asBefore) EXPECT_EQ(name, c.name + c.suffix);
        else EXPECT_EQ(name.compare(0, 200, c.name, 0, 200), 0);   // the name's start, to tell it by
    }
    // Two long names that differ only past the cut get different temporary names.
    const std::string a = folder + std::string(260, 'x') + "1.log", b = folder + std::string(260, 'x') + "2.log";
    EXPECT_NE(SiblingTempPath(a, ".tmp"), SiblingTempPath(b, ".tmp"));
    EXPECT_EQ(SiblingTempPath(a, ".tmp"), SiblingTempPath(a, ".tmp"));
}
