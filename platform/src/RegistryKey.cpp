#include "platform/RegistryKey.h"
#include "platform/FilePath.h"

#include "platform/ByteCodec.h"
#include "platform/KeptCopy.h"
#include "platform/SettingsFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tq {

namespace {

constexpr char kMagic[8] = {'T', 'Q', 'R', 'E', 'G', 'K', 'E', 'Y'};
// Version 1 files carry bare value records; version 2 ends each record with a
// CRC-32 of its bytes, so one bad byte costs one value, not the key. Both are
// read; only version 2 is written.
constexpr uint32_t kVersionPlain = 1;
constexpr uint32_t kVersionChecked = 2;
constexpr size_t kMaxFileSize = 64u << 20;
const char kDamagedSuffix[] = ".damaged";
constexpr uint32_t kMaxValues = 65536;
const char kKeySuffix[] = ".key";

std::atomic<RegistryKey::WriteHook> g_beforeRename{nullptr};

struct StoredValue {
    std::string name;
    RegType type;
    std::vector<uint8_t> data;
};

struct KeyFile {
    std::string keyName;
    std::vector<StoredValue> values;
    // False when the file was damaged: values past the damage, or whose
    // checksum failed, were dropped. A write then keeps the old file aside.
    bool clean = true;
    // What the damage cost: the values whose names could still be read, and
    // whether records past the damage were lost unnamed.
    std::vector<std::string> lost;
    std::vector<std::vector<uint8_t>> lostBytes; // parallel to lost
    bool lostUnnamed = false;
};

uint32_t Crc32(const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Lower(const std::string& s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool ValidValueName(const std::string& n) {
    return !n.empty() && n.size() <= RegistryKey::kMaxValueName;
}

std::string EscapeKeyName(const std::string& key) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : Lower(key)) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> UnescapeFileName(const std::string& file) {
    std::string out;
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] != '%') { out += file[i]; continue; }
        if (i + 2 >= file.size()) return std::nullopt;
        int hi = HexDigit(file[i + 1]), lo = HexDigit(file[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

enum class FileRead { Ok, Missing, TooLarge, Error };

FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? FileRead::Missing : FileRead::Error;
    out->clear();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > off_t(kMaxFileSize)) {
        ::close(fd);
        return FileRead::TooLarge;
    }
    uint8_t buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return FileRead::Error;
        }
        if (n == 0) break;
        if (out->size() + size_t(n) > kMaxFileSize) {
            ::close(fd);
            return FileRead::TooLarge;
        }
        out->insert(out->end(), buf, buf + n);
    }
    ::close(fd);
    return FileRead::Ok;
}

