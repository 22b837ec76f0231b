#pragma once
// The programs' string table: message texts and formats looked up by number.
// Texts are Windows-1252.

#include <cstddef>
#include <initializer_list>
#include <string>

namespace tq {

struct StringEntry {
    int id;
    const char* text;
};

// The text of an id; empty for an unknown id.
std::string LoadString(int id);
// The same without a copy; nullptr for an unknown id.
const char* FindString(int id);
// A format text with its first "%s" markers replaced by args, in order;
// markers beyond the args stay as they are.
std::string FillText(const std::string& format, std::initializer_list<std::string> args);

// The whole table (sorted by id), for checks of the table itself.
const StringEntry* StringTableBegin();
size_t StringTableSize();

} // namespace tq
