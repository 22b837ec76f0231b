#include "platform/RegistryKey.h"

#include "testsupport/ParentBound.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

using namespace tq;

namespace {

const std::string kSettings = "Software\\quellarczivizididev\\Trakmere2.0 0";

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_tmp / "store";
        setenv("TRAKMERE_REGISTRY_DIR", m_root.c_str(), 1);
    }
    void TearDown() override {
        RegistryKey::SetBeforeRenameHookForTest(nullptr);
        unsetenv("TRAKMERE_REGISTRY_DIR");
    }
    tqtest::TempDir m_tmp{"tqreg"};
    std::string m_root;
};

TEST_F(RegistryKeyTest, ValuesRoundTripByteExact) {
    RegistryKey key;
    EXPECT_FALSE(key.Open(kSettings)); // opening never creates
    EXPECT_FALSE(RegistryKey::KeyExists(kSettings));
    ASSERT_TRUE(key.Create(kSettings));

    const uint8_t text[] = {'C', ':', '\\', 'L', 'o', 'g', 0xE9, 0};
    const uint8_t blob[] = {0, 1, 0, 0xFF, 0};
    EXPECT_EQ(key.WriteBinary("logfiledir", text, sizeof text), RegResult::Ok);
    EXPECT_EQ(key.WriteBinary("blob", blob, sizeof blob), RegResult::Ok);
    EXPECT_EQ(key.WriteDword("LogChainCount", 0x12345678u), RegResult::Ok);
    EXPECT_EQ(key.WriteBinary("empty", nullptr, 0), RegResult::Ok);

    // A second handle (as another program would) sees every value as written.
    RegistryKey other;
    ASSERT_TRUE(other.Open(kSettings));
    RegType type{};
    auto dw = other.ReadBytes("logchaincount", &type); // names ignore ASCII case
    ASSERT_TRUE(dw);
    EXPECT_EQ(type, RegType::Dword);
    EXPECT_EQ(*dw, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(other.ReadDword("LogChainCount"), 0x12345678u);
    EXPECT_EQ(other.ReadBytes("blob"), std::vector<uint8_t>(blob, blob + sizeof blob));
    EXPECT_EQ(other.ReadBytes("empty"), std::vector<uint8_t>{});
    EXPECT_FALSE(other.ReadDword("blob")); // not 4 bytes

    // Size query, short buffer, exact buffer.
    uint32_t size = 0;
    EXPECT_EQ(other.Read("logfiledir", nullptr, &size, &type), RegResult::Ok);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(type, RegType::Binary);
    uint8_t buf[16] = {};
    size = 4;
    EXPECT_EQ(other.Read("logfiledir", buf, &size), RegResult::MoreData);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(buf[0], 0); // nothing copied
    size = sizeof buf;
    EXPECT_EQ(other.Read("logfiledir", buf, &size), RegResult::Ok);
    EXPECT_EQ(0, memcmp(buf, text, sizeof text));
    EXPECT_EQ(other.Read("missing", buf, &size), RegResult::NotFound);

    // Overwrite keeps the first-written order; delete removes.
    EXPECT_EQ(key.WriteDword("blob", 7), RegResult::Ok);
    std::vector<std::string> names;
    for (const RegValueInfo& v : other.Values()) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"logfiledir", "blob", "LogChainCount", "empty"}));
    EXPECT_EQ(key.DeleteValue("BLOB"), RegResult::Ok);
    EXPECT_EQ(key.DeleteValue("blob"), RegResult::NotFound);
    EXPECT_EQ(other.Values().size(), 3u);

    EXPECT_EQ(key.WriteBinary("", blob, 1), RegResult::BadName);
    EXPECT_NE(key.Write("odd", RegType::Dword, blob, 5), RegResult::Ok);
}

TEST_F(RegistryKeyTest, SubKeysAndDeletedKeys) {
    RegistryKey key, znx, deeper;
    ASSERT_TRUE(key.Create(kSettings));
    ASSERT_TRUE(key.CreateSubKey("ZNX", &znx));
    ASSERT_TRUE(znx.CreateSubKey("Deeper", &deeper));
    ASSERT_EQ(znx.WriteDword("LogChainCount", 2), RegResult::Ok);
    EXPECT_EQ(key.SubKeyNames(), std::vector<std::string>{"ZNX"}); // direct children only
    EXPECT_EQ(znx.Name(), kSettings + "\\ZNX");

    RegistryKey again;
    ASSERT_TRUE(key.OpenSubKey("znx", &again));
    EXPECT_EQ(again.ReadDword("LogChainCount"), 2u);
    EXPECT_FALSE(key.ReadDword("LogChainCount")); // values do not leak between levels

    // A key deleted under an open handle takes no more writes (it is not recreated).
    ASSERT_TRUE(RegistryKey::DeleteKey(kSettings + "\\ZNX"));
    EXPECT_EQ(again.WriteDword("x", 1), RegResult::NotFound);
    EXPECT_FALSE(RegistryKey::KeyExists(kSettings + "\\ZNX"));
}

