#pragma once
// The colours new channels get, by slot; both programs and the device-chain
// library hand out the same ones so a channel keeps its colour everywhere.

#include <cstdint>

namespace znx {

inline constexpr int kPaletteColours = 32;
inline constexpr uint8_t kChannelPalette[kPaletteColours][3] = {
    {220, 0, 220}, {0, 0, 0},       {255, 0, 0},     {0, 208, 104},   {0, 0, 255},     {255, 128, 0},
    {0, 255, 255}, {128, 128, 0},   {128, 0, 255},   {128, 64, 0},    {0, 128, 0},     {0, 128, 255},
    {240, 220, 0}, {255, 0, 128},   {0, 100, 120},   {128, 128, 255}, {255, 128, 128}, {80, 200, 100},
    {183, 10, 0},  {0, 98, 49},     {0, 48, 120},    {232, 171, 236}, {152, 201, 160}, {64, 0, 128},
    {80, 80, 100}, {210, 210, 210}, {156, 187, 151}, {0, 0, 130},     {0, 81, 0},      {202, 0, 0},
    {128, 128, 128}, {93, 93, 93},
};

} // namespace znx
