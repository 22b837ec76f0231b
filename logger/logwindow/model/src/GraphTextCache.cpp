/*
 * Measures and prepares plain text for drawing, caching each result by font, device resolution and
 * text so repeated labels skip layout. Get builds or reuses the cache key prefix, looks up the
 * entry, and otherwise converts the Cp1252 text, prepares a QStaticText and measures its width.
 * Draw fetches the entry for the painter's device and paints it. When the cache reaches
 * kMaxEntries it is emptied whole, so a returned reference lasts only until a later call clears
 * it.
 */
#include "logwindow/GraphTextCache.h"

#include "platform/Cp1252Qt.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

namespace tq {

const GraphTextCache::Entry& GraphTextCache::Get(const QFont& font, const QPaintDevice* device, const std::string& text) {
    // Font, device resolution and text make the key: a printer lays out differently.
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    // The prefix is rebuilt only when font or resolution change, so a run of labels in one font
    // reuses it. A null device keys as 0x0.
    if (m_prefix.empty() || dpiX != m_lastDpiX || dpiY != m_lastDpiY || !(font == m_lastFont)) {
        m_lastFont = font;
        m_lastDpiX = dpiX;
        m_lastDpiY = dpiY;
        // The 0x1f byte separates the fields so font key, resolution and text cannot run together
        // into another entry's key.
        m_prefix = font.key().toStdString() + '\x1f' + std::to_string(dpiX) + "x" + std::to_string(dpiY) + '\x1f';
    }
    m_key.assign(m_prefix).append(text);
    auto it = m_entries.find(m_key);
    if (it != m_entries.end()) return it->second;
    // Eviction drops every entry at once rather than the oldest.
    if (m_entries.size() >= kMaxEntries) m_entries.clear();
    Entry e;
    const QString s = FromCp1252(text);
    e.text = QStaticText(s);
    e.text.setTextFormat(Qt::PlainText);
    e.text.setPerformanceHint(QStaticText::AggressiveCaching);
    e.text.prepare(QTransform(), font);
    // Width is measured against the device when one is given, so printer metrics differ from
    // screen metrics.
    const QFontMetrics fm = device ? QFontMetrics(font, const_cast<QPaintDevice*>(device)) : QFontMetrics(font);
    e.width = fm.horizontalAdvance(s);
    return m_entries.emplace(m_key, std::move(e)).first->second;
}

void GraphTextCache::Draw(QPainter* p, const QFont& font, int x, int y, const std::string& text) {
    const Entry& e = Get(font, p->device(), text);
    p->setFont(font);
    p->drawStaticText(QPoint(x, y), e.text);
}

} // namespace tq
