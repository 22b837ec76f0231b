// The manual's layout: a heading never stands at the foot of a page with less
// than two lines of its text, and a piece shorter than a page (a code block
// above all, drawn on a grey ground, and a table's row) is never split over
// two pages. Sections of many lengths put headings, code blocks and table
// rows at every height of the page, so some of them reach a page's foot.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"

namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A page's lines of text, blank lines and its page number left out.
std::vector<std::string> TextLines(const std::string& page) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        std::string line = page.substr(start, end - start);
        line.erase(0, line.find_first_not_of(" \f"));
        if (!line.empty() && line.find_first_not_of("0123456789 ") != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The manual tool's PDF of a Markdown file; its number of pages, 0 when none was made.
int Render(const std::string& md, const std::string& pdf) {
    if (std::system((std::string(MANUALPDF_PATH) + " " + md + " " + pdf).c_str()) != 0) return 0;
    const std::string info = Output("pdfinfo " + pdf);
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// A page rendered grey-scale: rows of 8-bit pixels from a binary PGM.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    unsigned char At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture RenderPage(const std::string& pdf, int page, const std::string& stem) {
    Picture pic;
    const std::string p = std::to_string(page);
    if (std::system(("pdftoppm -r 72 -gray -singlefile -f " + p + " -l " + p + " " + pdf + " " + stem).c_str()) != 0)
        return pic;
    std::ifstream in(stem + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> pic.width >> pic.height >> maxValue;
    in.get();
    if (magic != "P5" || maxValue != 255 || pic.width <= 0 || pic.height <= 0) return {};
    pic.pixels.resize(size_t(pic.width) * size_t(pic.height));
    in.read(reinterpret_cast<char*>(pic.pixels.data()), std::streamsize(pic.pixels.size()));
    if (!in) return {};
    return pic;
}

// A code block's grey ground at the top of a page with no text on it: the
// block's text stayed on the page before.
bool EmptyGroundAtTop(const Picture& pic) {
    auto greyRow = [&](int y) {
        int grey = 0;
        for (int x = 0; x < pic.width; ++x) grey += pic.At(x, y) >= 225 && pic.At(x, y) <= 245;
        return grey > pic.width / 3;
    };
    int y = 0;
    for (; y < pic.height; ++y) {
        bool blank = true;
        for (int x = 0; x < pic.width && blank; ++x) blank = pic.At(x, y) > 250;
        if (!blank) break;
    }
    if (y == pic.height || !greyRow(y)) return false;
    for (; y < pic.height && greyRow(y); ++y)
        for (int x = 0; x < pic.width; ++x)
            if (pic.At(x, y) < 160) return false; // text on the ground
    return true;
}

} // namespace

TEST(ManualLayout, HeadingsKeepTheirTextAndCodeBlocksStayWhole) {
    tqtest::TempDir dir("tqmanual");
    std::ofstream md(dir / "m.md");
    md << "# Layout\n\n";
    for (int s = 1; s <= 40; ++s) {
        md << (s % 3 ? "### Section " : "## Section ") << s << "\n\n";
        for (int w = 0; w < 9 + (s * 17) % 31; ++w) md << "measured values of the chain ";
        md << "\n\n";
        md << "```\n";
        for (int line = 1; line <= 1 + s % 3; ++line) md << "code " << s << " line " << line << "\n";
        md << "```\n\n";
        if (s % 2) md << "and then the next step of it.\n\n";
    }
    md.close();
    const std::string pdf = dir / "m.pdf";
    const int pages = Render(dir / "m.md", pdf);
    ASSERT_GT(pages, 5);

    const std::regex heading("^Section [0-9]+$"), code("^code ([0-9]+) line [0-9]+$");
    std::vector<std::string> faults;
    std::vector<int> codePage(41, 0);
    for (int p = 1; p <= pages; ++p) {
        const std::string n = std::to_string(p);
        const std::vector<std::string> lines = TextLines(Output("pdftotext -layout -f " + n + " -l " + n + " " + pdf + " -"));
        // Every section's text runs over two lines at least: a heading with
        // fewer under it on its page has been parted from its text.
        for (size_t i = 0; i < lines.size(); ++i)
            if (std::regex_match(lines[i], heading) && lines.size() - i - 1 < 2 && p < pages)
                faults.push_back("page " + n + " ends with " + lines[i] + " and " +
                                 std::to_string(lines.size() - i - 1) + " line(s) of its text");
        for (const std::string& line : lines) {
            std::smatch m;
            if (!std::regex_match(line, m, code)) continue;
            const int block = std::stoi(m[1]);
            if (codePage[size_t(block)] && codePage[size_t(block)] != p)
                faults.push_back("code block " + m[1].str() + " split over pages " +
                                 std::to_string(codePage[size_t(block)]) + " and " + n);
            codePage[size_t(block)] = p;
        }
        if (p > 1 && EmptyGroundAtTop(RenderPage(pdf, p, dir / ("page" + n))))
            faults.push_back("page " + n + " starts with a code block's empty ground");
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// A table row whose cells wrap to different numbers of lines stays whole:
// its name and the first and last word of its use are on one page, and a
// table continued on the next page keeps every row, in order.
TEST(ManualLayout, TableRowsStayWhole) {
    tqtest::TempDir dir("tqmanualtable");
    std::ofstream md(dir / "m.md");
    md << "# Tables\n\n";
    int rows = 0;
    for (int s = 1; s <= 30; ++s) {
        md << "## Section " << s << "\n\n";
        for (int w = 0; w < 5 + (s * 13) % 23; ++w) md << "measured values of the chain ";
        md << "\n\n| tool | use |\n|---|---|\n";
        for (int r = 0; r < 2 + s % 4; ++r) {
            ++rows;
            md << "| key" << rows << " | begin" << rows;
            for (int w = 0; w < 2 + (rows * 7) % 19; ++w) md << " drag over a span";
            md << " end" << rows << " |\n";
        }
        md << "\n";
    }
    md.close();
    const std::string pdf = dir / "m.pdf";
    const int pages = Render(dir / "m.md", pdf);
    ASSERT_GT(pages, 5);

    // Where each row's words stand: its name, its use's first and last word.
    const std::regex word("\\b(key|begin|end)([0-9]+)\\b");
    std::map<int, std::map<std::string, int>> pageOf;
    std::vector<int> order;
    for (int p = 1; p <= pages; ++p) {
        const std::string n = std::to_string(p);
        const std::string text = Output("pdftotext -f " + n + " -l " + n + " " + pdf + " -");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
            const int row = std::stoi((*it)[2]);
            pageOf[row][(*it)[1]] = p;
            if ((*it)[1] == "key") order.push_back(row);
        }
    }
    std::vector<std::string> faults;
    for (int row = 1; row <= rows; ++row) {
        const auto& seen = pageOf[row];
        if (seen.size() != 3) {
            faults.push_back("row " + std::to_string(row) + " lost words");
            continue;
        }
        if (seen.at("key") != seen.at("end") || seen.at("begin") != seen.at("end"))
            faults.push_back("row " + std::to_string(row) + " split over pages " + std::to_string(seen.at("key")) +
                             " and " + std::to_string(seen.at("end")));
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    std::vector<int> inOrder;
    for (int row = 1; row <= rows; ++row) inOrder.push_back(row);
    EXPECT_EQ(order, inOrder);
}
