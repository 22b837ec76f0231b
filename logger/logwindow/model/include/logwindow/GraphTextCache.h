#pragma once
// Texts laid out once and drawn many times. The label boxes of a live graph
// list the same values frame after frame; shaping each again costs more than
// the rest of the frame.

#include <QFont>
#include <QStaticText>

#include <string>
#include <unordered_map>

class QPaintDevice;
class QPainter;

namespace tq {

class GraphTextCache {
public:
    struct Entry {
        QStaticText text;
        int width = 0;  // horizontal advance in the font on the device
    };
    // `text` in the code page the channels' texts are kept in.
    const Entry& Get(const QFont& font, const QPaintDevice* device, const std::string& text);
    // Draws `text` with its top left at (x, y), as drawText with
    // AlignLeft | AlignTop does.
    void Draw(QPainter* p, const QFont& font, int x, int y, const std::string& text);

private:
    static constexpr size_t kMaxEntries = 4096;  // values in view come and go
    std::unordered_map<std::string, Entry> m_entries;
    // The key's font part, kept for the font and device asked for last.
    QFont m_lastFont;
    int m_lastDpiX = -1, m_lastDpiY = -1;
    std::string m_prefix;
    std::string m_key;
};

} // namespace tq
