#pragma once
// Shared by the host tests: a temporary folder, workbooks written by python3-xlwt (an independent writer)
// and read back by python3-xlrd (an independent reader).
#include "host/Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hosttest {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "murrelix-host-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Runs a Python script with Debian's interpreter (which has xlwt and xlrd) and returns what it printed.
inline std::string runPython(const TempDir& dir, const std::string& script)
{
    const std::string file = dir.file("script.py");
    {
        std::ofstream out(file);
        out << "# -*- coding: utf-8 -*-\nimport sys\n" << script;
    }
    std::string output;
    FILE* pipe = popen(("/usr/bin/python3 " + file + " 2>&1").c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int rc = pclose(pipe);
    if (rc != 0)
        throw std::runtime_error("python failed: " + output);
    return output;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A catalog whose data starts on row 3 (rows 1 and 2 empty), in a sheet "Каталог", with a second sheet,
// formatted cells on row 3: bold Times 12 artist, a centred album with a thin left and thick bottom border
// on a yellow fill, a number in the custom format "0.000", and a 30-point row height.
inline std::string writeCatalog(const TempDir& dir, const std::string& name = "catalog.xls")
{
    const std::string path = dir.file(name);
    runPython(dir, R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet(u'Каталог')
artist = xlwt.easyxf('font: bold on, name Times New Roman, height 240')
album = xlwt.easyxf('align: horiz center; borders: left thin, bottom thick; pattern: pattern solid, fore_colour yellow')
number = xlwt.easyxf(num_format_str='0.000')
ws.write(2, 0, u'Пинк Флойд', artist)
ws.write(2, 1, 'Animals', album)
ws.write(2, 2, 3.14159, number)
ws.row(2).height_mismatch = True
ws.row(2).height = 600
for r in range(3, 9):
    ws.write(r, 0, 'Artist %d' % r)
    ws.write(r, 1, 'Album %d' % r)
ws2 = wb.add_sheet('Second')
ws2.write(0, 0, 'x')
wb.save(sys.argv[1] if len(sys.argv) > 1 else ')" +
                       path + R"(')
)");
    return path;
}

} // namespace hosttest