// Reads every value record that is whole. A damaged file keeps the values
// before the damage (and, with checksums, the intact ones after a bad
// record); what is lost reads as absent, so the programs fall back to their
// defaults for those values only.
KeyFile Parse(const std::vector<uint8_t>& bytes) {
    KeyFile kf;
    kf.clean = false;
    kf.lostUnnamed = true; // until the header has been read
    ByteReader r(bytes);
    char magic[8];
    r.bytes(magic, 8);
    const uint32_t version = r.u32le();
    if (!r.ok() || std::memcmp(magic, kMagic, 8) != 0 || (version != kVersionPlain && version != kVersionChecked))
        return kf;
    const bool checked = version == kVersionChecked;
    uint32_t nameLen = r.u32le();
    if (!r.ok() || nameLen > r.remaining() || nameLen > RegistryKey::kMaxKeyName * 4) return kf;
    kf.keyName = r.fixedString(nameLen);
    uint32_t count = r.u32le();
    if (!r.ok()) return kf;
    kf.lostUnnamed = false;
    bool damaged = count > kMaxValues;
    count = std::min(count, kMaxValues);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t start = r.pos();
        StoredValue v;
        // The walk ends here: this record (when it got as far as its name)
        // and every one after it are lost.
        auto brokenOff = [&] {
            if (!v.name.empty()) {
                kf.lost.push_back(v.name);
                kf.lostBytes.emplace_back();
            }
            kf.lostUnnamed = i + 1 < count;
            return kf;
        };
        uint32_t len = r.u32le();
        if (!r.ok() || len == 0 || len > RegistryKey::kMaxValueName || len > r.remaining()) return brokenOff();
        v.name.resize(len);
        r.bytes(&v.name[0], len);
        uint32_t type = r.u32le();
        uint32_t size = r.u32le();
        if (!r.ok() || (type != uint32_t(RegType::Binary) && type != uint32_t(RegType::Dword)) ||
            size > RegistryKey::kMaxValueSize || size > r.remaining())
            return brokenOff();
        v.type = RegType(type);
        v.data.resize(size);
        if (size) r.bytes(v.data.data(), size);
        if (checked) {
            const size_t end = r.pos();
            const uint32_t sum = r.u32le();
            if (!r.ok()) return brokenOff();
            if (sum != Crc32(bytes.data() + start, end - start)) {
                damaged = true; // the lengths held, so the records after it can still be read
                kf.lost.push_back(v.name);
                kf.lostBytes.push_back(std::move(v.data));
                continue;
            }
        }
        kf.values.push_back(std::move(v));
    }
    kf.clean = !damaged && r.ok() && r.remaining() == 0;
    return kf;
}

std::vector<uint8_t> Serialize(const KeyFile& kf) {
    ByteWriter w;
    w.bytes(kMagic, 8);
    w.u32le(kVersionChecked);
    w.u32le(uint32_t(kf.keyName.size()));
    w.bytes(kf.keyName.data(), kf.keyName.size());
    w.u32le(uint32_t(kf.values.size()));
    for (const StoredValue& v : kf.values) {
        const size_t start = w.buffer().size();
        w.u32le(uint32_t(v.name.size()));
        w.bytes(v.name.data(), v.name.size());
        w.u32le(uint32_t(v.type));
        w.u32le(uint32_t(v.data.size()));
        w.bytes(v.data.data(), v.data.size());
        w.u32le(Crc32(w.buffer().data() + start, w.buffer().size() - start));
    }
    return std::move(w.buffer());
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= size_t(k);
    }
    return true;
}

// Holds the exclusive lock of one key for the lifetime of the object.
class KeyLock {
public:
    explicit KeyLock(const std::string& keyPath) {
        m_fd = ::open((keyPath.substr(0, keyPath.size() - (sizeof kKeySuffix - 1)) + ".lock").c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) { ::close(m_fd); m_fd = -1; return; }
        }
    }
    ~KeyLock() {
        if (m_fd >= 0) ::close(m_fd); // closing releases the flock
    }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Puts `bytes` at `path` through a temporary file and a rename, so the old
