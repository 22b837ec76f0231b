// The manual's layout: a heading never stands alone at the foot of a page,
// away from the text it heads. Sections of many lengths put headings at every
// height of the page, so some of them reach a page's foot.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

// The last line of a page's text, its page number left out.
std::string LastLine(const std::string& page) {
    std::string last;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        std::string line = page.substr(start, end - start);
        line.erase(0, line.find_first_not_of(" \f"));
        if (!line.empty() && line.find_first_not_of("0123456789 ") != std::string::npos) last = line;
        start = end + 1;
    }
    return last;
}

} // namespace

TEST(ManualLayout, NoHeadingEndsAPage) {
    tqtest::TempDir dir("tqmanual");
    std::ofstream md(dir / "m.md");
    md << "# Layout\n\n";
    for (int s = 1; s <= 40; ++s) {
        md << (s % 3 ? "### Section " : "## Section ") << s << "\n\n";
        for (int w = 0; w < 9 + (s * 17) % 31; ++w) md << "measured values of the chain ";
        md << "\n\n";
    }
    md.close();
    const std::string pdf = dir / "m.pdf";
    ASSERT_EQ(std::system((std::string(MANUALPDF_PATH) + " " + (dir / "m.md") + " " + pdf).c_str()), 0);
    const std::string info = Output("pdfinfo " + pdf);
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos);
    const int pages = std::stoi(info.substr(at + 6));
    ASSERT_GT(pages, 3);
    std::vector<std::string> lonely;
    for (int p = 1; p < pages; ++p) {
        const std::string last = LastLine(Output("pdftotext -layout -f " + std::to_string(p) + " -l " +
                                              std::to_string(p) + " " + pdf + " -"));
        if (last.rfind("Section ", 0) == 0) lonely.push_back("page " + std::to_string(p) + ": " + last);
    }
    EXPECT_EQ(lonely, std::vector<std::string>{});
}