TEST_F(RegistryKeyTest, KeyNamesStayInsideTheStore) {
    for (const std::string name : {"..", "../../etc/passwd", "a/../../b", "..\\..\\x", "/abs", "new\nline"}) {
        SCOPED_TRACE(name);
        RegistryKey key;
        ASSERT_TRUE(key.Create(name));
        ASSERT_EQ(key.WriteDword("v", 1), RegResult::Ok);
        std::string path = RegistryKey::KeyFilePath(name);
        EXPECT_EQ(path.rfind('/'), m_root.size());
        EXPECT_EQ(path.compare(0, m_root.size(), m_root), 0);
    }
    RegistryKey key;
    EXPECT_FALSE(key.Create(""));
    EXPECT_FALSE(key.Create(std::string(RegistryKey::kMaxKeyName + 1, 'k')));
    EXPECT_TRUE(FilesIn(m_tmp.path()) == std::set<std::string>{"store"}); // nothing beside the store
}

TEST_F(RegistryKeyTest, StoreRootFollowsEnvironment) {
    EXPECT_EQ(RegistryKey::StoreRoot(), m_root);
    const char* oldHome = getenv("HOME");
    std::string home = oldHome ? oldHome : "";
    unsetenv("TRAKMERE_REGISTRY_DIR");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegistryKey::StoreRoot(), "/cfg/quellarczivizididev");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(RegistryKey::StoreRoot(), "/home/u/.config/quellarczivizididev");
    setenv("HOME", home.c_str(), 1);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
}

// One damaged byte costs at most the value it hits (and, in a cut file, the
// values after it); the next write keeps the damaged file aside, and so does
// a salvage, which names what was lost.
TEST_F(RegistryKeyTest, DamagedFileKeepsIntactValuesAndIsKeptAsideOnWrite) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::vector<std::string> readable;
        std::vector<std::string> lost = {};
        bool lostUnnamed = false;
    };
    // Each value is 8 bytes of one letter, so a byte inside a value is easy to find.
    auto valueAt = [](std::vector<uint8_t>& f, char letter) {
        return std::search_n(f.begin(), f.end(), 8, uint8_t(letter)) - f.begin();
    };
    const std::vector<Case> cases = {
        {"cut two bytes", [](auto& f) { f.resize(f.size() - 2); }, {"a", "b"}, {"c"}},
        {"cut inside the first value", [&](auto& f) { f.resize(size_t(valueAt(f, 'a') + 3)); }, {}, {"a"}, true},
        {"one byte appended", [](auto& f) { f.push_back(0); }, {"a", "b", "c"}},
        {"a byte of the middle value changed", [&](auto& f) { f[size_t(valueAt(f, 'b') + 2)] ^= 0x40; }, {"a", "c"},
         {"b"}},
        {"the value count made huge", [&](auto& f) { f[size_t(valueAt(f, 'a') - 14)] = 0xFF; }, {"a", "b", "c"}, {},
         true},
        {"the header overwritten", [](auto& f) { f[0] = 'X'; }, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryKey::DeleteKey(kSettings);
        std::string path = RegistryKey::KeyFilePath(kSettings);
        std::remove((path + ".damaged").c_str());
        RegistryKey key;
        ASSERT_TRUE(key.Create(kSettings));
        for (char letter : {'a', 'b', 'c'})
            ASSERT_EQ(key.WriteBinary(std::string(1, letter), std::string(8, letter).data(), 8), RegResult::Ok);
        std::vector<uint8_t> bytes = FileBytes(path);
        c.damage(bytes);
        PutFile(path, bytes);

        std::vector<std::string> readable;
        for (const RegValueInfo& v : key.Values()) readable.push_back(v.name);
        EXPECT_EQ(readable, c.readable);
        for (char letter : {'a', 'b', 'c'}) {
            std::string name(1, letter);
            bool expected = std::find(c.readable.begin(), c.readable.end(), name) != c.readable.end();
            auto value = key.ReadBytes(name);
            EXPECT_EQ(value.has_value(), expected) << name;
            if (value) {
                EXPECT_EQ(*value, std::vector<uint8_t>(8, uint8_t(letter)));
            }
        }

        ASSERT_EQ(key.WriteDword("d", 4), RegResult::Ok);
        EXPECT_EQ(FileBytes(path + ".damaged"), bytes);
        EXPECT_EQ(key.Values().size(), c.readable.size() + 1);
        EXPECT_EQ(key.ReadDword("d"), 4u);
        // Written clean: a further write keeps the aside copy as it was.
        std::remove((path + ".damaged").c_str());
        ASSERT_EQ(key.WriteDword("e", 5), RegResult::Ok);
        EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
        EXPECT_FALSE(key.Salvage().has_value()) << "a whole key needs no salvage";

        // Damaged again: the salvage keeps the file aside before any write and
        // rewrites the key with the survivors, so the loss is found once.
        PutFile(path, bytes);
        std::remove((path + ".damaged").c_str());
        const std::optional<RegDamage> damage = key.Salvage();
        ASSERT_TRUE(damage.has_value());
        EXPECT_EQ(damage->lost, c.lost);
        EXPECT_EQ(damage->lostUnnamed, c.lostUnnamed);
        EXPECT_EQ(damage->keptAs, path + ".damaged");
        EXPECT_EQ(FileBytes(path + ".damaged"), bytes);
        readable.clear();
        for (const RegValueInfo& v : key.Values()) readable.push_back(v.name);
        EXPECT_EQ(readable, c.readable);
        EXPECT_FALSE(key.Salvage().has_value());

        // Damaged once more while that copy is still there: it stays, and the
        // new one takes the next number.
        PutFile(path, bytes);
        std::vector<uint8_t> other = bytes;
        other.push_back(7);
        PutFile(path + ".damaged", other);
        const std::optional<RegDamage> again = key.Salvage();
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->keptAs, path + ".damaged.2");
        EXPECT_EQ(FileBytes(path + ".damaged"), other);
        EXPECT_EQ(FileBytes(path + ".damaged.2"), bytes);
        std::remove((path + ".damaged.2").c_str());
    }
}

