#pragma once
// A screenshot reduced to a grid of average colours, stored as text: the
// reference images of the end-to-end tests. The same grid is computed from
// the headless read-back and from a window's screenshot, whatever their
// pixel sizes, so one text file checks both. Small differences (a particle,
// a glyph's edge) move a cell little; a missing button, panel or ball moves
// some cells a lot.
//
// Text: "grid <columns> <rows>", then one line per row of "rrggbb" cells.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace startest {

struct ImageGrid {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> rgb; // rows from the top, 3 bytes a cell

    // From RGBA (or RGB with `channels` 3) pixels, rows from the top.
    static ImageGrid fromPixels(const std::uint8_t* pixels, int width, int height, int channels, int columns,
                                int rows) {
        ImageGrid grid{columns, rows,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(columns * rows * 3))};
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int x0 = c * width / columns, x1 = (c + 1) * width / columns;
                const int y0 = r * height / rows, y1 = (r + 1) * height / rows;
                double sum[3] = {0, 0, 0};
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * channels;
                        for (int k = 0; k < 3; ++k)
                            sum[k] += p[k];
                    }
                const double n = std::max(1, (x1 - x0) * (y1 - y0));
                for (int k = 0; k < 3; ++k)
                    grid.rgb[static_cast<std::size_t>((r * columns + c) * 3 + k)] =
                        static_cast<std::uint8_t>(sum[k] / n + 0.5);
            }
        return grid;
    }

    std::string text() const {
        std::ostringstream out;
        out << "grid " << columns << " " << rows << "\n";
        char cell[8];
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const std::uint8_t* p = &rgb[static_cast<std::size_t>((r * columns + c) * 3)];
                std::snprintf(cell, sizeof cell, "%02x%02x%02x", p[0], p[1], p[2]);
                out << (c ? " " : "") << cell;
            }
            out << "\n";
        }
        return out.str();
    }

    static std::optional<ImageGrid> parse(const std::string& text) {
        std::istringstream in(text);
        std::string word;
        ImageGrid grid;
        if (!(in >> word >> grid.columns >> grid.rows) || word != "grid" || grid.columns <= 0 ||
            grid.rows <= 0 || grid.columns > 256 || grid.rows > 256)
            return std::nullopt;
        for (int i = 0; i < grid.columns * grid.rows; ++i) {
            if (!(in >> word) || word.size() != 6) return std::nullopt;
            for (int k = 0; k < 3; ++k) {
                char* end = nullptr;
                const std::string byte = word.substr(static_cast<std::size_t>(k * 2), 2);
                const long value = std::strtol(byte.c_str(), &end, 16);
                if (*end) return std::nullopt;
                grid.rgb.push_back(static_cast<std::uint8_t>(value));
            }
        }
        return grid;
    }

    static std::optional<ImageGrid> load(const std::string& path) {
        std::ifstream in(path);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return parse(text.str());
    }
};

// How far two grids of the same shape are apart: the share of cells whose
// largest channel difference exceeds `threshold`, and that largest difference.
struct GridDifference {
    double farCells = 1; // 0..1
    int largest = 255;
    bool comparable = false;
};

inline GridDifference compareGrids(const ImageGrid& a, const ImageGrid& b, int threshold) {
    GridDifference d;
    if (a.columns != b.columns || a.rows != b.rows || a.rgb.size() != b.rgb.size()) return d;
    d.comparable = true;
    d.largest = 0;
    int far = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int cell = 0;
        for (int k = 0; k < 3; ++k)
            cell = std::max(cell, std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k])));
        d.largest = std::max(d.largest, cell);
        if (cell > threshold) ++far;
    }
    d.farCells = double(far) / double(a.rgb.size() / 3);
    return d;
}

} // namespace startest