// file stays whole until the rename, which either happens completely or not at all.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool hook) {
    std::string tmp = SiblingTempPath(path, ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (RegistryKey::WriteHook h = g_beforeRename.load(); hook && h) h();
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// A key as read for a change, with what is needed to keep a damaged file.
struct LoadedKey {
    KeyFile kf;
    std::vector<uint8_t> raw;
    bool oversized = false;
};

enum class LoadState { Ok, Missing, Error };

// A file too large to be a key reads as an empty, damaged key: it is set
// aside by the next write instead of failing every write for ever.
LoadState Load(const std::string& path, LoadedKey* key) {
    switch (ReadWholeFile(path, &key->raw)) {
    case FileRead::Missing: return LoadState::Missing;
    case FileRead::Error: return LoadState::Error;
    case FileRead::TooLarge:
        key->kf = KeyFile{};
        key->kf.clean = false;
        key->oversized = true;
        return LoadState::Ok;
    case FileRead::Ok: break;
    }
    key->kf = Parse(key->raw);
    return LoadState::Ok;
}

LoadState Load(const std::string& path, KeyFile* kf) {
    LoadedKey key;
    LoadState state = Load(path, &key);
    *kf = std::move(key.kf);
    return state;
}

// Reads a key to change it (under its lock); NotFound when the key was deleted meanwhile.
RegResult LoadForChange(const std::string& path, LoadedKey* key) {
    switch (Load(path, key)) {
    case LoadState::Missing: return RegResult::NotFound;
    case LoadState::Error: return RegResult::IoError;
    case LoadState::Ok: break;
    }
    return RegResult::Ok;
}

// Writes the key back; a file that did not read cleanly is first kept beside
// it as "<file>.damaged" (or the next free number, an earlier copy stays),
// so what could not be read is not thrown away. `keptAs` gets that copy.
bool Commit(const std::string& path, const LoadedKey& old, std::string* keptAs = nullptr) {
    if (!old.kf.clean) {
        const std::string aside = path + kDamagedSuffix;
        const std::string kept = old.oversized ? MoveToKeptName(path, aside) : KeepBytesAs(old.raw, aside);
        if (kept.empty()) return false;
        if (keptAs) *keptAs = kept;
    }
    return ReplaceFile(path, Serialize(old.kf), true);
}

StoredValue* Find(KeyFile& kf, const std::string& name) {
    for (StoredValue& v : kf.values)
        if (SameName(v.name, name)) return &v;
    return nullptr;
}

} // namespace

std::string RegistryKey::StoreRoot() {
    const char* dir = std::getenv("TRAKMERE_REGISTRY_DIR");
    if (dir && *dir) return dir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/quellarczivizididev";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/quellarczivizididev";
}

std::string RegistryKey::KeyFilePath(const std::string& keyName) {
    if (keyName.empty() || keyName.size() > kMaxKeyName) return {};
    return StoreRoot() + "/" + EscapeKeyName(keyName) + kKeySuffix;
}

void RegistryKey::SetBeforeRenameHookForTest(WriteHook hook) { g_beforeRename.store(hook); }

bool RegistryKey::KeyExists(const std::string& keyName) {
    std::string path = KeyFilePath(keyName);
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RegistryKey::Open(const std::string& keyName) {
    Close();
    if (!KeyExists(keyName)) return false;
    m_name = keyName;
    m_path = KeyFilePath(keyName);
    return true;
}

bool RegistryKey::Create(const std::string& keyName) {
    Close();
    std::string path = KeyFilePath(keyName);
    if (path.empty() || !MakeFolders(StoreRoot(), 0700)) return false;
    {
        KeyLock lock(path);
        if (!lock.ok()) return false;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            LoadedKey fresh;
            fresh.kf.keyName = keyName;
            if (!Commit(path, fresh)) return false;
        }
    }
    m_name = keyName;
    m_path = path;
    return true;
}

void RegistryKey::Close() {
    m_name.clear();
    m_path.clear();
}

bool RegistryKey::OpenSubKey(const std::string& sub, RegistryKey* out) const {
    return IsOpen() && !sub.empty() && out->Open(m_name + "\\" + sub);
}

bool RegistryKey::CreateSubKey(const std::string& sub, RegistryKey* out) const {
    return IsOpen() && !sub.empty() && out->Create(m_name + "\\" + sub);
}