// Files of the first format (no checksums) read as they always did and are
// rewritten with checksums, without being taken for damaged.
TEST_F(RegistryKeyTest, FilesWithoutChecksumsReadAsBeforeAndAreUpgraded) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(kSettings));
    std::string path = RegistryKey::KeyFilePath(kSettings);
    const std::string name = "Software\\x";
    std::vector<uint8_t> v1 = {'T', 'Q', 'R', 'E', 'G', 'K', 'E', 'Y', 1, 0, 0, 0, uint8_t(name.size()), 0, 0, 0};
    v1.insert(v1.end(), name.begin(), name.end());
    v1.insert(v1.end(), {2, 0, 0, 0,  // two values
                         3, 0, 0, 0, 'p', 'o', 's', 3, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD,
                         1, 0, 0, 0, 'n', 4, 0, 0, 0, 4, 0, 0, 0, 0x78, 0x56, 0x34, 0x12});
    PutFile(path, v1);
    EXPECT_EQ(key.ReadBytes("pos"), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(key.ReadDword("N"), 0x12345678u);
    ASSERT_EQ(key.WriteDword("n", 7), RegResult::Ok);
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    std::vector<uint8_t> now = FileBytes(path);
    ASSERT_GE(now.size(), 12u);
    EXPECT_EQ(now[8], 2);  // checksummed records from now on
    EXPECT_EQ(key.ReadBytes("pos"), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(key.ReadDword("n"), 7u);
}

// A key file far too large to be a key does not block later writes.
TEST_F(RegistryKeyTest, OversizedKeyFileIsSetAside) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(kSettings));
    std::string path = RegistryKey::KeyFilePath(kSettings);
    ASSERT_EQ(truncate(path.c_str(), off_t(100) << 20), 0);  // sparse: costs no disk
    EXPECT_TRUE(key.Values().empty());
    ASSERT_EQ(key.WriteDword("a", 1), RegResult::Ok);
    EXPECT_EQ(key.ReadDword("a"), 1u);
    struct stat st;
    ASSERT_EQ(stat((path + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(100) << 20);
    // Once more: the first copy stays where it is.
    ASSERT_EQ(truncate(path.c_str(), off_t(101) << 20), 0);
    ASSERT_EQ(key.WriteDword("b", 2), RegResult::Ok);
    EXPECT_EQ(key.ReadDword("b"), 2u);
    ASSERT_EQ(stat((path + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(100) << 20);
    ASSERT_EQ(stat((path + ".damaged.2").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(101) << 20);
}

// Two processes adding values to one key at the same time: no write is lost.
TEST_F(RegistryKeyTest, ConcurrentWritersFromTwoProcesses) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(kSettings));
    const int kPerWriter = 150;
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
        pids[w] = tqtest::ForkEndingWithParent();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            RegistryKey mine;
            if (!mine.Open(kSettings)) _exit(2);
            for (int i = 0; i < kPerWriter; ++i) {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (mine.WriteDword(name, uint32_t(w * 1000 + i)) != RegResult::Ok) _exit(3);
                if (mine.WriteDword("shared", uint32_t(i)) != RegResult::Ok) _exit(4);
            }
            _exit(0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(key.Values().size(), size_t(2 * kPerWriter + 1));
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            EXPECT_EQ(key.ReadDword("w" + std::to_string(w) + "_" + std::to_string(i)), uint32_t(w * 1000 + i));
    EXPECT_EQ(key.ReadDword("shared"), uint32_t(kPerWriter - 1));
}

// A writer killed after writing its temporary file but before the rename:
// the key keeps its old value, the lock is free again, and the next write works.
TEST_F(RegistryKeyTest, KilledWriterLeavesOldValue) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(kSettings));
    ASSERT_EQ(key.WriteDword("fafrmult", 147), RegResult::Ok);

    pid_t pid = tqtest::ForkEndingWithParent();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        RegistryKey::SetBeforeRenameHookForTest([] { raise(SIGKILL); });
        RegistryKey mine;
        if (mine.Open(kSettings)) mine.WriteDword("fafrmult", 999);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(key.ReadDword("fafrmult"), 147u);

    std::string file = RegistryKey::KeyFilePath(kSettings);
    file = file.substr(file.rfind('/') + 1);
    EXPECT_EQ(FilesIn(m_root).count(file + ".tmp"), 1u); // the dead writer's leftover

    ASSERT_EQ(key.WriteDword("fafrmult", 150), RegResult::Ok);
    EXPECT_EQ(key.ReadDword("fafrmult"), 150u);
    EXPECT_EQ(FilesIn(m_root).count(file + ".tmp"), 0u);
}

int g_replacements = 0;

// Several values written and deleted as one replacement of the key's file;
// a batch with one bad change changes nothing; an idle batch writes nothing.
TEST_F(RegistryKeyTest, BatchChangesTheKeyInOneReplacement) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(kSettings));
    ASSERT_EQ(key.WriteDword("LogChainCount", 3), RegResult::Ok);
    for (const char* name : {"LogChain_00", "LogChain_01", "LogChain_02", "LogChainSource_01", "logfiledir"})
        ASSERT_EQ(key.WriteBinary(name, name, 4), RegResult::Ok);
    RegistryKey::SetBeforeRenameHookForTest([] { ++g_replacements; });

    RegBatch batch;
    batch.WriteBinary("logchain_00", {1, 2}); // replaces, whatever the case
    batch.WriteDword("LogChainCount", 1);
    batch.WriteBinary("LogChainSource_00", {3});
    batch.Delete("logfiledir");
    batch.Delete("never there");
    batch.DeleteMatching([](const std::string& n) { return n.rfind("LogChain", 0) == 0 && n != "LogChainCount"; });
    g_replacements = 0;
    ASSERT_EQ(key.Apply(batch), RegResult::Ok);
    EXPECT_EQ(g_replacements, 1);
    std::set<std::string> names;
    for (const RegValueInfo& v : key.Values()) names.insert(v.name);
    EXPECT_EQ(names, (std::set<std::string>{"LogChainCount", "LogChain_00", "LogChainSource_00"}));
    EXPECT_EQ(key.ReadBytes("LogChain_00"), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(key.ReadDword("LogChainCount"), 1u);

    g_replacements = 0;
    EXPECT_EQ(key.Apply(batch), RegResult::Ok);
    EXPECT_EQ(g_replacements, 0);
    // A single value written as it stands leaves the file alone too (a
    // window placement written at every exit).
    EXPECT_EQ(key.WriteDword("LogChainCount", 1), RegResult::Ok);
    EXPECT_EQ(key.WriteBinary("LogChain_00", "\x01\x02", 2), RegResult::Ok);
    EXPECT_EQ(g_replacements, 0);
    EXPECT_EQ(key.WriteBinary("LogChain_00", "\x01\x03", 2), RegResult::Ok);
    EXPECT_EQ(g_replacements, 1);
    g_replacements = 0;

    RegBatch bad;
    bad.WriteDword("LogChainCount", 7);
    bad.Write("short", RegType::Dword, "ab", 2);
    EXPECT_EQ(key.Apply(bad), RegResult::IoError);
    RegBatch unnamed;
    unnamed.Delete("LogChain_00");
    unnamed.WriteBinary("", {1});
    EXPECT_EQ(key.Apply(unnamed), RegResult::BadName);
    EXPECT_EQ(g_replacements, 0);
    EXPECT_EQ(key.ReadDword("LogChainCount"), 1u);
    EXPECT_TRUE(key.ReadBytes("LogChain_00"));
}

} // namespace
