#pragma once
// The plot as last drawn for a live view, and what it was drawn from: the
// view, every row table of the traces, and the samples and flags it shows.
// A frame whose view differs in anything but the first sample, or whose
// shown samples changed, is drawn whole.

#include "logwindow/LogGraphModel.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace tq {

struct LiveGraphBuffer {
    struct View {
        GraphRect plot;
        QSize image;
        float timeZoom = 0.0f;
        int origin = 0;
        const SessionRecord* session = nullptr;
        int currentChannel = -1;
        float gridZoom = 0.0f, gridStep = 0.0f, gridLow = 0.0f;
        float rangeMin = 0.0f, rangeMax = 0.0f;
        int hoverChannel = -1;
        std::vector<int> slots;         // traced slots
        std::vector<uint32_t> colours;
        std::vector<int> rows;          // their row tables, one after another
        bool operator==(const View& o) const {
            return plot.left == o.plot.left && plot.top == o.plot.top && plot.right == o.plot.right &&
                   plot.bottom == o.plot.bottom && image == o.image && timeZoom == o.timeZoom && origin == o.origin &&
                   session == o.session && currentChannel == o.currentChannel && gridZoom == o.gridZoom &&
                   gridStep == o.gridStep && gridLow == o.gridLow && rangeMin == o.rangeMin && rangeMax == o.rangeMax &&
                   hoverChannel == o.hoverChannel && slots == o.slots && colours == o.colours && rows == o.rows;
        }
    };
    QImage image;
    View view;
    int firstVisible = 0;
    int displayed = 0;
    int lastDrawn = -1;             // last sample a trace point was placed for
    int from = 0, to = 0;           // samples kept below
    std::vector<int16_t> samples;   // per traced slot, codes from..to-1
    std::vector<int16_t> flags;
    bool valid = false;
};

} // namespace tq
