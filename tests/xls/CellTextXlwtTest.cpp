// Cells written by python3-xlwt (an independent writer), read back by our reader and rendered. The texts
// were confirmed with ssconvert and LibreOffice where they agree with Excel (see NumberFormatTest.cpp).
#include "xls/CellText.h"
#include "xls/Reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace xls;

namespace {

// One row of the generated sheet; its position in kRows is also its row number there. The value is
// pasted into the script as source, so strings bring their own Python quotes and 0.1 + 0.2 is
// added by Python.
struct Row {
    const char* value; // a Python expression
    const char* code;
    const char* en;
    const char* ru;
};

// Built-in codes go out as bare ids (no FORMAT record), the others as FORMAT records from id 164.
const Row kRows[] = {
    {"2.675", "0.00", "2.68", "2,68"},
    {"1234567.891", "#,##0.00", "1,234,567.89", "1\u00A0234\u00A0567,89"},
    {"0.125", "0.00%", "12.50%", "12,50%"},
    {"45306.6041666667", "M/D/YY", "1/15/2024", "15.01.2024"},
    {"45306.6041666667", "M/D/YY h:mm", "1/15/2024 14:30", "15.01.2024 14:30"},
    {"45306.6041666667", "dd.mm.yyyy", "15.01.2024", "15.01.2024"},
    {"45306.6041666667", "d mmmm yyyy", "15 January 2024", "15 января 2024"},
    {"1.5", "[h]:mm:ss", "36:00:00", "36:00:00"},
    {"60", "yyyy-mm-dd", "1900-02-29", "1900-02-29"},
    {"-1", "yyyy-mm-dd", "########", "########"},
    {"-1234.5", "#,##0.00_);[Red](#,##0.00)", "(1,234.50)", "(1\u00A0234,50)"},
    {"0", "0;-0;\"none\"", "none", "none"},
    {"1499", "#,##0 [$\u20BD-419]", "1,499 \u20BD", "1\u00A0499 \u20BD"},
    {"123456789012", "General", "1.23457E+11", "1,23457E+11"},
    {"0.1 + 0.2", "General", "0.3", "0,3"},
    {"'Zemfira'", "\"<\"@\">\"", "<Zemfira>", "<Zemfira>"},
    {"'Мумий Тролль'", "0.00", "Мумий Тролль", "Мумий Тролль"},
    {"True", "General", "TRUE", "ИСТИНА"},
};

class CellTextXlwt : public testing::Test {
protected:
    // Generates make.py from kRows and runs it once for the suite, leaving formats.xls in a fresh
    // temporary directory.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/murrelix-celltext-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        s_dir = dir;
        std::ofstream py(s_dir / "make.py");
        py << "# -*- coding: utf-8 -*-\nimport xlwt\nwb = xlwt.Workbook()\nws = wb.add_sheet('t')\nrows = [\n";
        // Triple quotes let codes contain double quotes without escaping.
        for (const Row& r : kRows)
            py << "  (" << r.value << ", u'''" << r.code << "'''),\n";
        py << "]\nfor i, (v, code) in enumerate(rows):\n"
              "    ws.write(i, 0, v, xlwt.easyxf(num_format_str=code))\n"
              "wb.save('"
           << (s_dir / "formats.xls").string() << "')\n";
        // Python reads the script next, so buffered text has to reach the disk first.
        py.close();
        const std::string cmd = "/usr/bin/python3 " + (s_dir / "make.py").string() + " 2>" + (s_dir / "err").string();
        // A non-zero exit, for instance when xlwt is not installed, leads to skipped tests instead
        // of failures.
        s_made = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    // Skipping here keeps the test body from running, so it does not try to read a file that was
    // not written.
    void SetUp() override
    {
        if (!s_made)
            GTEST_SKIP() << "python3-xlwt could not write the file";
    }

    // Static because the suite's setup runs before any fixture object exists.
    static inline std::filesystem::path s_dir;
    static inline bool s_made = false;
};

TEST_F(CellTextXlwt, RendersEveryRowInBothLocales)
{
    const Workbook wb = readWorkbook((s_dir / "formats.xls").string());
    ASSERT_FALSE(wb.sheets.empty());
    const Sheet& sheet = wb.sheets[0];
    CellTextRenderer en(wb, NumberLocale::enUS());
    CellTextRenderer ru(wb, NumberLocale::ruRU());
    for (size_t i = 0; i < std::size(kRows); ++i) {
        // The script wrote kRows[i] to row i of column 0.
        const Cell* cell = sheet.cell(static_cast<uint32_t>(i), 0);
        // An assertion rather than an expectation, since the next lines dereference the pointer.
        ASSERT_NE(cell, nullptr) << "row " << i;
        EXPECT_EQ(en.text(*cell), kRows[i].en) << kRows[i].code;
        EXPECT_EQ(ru.text(*cell), kRows[i].ru) << kRows[i].code;
    }
}

} // namespace
