#pragma once
// A value callout: a number in a box 6 pixels right of the point it labels,
// the box's left side closed by two lines back to the point. The frame takes
// the channel's colour (black without a channel). The chart legend labels
// its colour limits with it.

#include <QPainter>
#include <cstdint>

#include "dashboard/GaugeGeometry.h"

namespace tq {
class CChannel;
}

namespace tq::dash {

// What a callout takes from its channel.
struct CalloutChannel {
    float rangeMin = 0.0f, rangeMax = 1.0f;  // ends in either order
    int displayDecimals = 0;
    uint32_t color = 0;  // COLORREF
    static CalloutChannel Of(const tq::CChannel& channel);
};

class CScaleRenderer {
public:
    virtual ~CScaleRenderer() = default;
    void SetRangeFromChannel(const CalloutChannel& channel);
    // The number is drawn with the painter's font, pen and background mode.
    void DrawValueLabel(QPainter& p, const CalloutChannel* channel, float value, int x, int y);
    void DrawValueLabelPrec(QPainter& p, int decimals, float value, int x, int y);

    float m_low = 0.0f, m_high = 1.0f, m_step = 0.1f;
    int m_tickDecimals = 1;
    int m_valueDecimals = 1;
    GRect m_box;  // the last callout's box, edges included
};

} // namespace tq::dash