std::vector<std::string> RegistryKey::SubKeyNames() const {
    std::vector<std::string> names;
    if (!IsOpen()) return names;
    std::string root = StoreRoot();
    std::string prefix = Lower(m_name) + "\\";
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return names;
    const size_t suffixLen = sizeof kKeySuffix - 1;
    while (dirent* e = ::readdir(dir)) {
        std::string file = e->d_name;
        if (file.size() <= suffixLen || file.compare(file.size() - suffixLen, suffixLen, kKeySuffix) != 0)
            continue;
        std::optional<std::string> decoded = UnescapeFileName(file.substr(0, file.size() - suffixLen));
        if (!decoded || decoded->size() <= prefix.size() || decoded->compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = decoded->substr(prefix.size());
        if (rest.find('\\') != std::string::npos) continue;
        // The file keeps the name as it was created; prefer that spelling.
        KeyFile kf;
        if (Load(root + "/" + file, &kf) == LoadState::Ok && SameName(kf.keyName, m_name + "\\" + rest))
            rest = kf.keyName.substr(prefix.size());
        names.push_back(rest);
    }
    ::closedir(dir);
    return names;
}

RegResult RegistryKey::Read(const std::string& valueName, void* data, uint32_t* size, RegType* type) const {
    if (!IsOpen()) return RegResult::NotFound;
    if (!ValidValueName(valueName)) return RegResult::BadName;
    if (data && !size) return RegResult::IoError; // a buffer without its size cannot be filled safely
    KeyFile kf;
    switch (Load(m_path, &kf)) {
    case LoadState::Missing: return RegResult::NotFound;
    case LoadState::Error: return RegResult::IoError;
    case LoadState::Ok: break;
    }
    StoredValue* v = Find(kf, valueName);
    if (!v) return RegResult::NotFound;
    uint32_t need = uint32_t(v->data.size());
    if (type) *type = v->type;
    if (data && *size < need) {
        *size = need;
        return RegResult::MoreData;
    }
    if (data && need) std::memcpy(data, v->data.data(), need);
    if (size) *size = need;
    return RegResult::Ok;
}

std::optional<std::vector<uint8_t>> RegistryKey::ReadBytes(const std::string& valueName, RegType* type) const {
    if (!IsOpen() || !ValidValueName(valueName)) return std::nullopt;
    KeyFile kf;
    if (Load(m_path, &kf) != LoadState::Ok) return std::nullopt;
    StoredValue* v = Find(kf, valueName);
    if (!v) return std::nullopt;
    if (type) *type = v->type;
    return v->data;
}

std::optional<uint32_t> RegistryKey::ReadDword(const std::string& valueName) const {
    uint8_t b[4];
    uint32_t size = 4;
    if (Read(valueName, b, &size) != RegResult::Ok || size != 4) return std::nullopt;
    return LoadLE32(b);
}

RegResult RegistryKey::Write(const std::string& valueName, RegType type, const void* data, uint32_t size) {
    // A value written as it stands leaves the key's file alone: an exit that
    // changed nothing must not replace it.
    RegBatch one;
    one.Write(valueName, type, data, size);
    return Apply(one);
}

RegResult RegistryKey::WriteDword(const std::string& valueName, uint32_t value) {
    uint8_t b[4];
    StoreLE32(b, value);
    return Write(valueName, RegType::Dword, b, 4);
}

RegResult RegistryKey::DeleteValue(const std::string& valueName) {
    if (!IsOpen()) return RegResult::NotFound;
    if (!ValidValueName(valueName)) return RegResult::BadName;
    KeyLock lock(m_path);
    if (!lock.ok()) return RegResult::IoError;
    LoadedKey key;
    if (const RegResult read = LoadForChange(m_path, &key); read != RegResult::Ok) return read;
    KeyFile& kf = key.kf;
    for (auto it = kf.values.begin(); it != kf.values.end(); ++it) {
        if (SameName(it->name, valueName)) {
            kf.values.erase(it);
            if (kf.keyName.empty()) kf.keyName = m_name;
            return Commit(m_path, key) ? RegResult::Ok : RegResult::IoError;
        }
    }
    return RegResult::NotFound;
}

void RegBatch::Write(const std::string& valueName, RegType type, const void* data, uint32_t size) {
    Change c;
    c.name = valueName;
    c.type = type;
    c.badSize = size > RegistryKey::kMaxValueSize || (size && !data) || (type == RegType::Dword && size != 4);
    if (!c.badSize && size) c.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_changes.push_back(std::move(c));
}

void RegBatch::WriteDword(const std::string& valueName, uint32_t value) {
    uint8_t b[4];
    StoreLE32(b, value);
    Write(valueName, RegType::Dword, b, 4);
}

void RegBatch::Delete(const std::string& valueName) {
    Change c;
    c.name = valueName;
    c.erase = true;
    m_changes.push_back(std::move(c));
}

RegResult RegistryKey::Apply(const RegBatch& batch) {
    if (!IsOpen()) return RegResult::NotFound;
    for (const RegBatch::Change& c : batch.m_changes) {
        if (!ValidValueName(c.name)) return RegResult::BadName;
        if (c.badSize) return RegResult::IoError;
    }
    KeyLock lock(m_path);
    if (!lock.ok()) return RegResult::IoError;
    LoadedKey key;
    if (const RegResult read = LoadForChange(m_path, &key); read != RegResult::Ok) return read;
    KeyFile& kf = key.kf;
    bool changed = false;
    auto erase = [&](const std::function<bool(const std::string&)>& which) {
        const auto from = std::remove_if(kf.values.begin(), kf.values.end(),
                                         [&](const StoredValue& v) { return which(v.name); });
        changed = changed || from != kf.values.end();
        kf.values.erase(from, kf.values.end());
    };
    for (const RegBatch::Change& c : batch.m_changes) {
        if (c.erase) {
            erase([&](const std::string& name) { return SameName(name, c.name); });
        } else if (StoredValue* v = Find(kf, c.name)) {
            changed = changed || v->type != c.type || v->data != c.data;
            v->type = c.type;
            v->data = c.data;
        } else {
            if (kf.values.size() >= kMaxValues) return RegResult::IoError;
            kf.values.push_back({c.name, c.type, c.data});
            changed = true;
        }
    }
    if (batch.m_deleteMatching)
        erase([&](const std::string& name) {
            if (!batch.m_deleteMatching(name)) return false;
            for (const RegBatch::Change& c : batch.m_changes)
                if (!c.erase && SameName(c.name, name)) return false;
            return true;
        });
    // A damaged file that this batch would not change stays for Salvage to find and tell.
    if (!changed) return RegResult::Ok;
    if (kf.keyName.empty()) kf.keyName = m_name;
    return Commit(m_path, key) ? RegResult::Ok : RegResult::IoError;
}

std::optional<RegDamage> RegistryKey::Salvage() {
    if (!IsOpen()) return std::nullopt;
    KeyLock lock(m_path);
    if (!lock.ok()) return std::nullopt;
    LoadedKey key;
    if (Load(m_path, &key) != LoadState::Ok || key.kf.clean) return std::nullopt;
    RegDamage damage;
    damage.lost = key.kf.lost;
    damage.lostBytes = key.kf.lostBytes;
    damage.lostUnnamed = key.kf.lostUnnamed || key.oversized;
    if (key.kf.keyName.empty()) key.kf.keyName = m_name;
    // Rewritten with what survived, so the damage is found (and told) once.
    if (!Commit(m_path, key, &damage.keptAs)) damage.keptAs.clear();
    return damage;
}

std::vector<RegValueInfo> RegistryKey::Values() const {
    std::vector<RegValueInfo> out;
    KeyFile kf;
    if (!IsOpen() || Load(m_path, &kf) != LoadState::Ok) return out;
    for (const StoredValue& v : kf.values) out.push_back({v.name, v.type, uint32_t(v.data.size())});
    return out;
}

bool RegistryKey::DeleteKey(const std::string& keyName) {
    std::string path = KeyFilePath(keyName);
    if (path.empty()) return false;
    struct stat st;
    if (::stat(StoreRoot().c_str(), &st) != 0) return true; // no store, no key
    KeyLock lock(path);
    if (!lock.ok()) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace tq
