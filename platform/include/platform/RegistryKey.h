#pragma once
// A small persistent key/value store shared by the logger, the device-chain
// library and the programmer. Each key is one file under the store root; a
// key holds named values that are either raw bytes (Binary) or a 32-bit
// little-endian word (Dword), kept byte for byte as written.
//
// Every write rewrites the key's file through a temporary file and a rename
// while holding an exclusive flock on the key's lock file, so concurrent
// writers from several processes never lose each other's values and a writer
// killed half-way leaves the previous contents intact; a write that would
// change no value leaves the file untouched. Readers need no lock:
// they always see a complete file, old or new.
//
// Each value record carries a checksum. A damaged file still yields every
// value whose record is whole; the rest read as absent. Before a write
// replaces a file that did not read cleanly (or one too large to be a key),
// the old file is kept beside it as "<file>.damaged" (".damaged.2", ... when
// an earlier copy is there).
//
// Key names use backslashes between levels ("Software\x\Trakmere2.0 0\ZNX");
// a sub-key is simply a key whose name extends its parent's. Key and value
// names compare without regard to ASCII case, as the programs expect.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tq {

enum class RegType : uint32_t {
    Binary = 3, // raw bytes
    Dword = 4,  // 4 bytes, little-endian
};

enum class RegResult {
    Ok = 0,
    NotFound,  // key or value missing
    MoreData,  // the caller's buffer is smaller than the value; *size holds the size needed
    BadName,   // empty or oversized key or value name
    IoError,   // the store could not be read or written
};

struct RegValueInfo {
    std::string name;
    RegType type = RegType::Binary;
    uint32_t size = 0;
};

// What a damaged key file lost, found by RegistryKey::Salvage.
struct RegDamage {
    std::vector<std::string> lost; // values whose records were damaged, by name
    // The bytes each of those records held, damaged, in the same order; empty
    // when the record broke off before its end. Only to recover a hint of
    // what the value was: nothing in them is to be trusted.
    std::vector<std::vector<uint8_t>> lostBytes;
    bool lostUnnamed = false;      // values past the damage whose names could not be read
    std::string keptAs;            // the damaged file kept beside the key; empty when it could not be kept
    bool LostAnything() const { return lostUnnamed || !lost.empty(); }
};

// Changes to several values of one key, which RegistryKey::Apply makes in one
// replacement of the key's file: a reader, or the next start after a writer
// was killed, sees either all of them or none.
class RegBatch {
public:
    void Write(const std::string& valueName, RegType type, const void* data, uint32_t size);
    void WriteBinary(const std::string& valueName, const std::vector<uint8_t>& bytes) {
        Write(valueName, RegType::Binary, bytes.data(), uint32_t(bytes.size()));
    }
    void WriteDword(const std::string& valueName, uint32_t value);
    void Delete(const std::string& valueName);
    // Also deletes every value already in the key whose name `match` accepts
    // and that the batch does not write: a numbered family replaced whole,
    // whatever numbers the key held before.
    void DeleteMatching(std::function<bool(const std::string&)> match) { m_deleteMatching = std::move(match); }

private:
    friend class RegistryKey;
    struct Change {
        std::string name;
        RegType type = RegType::Binary;
        std::vector<uint8_t> data;
        bool erase = false;
        bool badSize = false;
    };
    std::vector<Change> m_changes;
    std::function<bool(const std::string&)> m_deleteMatching;
};

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(RegistryKey&&) noexcept = default;
    RegistryKey& operator=(RegistryKey&&) noexcept = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Store root: $TRAKMERE_REGISTRY_DIR, else $XDG_CONFIG_HOME/quellarczivizididev,
    // else ~/.config/quellarczivizididev. Read from the environment on each call.
    static std::string StoreRoot();

    // Opens an existing key; false (and the key stays closed) when it does not exist.
    bool Open(const std::string& keyName);
    // Opens the key, creating it (and the store root) when missing.
    bool Create(const std::string& keyName);
    void Close();
    bool IsOpen() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }

    // Sub-key helpers: the key "<this name>\<sub>".
    bool OpenSubKey(const std::string& sub, RegistryKey* out) const;
    bool CreateSubKey(const std::string& sub, RegistryKey* out) const;
    // Names (last level only) of the direct sub-keys of this key.
    std::vector<std::string> SubKeyNames() const;

    // Reads a value. With data == nullptr only *size (and *type) are filled.
    // When *size is smaller than the value, nothing is copied, *size is set to
    // the size needed and MoreData is returned. On Ok *size is the value's size.
    // A buffer needs its size: data without size is refused.
    RegResult Read(const std::string& valueName, void* data, uint32_t* size,
                   RegType* type = nullptr) const;
    // The whole value, or nothing when it is missing.
    std::optional<std::vector<uint8_t>> ReadBytes(const std::string& valueName,
                                                  RegType* type = nullptr) const;
    // A 4-byte value of either type.
    std::optional<uint32_t> ReadDword(const std::string& valueName) const;

    // A one-value Apply: nothing is written when the value is there as given.
    RegResult Write(const std::string& valueName, RegType type, const void* data, uint32_t size);
    RegResult WriteBinary(const std::string& valueName, const void* data, uint32_t size) {
        return Write(valueName, RegType::Binary, data, size);
    }
    RegResult WriteDword(const std::string& valueName, uint32_t value);
    RegResult DeleteValue(const std::string& valueName);
    // Makes every change of the batch, in its order, with one write, one fsync
    // and one rename of the key's file; nothing is written when no value would
    // change. A bad name or size anywhere in the batch refuses all of it.
    RegResult Apply(const RegBatch& batch);
    // A key file that does not read cleanly is kept beside the key as
    // "<file>.damaged" and the key rewritten with the values that survived;
    // the answer says what was lost. Nothing when the key reads whole.
    std::optional<RegDamage> Salvage();
    // Names, types and sizes of every value, in the order they were first written.
    std::vector<RegValueInfo> Values() const;

    // Removes a key (not its sub-keys). True when the key is gone afterwards.
    static bool DeleteKey(const std::string& keyName);
    static bool KeyExists(const std::string& keyName);

    // The file that holds a key: the store root plus a name made only of
    // [a-z0-9._-] and %XX escapes, so no key name can reach outside the root.
    // Empty when the name is not acceptable.
    static std::string KeyFilePath(const std::string& keyName);

    // Test hook: called by a writer after the temporary file is complete and
    // before it is renamed over the key's file.
    using WriteHook = void (*)();
    static void SetBeforeRenameHookForTest(WriteHook hook);

    // Limits that keep a corrupt or hostile store file from exhausting memory.
    static constexpr size_t kMaxKeyName = 200;
    static constexpr size_t kMaxValueName = 16383;
    static constexpr uint32_t kMaxValueSize = 16u << 20;

private:
    std::string m_name;
    std::string m_path;
};

} // namespace tq
